#pragma once

#include "browser/httptransfers.h"
#include "site/detailparser.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <vector>

class ClockTimer;
class QTimer;
template <typename T>
class QFutureWatcher;

// Reads product pages in the background, at most maxInFlight at a time, in
// the order they were asked for, each within the page fetcher's time limit
// and kMaxProductPageBytes, and hands each one's details on. A page that
// reaches that size gives the details of an empty page, as the blocking read
// does. Reads begin within the start-up share of their host's SiteReadBudget,
// which the pictures draw from too, and wait while the host is held. Pages
// are decoded and parsed on the thread pool; details that come back for a
// key cancelled meanwhile are dropped.
//
// Only an answer that says the page is not there (404, 410, another 4xx) is
// final. A site that asks to slow down (429), a server in trouble (5xx) and a
// read that got no whole answer (no connection, a timeout, a cut body) say
// nothing about the product: the link is read again, as the host's hold ends
// when the site holds it, else after a wait of its own that starts at 5 s and
// doubles with each failure of that link, up to 5 min.
class DetailLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DetailLoader)

public:
    explicit DetailLoader(QObject *parent = nullptr, int maxInFlight = 8);
    ~DetailLoader() override;

    // Asks for the details of link under key; a key asked for again drops
    // its earlier request.
    void enqueue(quint64 key, const QString &link);
    void cancel(quint64 key);
    void clear();
    // Links waiting for their turn, being read or parsed.
    int pendingCount() const;
    // Links waiting to be read again after a failed read.
    int deferredCount() const { return int(m_deferred.size()); }
    // Links waiting for a sign-in to be read.
    int awaitingSessionCount() const { return int(m_awaitingSession.size()); }

Q_SIGNALS:
    void detailsReady(quint64 key, const ShangPinDetail &detail);
    // The site answered that the page is not there (4xx other than 429):
    // no product.
    void pageRefused(quint64 key, int httpStatus);
    // The page could not be read this time (httpStatus 0: no answer came);
    // it is read again later.
    void readDeferred(quint64 key, int httpStatus);
    // The site shows the page only to a signed-in visitor and there is no
    // session: it is read again after the next sign-in.
    void needsSignIn(quint64 key);
    // Nothing is waiting or loading any more (links to be read again later
    // aside).
    void idle();

private:
    struct Job
    {
        quint64 key;
        QString link;
        int failures = 0; // failed reads in a row
        qint64 startedMs = 0; // when its read began, while it runs (monotonic)
    };
    struct Deferred
    {
        qint64 dueMs; // monotonic
        Job job;
    };
    void startNext();
    void defer(Job job, int httpStatus);
    // Moves the links whose wait is over back into the queue.
    void takeDue();
    void onFinished(quint64 transfer, const HttpTransfers::Result &result);
    void onParsed(QFutureWatcher<ShangPinDetail> *parse);
    void finishOne();
    void awaitSession(Job job);

    HttpTransfers *m_transfers;
    QTimer *m_budgetWait;
    ClockTimer *m_retryWait;
    int m_maxInFlight;
    std::deque<Job> m_waiting;
    std::vector<Deferred> m_deferred;
    std::vector<Job> m_awaitingSession; // read again at the next sign-in
    QHash<quint64, Job> m_running; // by transfer id
    QHash<QFutureWatcher<ShangPinDetail> *, Job> m_parsing;
};
