#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QtGlobal>

#include <optional>

// The site's clock as its answers' Date headers tell it. A header has whole
// seconds only, so one answer places the site's clock within a second; a
// few answers about 100 ms apart around a change of the header's second
// narrow that to about ±100 ms plus half the round trip.

// One answer: when its request left and its answer came (the computer's
// clock, ms since the epoch, UTC), and its Date header as sent.
struct DateSample
{
    qint64 sentMs = 0;
    qint64 receivedMs = 0;
    QByteArray date;
};

// The site's clock less the computer's.
struct ClockOffset
{
    qint64 offsetMs = 0; // the best guess
    qint64 uncertaintyMs = 0; // the true offset lies within offsetMs ± this
    int samplesUsed = 0;
};
Q_DECLARE_METATYPE(ClockOffset)

// An offset above this is no clock that is merely off: the header is wrong.
constexpr qint64 kLongestBelievableOffsetMs = 12LL * 3600 * 1000;
// The most requests one measurement makes.
constexpr int kMostClockSamples = 10;

// The moment (ms since the epoch, UTC) of an HTTP Date header in its one
// fixed form ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing when it is not one.
std::optional<qint64> parseHttpDate(const QByteArray &value);

// The offset the samples agree on: each places the site's clock, at the
// moment it stamped its answer (somewhere between the request leaving and
// the answer coming), within the second its header names; the samples
// together leave the overlap of those spans, whose middle is the guess.
// Samples whose header does not parse, that imply an offset of more than
// kLongestBelievableOffsetMs, or that came back before they left, are left
// out. Samples that contradict each other (a clock that jumped) leave the
// one with the smallest round trip. Nothing without a usable sample.
std::optional<ClockOffset> estimateClockOffset(const QList<DateSample> &samples);
