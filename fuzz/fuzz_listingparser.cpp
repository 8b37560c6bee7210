// The listing-page parser over arbitrary page text, with and without the
// keep-waiting option.
#include "fuzzcheck.h"

#include "site/listingparser.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = fuzzText(data, size);
    for (const bool keepWaiting : {false, true}) {
        QSet<QString> knownLinks;
        const ListingParseResult result = parseListingText(page, keepWaiting, knownLinks);
        QSet<QString> seen;
        for (const ShangPinInfo &info : result.products) {
            FUZZ_CHECK(!info.url.isEmpty());
            FUZZ_CHECK(!info.title.isEmpty());
            FUZZ_CHECK(!seen.contains(info.url));
            seen.insert(info.url);
        }
        FUZZ_CHECK(knownLinks == seen);

        // The same page again, as the collector's next page would repeat it:
        // its first product is known now, so nothing is added twice.
        const ListingParseResult again = parseListingText(page, keepWaiting, knownLinks);
        if (!result.products.isEmpty()) {
            FUZZ_CHECK(again.products.isEmpty());
            FUZZ_CHECK(again.stoppedAtDuplicate);
        }
    }
    return 0;
}
