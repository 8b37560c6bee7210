#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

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

// The wait a "Retry-After" header asks for, in milliseconds: whole seconds or
// an HTTP date (a date already past is 0), at most kMaxSiteHoldMs. Nothing
// when the value is absent, negative, not a number, or more than a day away:
// a server that says so is broken, and its answer counts as one without the
// header.
std::optional<qint64> parseRetryAfter(const QByteArray &value, const QDateTime &now);

// The server an address names, as the budgets and the session's hosts key
// it: host name in lower case and port ("site.test:80"); an address without
// a host, as it is, in lower case.
QString siteHostKey(const QString &address);

// The longest any answer holds the reads of a host.
constexpr qint64 kMaxSiteHoldMs = 10 * 60 * 1000;
// A 429 or 503 without a usable Retry-After holds the host this long, twice as
// long for each such answer that follows, up to the longest.
constexpr qint64 kFirstSiteBackoffMs = 5000;
constexpr qint64 kMaxSiteBackoffMs = 5 * 60 * 1000;
// The start-up reads (product details) of one host.
constexpr int kStartupReadsPerSecond = 16;
// Pictures of one host loading at once, as a browser loads a page's pictures:
// outside the shares, held only by a 429 or 503.
constexpr int kPicturesPerHost = 6;
// While a run applies to a host, the reads that only watch or fill in
// details hold at most this many of its requests at once, and begin at most
// this many per answer time (the mean of the last kAnswerTimesKept): on a
// slow site or one with few workers, the apply's loads must not queue behind
// them.
constexpr int kReadsInFlightWhileApplying = 2;
constexpr int kAnswerTimesKept = 4;
// A host counts as applied to this long after a run last began an apply there.
constexpr qint64 kApplyingSpanMs = 60 * 1000;
// A read that never told its end counts as in flight no longer than this.
constexpr qint64 kLongestReadMs = 30 * 1000;

// Every anonymous read of one host, whoever makes it, draws from this: the
// watch on opening products from its share (main/watchrate), the start-up
// details from theirs, pictures a few at a time. An answer that says "slow
// down" (429, 503) holds them all until the host may be read again. A host is a
// server as addressed, host name and port. Used from the thread the readers
// live on, the GUI thread.
class SiteReadBudget final
{
    Q_DISABLE_COPY(SiteReadBudget)

public:
    enum class Share { Watch, Startup };

    // The budget of the host of address (or a bare host name), made at first
    // use and kept for the life of the process.
    static SiteReadBudget &forAddress(const QString &address);
    // Whether any host is held at nowMs.
    static bool anyHeld(qint64 nowMs);
    // Forgets every host: for tests that start from a quiet site.
    static void forgetAll();

    void setWatchRate(int readsPerSecond) { m_watch.setRate(readsPerSecond); }

    // A read of share may begin at nowMs: the host is not held, the share
    // has a free moment and, while a run applies to the host, fewer than
    // kReadsInFlightWhileApplying reads are in flight and the slow site's pace
    // allows one. When it may, the moment is taken and the read counts as in
    // flight until endRead(nowMs of this call, ...).
    bool tryTake(Share share, qint64 nowMs);
    // Milliseconds until tryTake(share) may succeed, the hold included; a
    // wait for a read in flight to end is a short one.
    qint64 msUntilNext(Share share, qint64 nowMs) const;
    // A read that tryTake let begin at startedMs ended at nowMs, answered or
    // not; its time counts towards the pace while a run applies.
    void endRead(qint64 startedMs, qint64 nowMs);
    int readsInFlight(qint64 nowMs) const;

    // A run begins an apply to this host at nowMs (see kApplyingSpanMs).
    void noteApplying(qint64 nowMs) { m_applyingUntilMs = nowMs + kApplyingSpanMs; }
    bool isApplying(qint64 nowMs) const { return nowMs < m_applyingUntilMs; }
    // The spacing of the reads while a run applies: half the mean answer
    // time of the last reads; 0 before any answer.
    qint64 slowSiteSpacingMs() const;

    // A picture may begin loading at nowMs: the host is not held and fewer
    // than kPicturesPerHost of its pictures are loading; when it may, it
    // counts as loading until endPicture().
    bool tryStartPicture(qint64 nowMs);
    void endPicture() { m_picturesLoading = qMax(0, m_picturesLoading - 1); }
    int picturesLoading() const { return m_picturesLoading; }

    // What the host answered at nowMs: its HTTP status (0 for no answer) and
    // its Retry-After header, if any.
    void noteAnswer(int status, const QByteArray &retryAfter, qint64 nowMs);
    bool isHeld(qint64 nowMs) const { return nowMs < m_heldUntilMs; }
    qint64 heldUntilMs() const { return m_heldUntilMs; }

private:
    SiteReadBudget();
    ReadBudget &share(Share share) { return share == Share::Watch ? m_watch : m_startup; }
    const ReadBudget &share(Share share) const { return share == Share::Watch ? m_watch : m_startup; }

    ReadBudget m_watch;
    ReadBudget m_startup;
    qint64 m_heldUntilMs = 0;
    qint64 m_backoffMs = 0; // the last hold without a Retry-After; 0 after a 2xx
    int m_picturesLoading = 0;
    qint64 m_applyingUntilMs = 0;
    QList<qint64> m_readStarts; // of the reads in flight
    QList<qint64> m_answerTimes; // of the last reads, the newest last
    qint64 m_lastReadStartMs = -1;
};
