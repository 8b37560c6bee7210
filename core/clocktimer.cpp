#include "core/clocktimer.h"

#include "core/clock.h"

#include <QSet>

#include <limits>

namespace {

QSet<ClockTimer *> &activeTimers()
{
    // Never destroyed: timers held by statics (the session keeper's) are
    // destroyed at exit, after a set made on first use would have gone.
    static auto *timers = new QSet<ClockTimer *>;
    return *timers;
}

} // namespace

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
{
    m_realTimer.setSingleShot(true);
    // Precise: a coarse timer may end up to 5 % late, on every product of a pass.
    m_realTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_realTimer, &QTimer::timeout, this, &ClockTimer::check);
}

ClockTimer::~ClockTimer()
{
    activeTimers().remove(this);
}

void ClockTimer::start(qint64 ms)
{
    m_dueMs = Clock::monotonicMs() + qMax<qint64>(0, ms);
    activeTimers().insert(this);
    m_realTimer.start(int(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
}

void ClockTimer::stop()
{
    m_dueMs = -1;
    m_realTimer.stop();
    activeTimers().remove(this);
}

void ClockTimer::check()
{
    m_checkQueued = false;
    if (m_dueMs < 0)
        return;
    const qint64 left = m_dueMs - Clock::monotonicMs();
    if (left > 0) {
        // Woken early (the real timer rounds); wait out the rest.
        m_realTimer.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
        return;
    }
    stop();
    Q_EMIT timeout();
}

void ClockTimer::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    auto *timer = new ClockTimer(context);
    connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}

qint64 ClockTimer::nextDueMs()
{
    qint64 next = -1;
    for (const ClockTimer *timer : std::as_const(activeTimers())) {
        if (next < 0 || timer->m_dueMs < next)
            next = timer->m_dueMs;
    }
    return next;
}

void ClockTimer::clockMoved()
{
    const qint64 now = Clock::monotonicMs();
    for (ClockTimer *timer : std::as_const(activeTimers())) {
        if (timer->m_dueMs <= now && !timer->m_checkQueued) {
            // From the event loop, not from inside whoever moved the clock.
            timer->m_checkQueued = true;
            QMetaObject::invokeMethod(timer, &ClockTimer::check, Qt::QueuedConnection);
        }
    }
}
