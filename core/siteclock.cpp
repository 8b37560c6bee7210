#include "core/siteclock.h"

#include <QLocale>

#include <algorithm>

std::optional<qint64> parseHttpDate(const QByteArray &value)
{
    const QString text = QString::fromLatin1(value.trimmed());
    if (text.isEmpty())
        return std::nullopt;
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    when.setTimeSpec(Qt::UTC);
    return when.toMSecsSinceEpoch();
}

namespace {

// The offsets one sample allows: the site stamped its answer at a moment of
// its second [date, date + 1000) while the computer's clock stood between
// sent and received.
struct Span
{
    qint64 low;
    qint64 high; // exclusive
    qint64 roundTripMs;
};

} // namespace

std::optional<ClockOffset> estimateClockOffset(const QList<DateSample> &samples)
{
    QList<Span> spans;
    for (const DateSample &sample : samples) {
        const std::optional<qint64> date = parseHttpDate(sample.date);
        if (!date || sample.receivedMs < sample.sentMs)
            continue;
        const Span span{*date - sample.receivedMs, *date + 1000 - sample.sentMs, sample.receivedMs - sample.sentMs};
        const qint64 middle = (span.low + span.high) / 2;
        if (qAbs(middle) > kLongestBelievableOffsetMs)
            continue;
        spans.append(span);
    }
    if (spans.isEmpty())
        return std::nullopt;

    qint64 low = spans.first().low;
    qint64 high = spans.first().high;
    for (const Span &span : std::as_const(spans)) {
        low = qMax(low, span.low);
        high = qMin(high, span.high);
    }
    if (low >= high) {
        const Span best = *std::min_element(
            spans.cbegin(), spans.cend(), [](const Span &a, const Span &b) { return a.roundTripMs < b.roundTripMs; });
        low = best.low;
        high = best.high;
        return ClockOffset{(low + high) / 2, (high - low) / 2, 1};
    }
    return ClockOffset{(low + high) / 2, (high - low) / 2, int(spans.size())};
}
