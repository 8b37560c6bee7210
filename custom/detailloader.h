#pragma once

#include "browser/httptransfers.h"
#include "site/detailparser.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>

class QTimer;
template <typename T>
class QFutureWatcher;

// Reads product pages in the background, at most maxInFlight at a time, in
// the order they were asked for, each within the page fetcher's time limit
// and kMaxProductPageBytes, and hands each one's details on. A page that
// cannot be read (or reaches that size) gives the details of an empty
// page, as the blocking read does. Reads begin within the start-up share of
// their host's SiteReadBudget, which the pictures draw from too, and wait
// while the host is held. Pages are decoded and parsed on the thread pool;
// details that come back for a key cancelled meanwhile are dropped.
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
    int pendingCount() const;

Q_SIGNALS:
    void detailsReady(quint64 key, const ShangPinDetail &detail);
    // The site answered the link with an HTTP error (4xx, 5xx): no product.
    void pageRefused(quint64 key, int httpStatus);
    // Nothing is waiting or loading any more.
    void idle();

private:
    struct Job
    {
        quint64 key;
        QString link;
    };
    void startNext();
    void onFinished(quint64 transfer, const HttpTransfers::Result &result);
    void onParsed(QFutureWatcher<ShangPinDetail> *parse);
    void finishOne();

    HttpTransfers *m_transfers;
    QTimer *m_budgetWait;
    int m_maxInFlight;
    std::deque<Job> m_waiting;
    QHash<quint64, Job> m_running; // by transfer id
    QHash<QFutureWatcher<ShangPinDetail> *, Job> m_parsing;
};
