#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A single-shot timer on the monotonic clock (Clock::monotonicMs): it fires
// once that clock has reached its due time, whether real time passed or a
// test moved the clock on (Clock::advanceMonotonicMs). Every wait of the work
// (a run's pauses, the driver's, the gap between sign-ins) is one of these,
// so that tests step through hours of waits at once. GUI thread only.
class ClockTimer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ClockTimer)

public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    // (Re)starts the timer: timeout() once ms have passed on the clock.
    void start(qint64 ms);
    void stop();
    bool isActive() const { return m_dueMs >= 0; }

    // Calls fn once, ms from now on the clock, unless context is gone by then.
    static void singleShot(qint64 ms, QObject *context, std::function<void()> fn);

    // The earliest due time of the active timers, on the monotonic clock;
    // -1 when none is active. Tests move the clock to it.
    static qint64 nextDueMs();
    // The clock was moved on: the timers now due fire, each from the event
    // loop. Called by Clock::advanceMonotonicMs.
    static void clockMoved();

Q_SIGNALS:
    void timeout();

private:
    void check();

    QTimer m_realTimer;
    qint64 m_dueMs = -1;
    bool m_checkQueued = false;
};
