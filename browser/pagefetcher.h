#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <deque>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Anonymous GETs of the pages and pictures the tool only reads. Nothing here
// carries the signed-in session: no cookie is kept, no redirect is followed
// and the HTTP status is not looked at, so the caller always gets the body the
// server sent for exactly the address it asked for.
namespace pagefetcher {

constexpr int kHtmlTimeoutMs = 5000;
// A stalled picture must not hold its caller for ever.
constexpr int kImageTimeoutMs = 10000;
// Limits on what one body may hold. A listing page is a few hundred kilobytes;
// the limits only keep a broken or hostile server from filling memory.
constexpr qint64 kMaxHtmlBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxImageBytes = 4 * 1024 * 1024;

// What a body means as page text: UTF-8 up to the first NUL byte.
QString decodePageBody(const QByteArray &body);

// Blocking GET with its own network access manager, waiting in a local event
// loop. Returns what arrived within timeoutMs (the part received so far when
// the limit ends the wait), at most maxBytes of it, whatever the HTTP status.
// complete, when given, tells whether the whole body arrived with a success
// status (2xx, or a 3xx that was not followed).
QByteArray fetchBytes(const QString &address, int timeoutMs, qint64 maxBytes, bool *complete = nullptr);

// The page's text; empty when nothing arrived within kHtmlTimeoutMs.
QString fetchHtml(const QString &address);

// The decoded picture; a null image when the whole body did not arrive within
// kImageTimeoutMs, came with an error status, was larger than kMaxImageBytes
// or is not a picture.
QImage fetchImage(const QString &address);
QImage decodeImage(const QByteArray &bytes);

// Downloads pictures in the background, at most maxInFlight at a time, in the
// order they were queued, each within timeoutMs. Each picture ends with
// imageReady (a null image when it failed); idle follows once nothing is
// queued or running. Replies that
// share the queue's manager keep no cookies and follow no redirect.
class ImageQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ImageQueue)

public:
    explicit ImageQueue(QObject *parent = nullptr, int maxInFlight = 6, int timeoutMs = kImageTimeoutMs);
    ~ImageQueue() override;

    void enqueue(quint64 id, const QString &address);
    // Drops every waiting and running download without reporting them.
    void clear();

    int pendingCount() const;
    bool isIdle() const { return pendingCount() == 0; }

Q_SIGNALS:
    void imageReady(quint64 id, const QImage &image);
    void idle();

private:
    struct Job
    {
        quint64 id;
        QString address;
    };
    struct Running
    {
        quint64 id;
        QByteArray body;
        QTimer *deadline;
    };

    void startNext();
    void onReadyRead(QNetworkReply *reply);
    void finish(QNetworkReply *reply, bool ok);

    QNetworkAccessManager *m_manager;
    int m_maxInFlight;
    int m_timeoutMs;
    std::deque<Job> m_waiting;
    QHash<QNetworkReply *, Running> m_running;
};

} // namespace pagefetcher
