// The detail-page parser and the apply-button caption over arbitrary page text.
#include "fuzzcheck.h"

#include "site/detailparser.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = fuzzText(data, size);
    const QString address = QStringLiteral("http://127.0.0.1/goods/100001.html");
    const QString listImage = QStringLiteral("http://127.0.0.1/img/100001_s.png");

    const ShangPinDetail detail = parseDetailPage(page, address, listImage);
    FUZZ_CHECK(detail.geturl == address);
    // A longer caption is markup the search ran into and reads as open.
    FUZZ_CHECK(detail.state.size() <= 20);

    const QString tail = pageFromGallery(page);
    FUZZ_CHECK(page.endsWith(tail));
    if (const std::optional<QString> caption = applyButtonCaption(tail))
        FUZZ_CHECK(caption->size() < tail.size());
    return 0;
}
