// The marker search that every parser builds on. The input is three parts:
// the first line is the start marker, the second the end marker, the rest the
// text searched.
#include "fuzzcheck.h"

#include "core/textutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzzText(data, size);
    const qsizetype firstBreak = input.indexOf(QLatin1Char('\n'));
    const qsizetype secondBreak = firstBreak < 0 ? -1 : input.indexOf(QLatin1Char('\n'), firstBreak + 1);
    if (secondBreak < 0)
        return 0;
    const QString startMarker = input.left(firstBreak);
    const QString endMarker = input.mid(firstBreak + 1, secondBreak - firstBreak - 1);
    const QString text = input.mid(secondBreak + 1);

    const QString part = textBetween(text, startMarker, endMarker);
    FUZZ_CHECK(!part.contains(QLatin1Char('"')));
    FUZZ_CHECK(part == part.trimmed());
    FUZZ_CHECK(part.size() <= text.size());
    if (!part.isEmpty()) {
        // Whatever comes back lies after a start marker that does not open the text.
        FUZZ_CHECK(text.indexOf(startMarker) > 0);
    }
    return 0;
}
