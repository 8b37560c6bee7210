#pragma once

#include "site/detailparser.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>

class HttpTransfers;

// Reads product pages in the background, at most maxInFlight at a time, in
// the order they were asked for, each within the page fetcher's time limit,
// and hands each one's details on. A page that cannot be read gives the
// details of an empty page, as the blocking read does.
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
    void onFinished(quint64 transfer, const QByteArray &body, int httpStatus);

    HttpTransfers *m_transfers;
    int m_maxInFlight;
    std::deque<Job> m_waiting;
    QHash<quint64, Job> m_running; // by transfer id
};
