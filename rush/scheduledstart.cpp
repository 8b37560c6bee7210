/*
 * Turns a time of day into one due signal. Arming asks for the site's clock offset, and each
 * answer that still belongs to the current arming recomputes the wait from scratch. The countdown
 * text is derived from the same monotonic deadline as the firing timer. Both arm and fire go
 * through disarm, which clears the state and outdates pending answers.
 */
#include "rush/scheduledstart.h"

#include "core/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

namespace {

QString hms(qint64 ms)
{
    // Rounds up, so 1 ms left still shows 00:00:01, and 61500 ms shows 00:01:02. A moment already
    // past shows zeros.
    const qint64 seconds = qMax<qint64>(0, (ms + 999) / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ScheduledStart::ScheduledStart(Measure measure, QObject *parent)
    : QObject(parent)
    , m_measure(std::move(measure))
{
    connect(&m_tickTimer, &ClockTimer::timeout, this, &ScheduledStart::tick);
    connect(&m_fireTimer, &ClockTimer::timeout, this, &ScheduledStart::fire);
    connect(&m_remeasureTimer, &ClockTimer::timeout, this, [this] {
        if (!m_armed)
            return;
        Q_EMIT aboutToStart();
        // A slot of aboutToStart may have disarmed this object, so the state is checked again; the
        // generation is read only after that.
        if (!m_armed || !m_measure)
            return;
        const quint64 generation = m_generation;
        m_measure([self = QPointer<ScheduledStart>(this), generation](std::optional<ClockOffset> offset) {
            if (self && self->m_generation == generation)
                self->onMeasured(offset, false);
        });
    });
}

std::optional<QTime> ScheduledStart::parseTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2}):(\d{2})\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern limits digits, not ranges: 24:00:00 matches it and is turned away here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString ScheduledStart::offsetWords(const std::optional<ClockOffset> &offset)
{
    if (!offset)
        return QStringLiteral("网站未提供时间,按本机时间");
    const double seconds = qAbs(offset->offsetMs) / 1000.0;
    return (offset->offsetMs >= 0 ? QStringLiteral("网站时间比本机快 %1 秒") : QStringLiteral("网站时间比本机慢 %1 秒"))
        .arg(seconds, 0, 'f', 1);
}

void ScheduledStart::arm(const QTime &at, int leadMs)
{
    disarm();
    m_armed = true;
    m_at = at;
    m_leadMs = qMax(0, leadMs);
    m_remeasured = false;
    // Must be read after disarm, which increments it; an earlier copy would make the answer look
    // outdated.
    const quint64 generation = m_generation;
    Q_EMIT lineChanged(line());
    m_tickTimer.start(1000);
    if (!m_measure)
        return onMeasured(std::nullopt, true);
    m_measure([self = QPointer<ScheduledStart>(this), generation](std::optional<ClockOffset> offset) {
        if (self && self->m_generation == generation)
            self->onMeasured(offset, true);
    });
}

void ScheduledStart::disarm()
{
    // Timers can be stopped, but a measurement under way cannot: its answer finds another number
    // and is dropped.
    ++m_generation;
    m_armed = false;
    m_dueMonoMs = -1;
    m_target = QDateTime();
    m_offset.reset();
    m_tickTimer.stop();
    m_fireTimer.stop();
    m_remeasureTimer.stop();
}

void ScheduledStart::onMeasured(const std::optional<ClockOffset> &offset, bool first)
{
    // A second measurement that finds nothing keeps the first one's word.
    if (offset || first)
        m_offset = offset;
    // Set even when the second measurement found nothing, so schedule does not ask for a third.
    if (!first)
        m_remeasured = true;
    schedule();
    Q_EMIT lineChanged(line());
}

void ScheduledStart::schedule()
{
    if (!m_armed)
        return;
    const qint64 offsetMs = m_offset ? m_offset->offsetMs : 0;
    // The site's clock now, read in the computer's time zone.
    const QDateTime siteNow = Clock::now().addMSecs(offsetMs);
    // The day is chosen once per arming. A second offset that puts the site's clock past the
    // moment then fires at once instead of moving to tomorrow.
    if (!m_target.isValid()) {
        // Today, or tomorrow once the moment has passed there.
        m_target = QDateTime(siteNow.date(), m_at, siteNow.timeSpec());
        if (m_target <= siteNow)
            m_target = m_target.addDays(1);
    }
    // Late by the measurement's uncertainty rather than early by it: a press
    // before the opening wins nothing and costs a pass.
    const qint64 uncertaintyMs = m_offset ? m_offset->uncertaintyMs : 0;
    // With 120000 ms to go, a lead of 500 and an uncertainty of 200, the wait is 119700 ms, and
    // the second measurement starts after 59700.
    const qint64 untilMs = siteNow.msecsTo(m_target) - m_leadMs + uncertaintyMs;
    m_dueMonoMs = Clock::monotonicMs() + untilMs;
    m_fireTimer.start(qMax<qint64>(0, untilMs));
    if (!m_remeasured && untilMs > kRemeasureBeforeMs)
        m_remeasureTimer.start(untilMs - kRemeasureBeforeMs);
    else
        m_remeasureTimer.stop();
}

void ScheduledStart::tick()
{
    if (!m_armed)
        return;
    Q_EMIT lineChanged(line());
    m_tickTimer.start(1000);
}

void ScheduledStart::fire()
{
    if (!m_armed)
        return;
    // Disarmed before the signal, so a slot of due may arm again without losing the new arming.
    disarm();
    Q_EMIT due();
}

// Adds the lead back and removes the uncertainty, so a wait of 119700 ms in that example reads
// 00:02:00.
QString ScheduledStart::line() const
{
    if (!m_armed)
        return QString();
    const QString at = m_at.toString(QStringLiteral("HH:mm:ss"));
    if (m_dueMonoMs < 0)
        return QStringLiteral("定时 %1 · 正在校对网站时间…").arg(at);
    // To the moment itself, as the site shows it.
    const qint64 untilMomentMs
        = m_dueMonoMs - Clock::monotonicMs() + m_leadMs - (m_offset ? m_offset->uncertaintyMs : 0);
    return QStringLiteral("定时 %1 · 还有 %2 · %3").arg(at, hms(untilMomentMs), offsetWords(m_offset));
}
