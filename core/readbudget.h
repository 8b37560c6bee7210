#pragma once

#include <QtGlobal>

// How many reads of a site may begin a second, spaced evenly: each start
// takes the next free moment, and moments lie 1/rate s apart. Nothing is
// saved up while no one reads, so over any span of T seconds at most
// rate * T + 1 reads begin, whoever asks. Times come from the caller (the
// monotonic clock of core/clock.h), so several readers of one host can share
// a budget and tests can move time on.
class ReadBudget final
{
    Q_DISABLE_COPY(ReadBudget)

public:
    explicit ReadBudget(int readsPerSecond);

    // Takes effect at once: the next start waits 1/rate s after the last.
    // A rate below 1 is read as 1.
    void setRate(int readsPerSecond);
    int rate() const { return m_rate; }

    // Whether a read may begin at nowMs; when it may, the moment is taken.
    bool tryTake(qint64 nowMs);
    // Milliseconds from nowMs until tryTake succeeds; 0 when it would now.
    qint64 msUntilNext(qint64 nowMs) const;

private:
    qint64 spacingUs() const;

    int m_rate;
    bool m_taken = false;
    qint64 m_lastStartMs = 0;
};
