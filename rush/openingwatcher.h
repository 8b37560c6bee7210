#pragma once

#include "browser/httptransfers.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QTimer;
template <typename T>
class QFutureWatcher;

// Watches the pages of products that are "即将上线" while a run is active:
// each watched page is read anonymously (no session, no cookie, never in the
// signed-in browser) at most once per interval, at most maxInFlight at a time,
// and its apply-button caption read as the custom tab reads it. When a page's
// caption is found after a button marker and is neither "即将上线" nor
// "活动结束", opened() tells the run, which applies to the product next.
// A page without a button marker, or one that cannot be read, changes nothing.
//
// However many rows are watched, reads of a host begin at most readsPerSecond
// times a second in all (the watch's share of SiteReadBudget): a site bans an
// address that reads too fast, and while it answers "slow down" nothing is
// read from it. While a run applies to a host, fewer reads of it are in
// flight, and fewer begin as its answers slow (SiteReadBudget). The pages take turns, the one whose last read began
// longest ago first. Sites open products in batches, so an opening makes every other watched page due at once, still
// within the budget.
//
// A page is read below kMaxProductPageBytes (one that reaches it is a failed
// read),
// and decoded and searched on the thread pool: a large page never holds the
// event loop. A result that comes back once its page is no longer watched is
// dropped.
class OpeningWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OpeningWatcher)

public:
    OpeningWatcher(int intervalMs, int readsPerSecond, QObject *parent = nullptr, int maxInFlight = 8);
    ~OpeningWatcher() override;

    void watch(const QString &link);
    void unwatch(const QString &link);
    // Stops every watch and ends every read in flight.
    void clear();
    bool isWatching(const QString &link) const { return m_waitingSince.contains(link); }
    // The watched pages of links are read next, in that order, ahead of the
    // longest waiting (within the budget): the rows beside an opening, as
    // sites open products in batches.
    void readFirst(const QStringList &links);
    QList<QString> watchedLinks() const { return m_waitingSince.keys(); }

    // The caption a watched page shows as an opening, or empty when it does
    // not show one: only a caption found after a button marker counts.
    static QString openingCaption(const QString &page);

Q_SIGNALS:
    void opened(const QString &link, const QString &caption);

private:
    void tick();
    void scheduleTick(qint64 now);
    bool isReading(const QString &link) const;
    int inFlight() const { return int(m_running.size() + m_parsing.size()); }
    void onFinished(quint64 transfer, const HttpTransfers::Result &result);
    void onParsed(QFutureWatcher<QString> *parse);
    void dropParses(const QString &link);
    // Tells the host's budget that the read of transfer has ended.
    void endRead(quint64 transfer, const QString &link);

    HttpTransfers *m_transfers;
    QTimer *m_timer;
    int m_readsPerSecond;
    int m_intervalMs;
    int m_maxInFlight;
    // link -> when its last read began (ms, monotonic); a page not yet read
    // counts as read an interval before it was watched.
    QHash<QString, qint64> m_waitingSince;
    QSet<QString> m_dueNow; // links read at their next turn whatever the interval
    QStringList m_first; // links read before any other, in this order
    QHash<quint64, QString> m_running; // transfer -> link
    QHash<quint64, qint64> m_startedMs; // transfer -> when its read began (monotonic)
    QHash<QFutureWatcher<QString> *, QString> m_parsing; // caption being read -> link
};
