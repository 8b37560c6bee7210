#pragma once

#include "core/clocktimer.h"
#include "core/siteclock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// A run armed to start at a moment of the site's clock. Products open at
// announced times, and the computer's clock is often seconds off the site's:
// the offset is measured as the start is armed and again a minute before it,
// and the first pass begins leadMs before the moment on the site's clock,
// plus the measurement's uncertainty (a press before the opening is wasted).
// Meanwhile the line under the table counts down, once a second. Every wait
// is on the monotonic clock (ClockTimer), so tests step through the hours.
class ScheduledStart final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ScheduledStart)

public:
    // Starts a measurement of the site's clock; done gets its result (none:
    // the site tells no usable time), later, from the event loop.
    using Measure = std::function<void(std::function<void(std::optional<ClockOffset>)> done)>;

    static constexpr qint64 kRemeasureBeforeMs = 60 * 1000;

    explicit ScheduledStart(Measure measure, QObject *parent = nullptr);

    // Arms for the moment at of the site's clock: today, or tomorrow once
    // that has passed there. The first measurement decides which.
    void arm(const QTime &at, int leadMs);
    void disarm();
    bool isArmed() const { return m_armed; }
    QString line() const;

    // "HH:MM:SS" as typed (blanks around it are fine); nothing otherwise.
    static std::optional<QTime> parseTime(const QString &text);
    // What the line says of the offset: "网站时间比本机快 1.3 秒", "… 慢 …",
    // or that the computer's clock is used.
    static QString offsetWords(const std::optional<ClockOffset> &offset);

Q_SIGNALS:
    void lineChanged(const QString &line);
    // The moment has come: the run's first pass begins now.
    void due();
    // A minute before the moment: the time to make sure of the session.
    void aboutToStart();

private:
    void onMeasured(const std::optional<ClockOffset> &offset, bool first);
    void schedule();
    void tick();
    void fire();

    Measure m_measure;
    ClockTimer m_tickTimer;
    ClockTimer m_fireTimer;
    ClockTimer m_remeasureTimer;
    bool m_armed = false;
    bool m_remeasured = false;
    quint64 m_generation = 0; // a measurement from an earlier arming is dropped
    QTime m_at;
    int m_leadMs = 0;
    std::optional<ClockOffset> m_offset;
    QDateTime m_target; // the moment on the site's clock, once the first measurement placed it
    qint64 m_dueMonoMs = -1; // the monotonic moment of the first pass; -1 before the first measurement
};
