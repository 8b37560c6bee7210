/*
 * Serves wall time through a replaceable function, and monotonic time as a running timer plus an
 * offset that tests raise.
 */
#include "core/clock.h"

#include "core/clocktimer.h"

#include <QElapsedTimer>

namespace Clock {
namespace {
std::function<QDateTime()> &nowFunction()
{
    static std::function<QDateTime()> fn;
    return fn;
}

qint64 g_monotonicOffsetMs = 0;
} // namespace

QDateTime now()
{
    const auto &fn = nowFunction();
    return fn ? fn() : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setNowFunction(std::function<QDateTime()> fn)
{
    nowFunction() = std::move(fn);
}

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed() + g_monotonicOffsetMs;
}

void advanceMonotonicMs(qint64 ms)
{
    // A negative ms counts as 0. The offset grows first, since clockMoved compares due times with
    // the new reading.
    g_monotonicOffsetMs += qMax<qint64>(0, ms);
    ClockTimer::clockMoved();
}

} // namespace Clock
