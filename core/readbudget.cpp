#include "core/readbudget.h"

ReadBudget::ReadBudget(int readsPerSecond)
    : m_rate(qMax(1, readsPerSecond))
{
}

void ReadBudget::setRate(int readsPerSecond)
{
    m_rate = qMax(1, readsPerSecond);
}

qint64 ReadBudget::spacingUs() const
{
    // Rounded up, so that the rate is never exceeded, only missed by under a
    // microsecond a read.
    return (1000000 + m_rate - 1) / m_rate;
}

qint64 ReadBudget::msUntilNext(qint64 nowMs) const
{
    if (!m_taken)
        return 0;
    const qint64 waitUs = m_lastStartMs * 1000 + spacingUs() - nowMs * 1000;
    return waitUs <= 0 ? 0 : (waitUs + 999) / 1000;
}

bool ReadBudget::tryTake(qint64 nowMs)
{
    if (msUntilNext(nowMs) > 0)
        return false;
    m_taken = true;
    m_lastStartMs = nowMs;
    return true;
}
