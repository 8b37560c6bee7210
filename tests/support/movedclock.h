#pragma once

#include "core/clock.h"
#include "core/clocktimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <functional>

// Runs the events posted now and those they post in turn: a step of the
// work hands on to the next through a few queued calls before it starts a
// timer or waits for something real.
inline void settleEvents()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs the event loop until done() holds, moving the monotonic clock on to
// the next timer whenever nothing is left to do now: waits of minutes pass at
// once, in the order they would have ended. Real waits (a server's answer)
// are waited for in short steps. False when done() still fails after
// realLimitMs of real time, or maxMovedMs of moved time.
inline bool driveUntil(
    const std::function<bool()> &done, int realLimitMs = 20000, qint64 maxMovedMs = 24 * 3600 * 1000LL)
{
    QElapsedTimer real;
    real.start();
    qint64 moved = 0;
    while (!done()) {
        if (real.elapsed() > realLimitMs || moved > maxMovedMs)
            return false;
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        const qint64 next = ClockTimer::nextDueMs();
        const qint64 now = Clock::monotonicMs();
        if (next > now) {
            moved += next - now;
            Clock::advanceMonotonicMs(next - now);
        } else if (next < 0) {
            // Nothing on the clock: something real is under way.
            QThread::msleep(1);
        }
    }
    return true;
}

// Runs events and moves the clock by ms in all, firing the timers due on the
// way in order.
inline void moveClock(qint64 ms)
{
    const qint64 end = Clock::monotonicMs() + ms;
    for (;;) {
        settleEvents();
        const qint64 next = ClockTimer::nextDueMs();
        const qint64 now = Clock::monotonicMs();
        if (next < 0 || next > end) {
            if (end > now)
                Clock::advanceMonotonicMs(end - now);
            settleEvents();
            return;
        }
        if (next > now)
            Clock::advanceMonotonicMs(next - now);
    }
}
