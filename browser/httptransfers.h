#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

// Anonymous GETs over one libcurl multi handle. The transfers themselves run
// on one worker thread that every HttpTransfers shares, driven by its event
// loop (sockets watched with QSocketNotifier, libcurl's timeouts on a
// QTimer): bodies are received and capped there, and only each transfer's
// result crosses to the thread that owns this object. Once a transfer has
// ended (finished, cancelled, or the object destroyed) its connection is
// closed and nothing reads it any more; nothing of it reaches a destroyed
// object.
//
// Every transfer holds its limits whatever the server sends: a deadline that
// ends it, a cap on the headers of all answers (a flood of "100 Continue"
// counts) and a cap on the body after decompression. It keeps no cookie and
// sends only the one its caller gives, follows no redirect, uses no proxy and speaks http and https only;
// any other address ends without any I/O.
class HttpTransfers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpTransfers)

public:
    // The headers of a page or picture fit many times over.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    // How long the program's end waits for the worker thread.
    static constexpr int kStopWaitMs = 2000;

    struct Result
    {
        QByteArray body; // what arrived, at most the transfer's body cap
        // The whole body arrived within the limits, with a 2xx status or a
        // 3xx one that was not followed.
        bool complete = false;
        // The status of the answer; 0 when no status line arrived.
        int status = 0;
        // The body went past the transfer's cap and was cut there.
        bool overLimit = false;
        // The answer's "Retry-After" value, as sent; empty without one.
        QByteArray retryAfter;
        // The answer's "Location" value, as sent: where a redirect, never
        // followed, points.
        QByteArray location;
        // The answer's "Date" value, as sent: the site's clock.
        QByteArray date;
    };

    // A request of the program's own (a notification): a POST when body is
    // set, with its header lines ("Name: value", no line ends).
    struct Request
    {
        QString address;
        bool post = false;
        QByteArray body;
        QList<QByteArray> headers;
    };

    explicit HttpTransfers(QObject *parent = nullptr);
    ~HttpTransfers() override;

    // Starts a GET of address, taken as it is, and returns its id. The
    // transfer ends with finished(), always later from the event loop and
    // never inside this call, at the latest when timeoutMs have passed.
    // cookieHeader, when given, is sent as the request's Cookie header (the
    // caller chose it for this address); nothing is kept from the answer.
    quint64 get(const QString &address, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader = {});
    // As get, for request: its method, headers and body.
    quint64 send(const Request &request, int timeoutMs, qint64 maxBodyBytes);
    // Ends a transfer at once without finished(); what it received is dropped.
    void cancel(quint64 id);
    void cancelAll();

    // Stops the worker thread, waiting at most kStopWaitMs: at the program's
    // end (it runs by itself as the application object goes).
    static void stopWorker();

Q_SIGNALS:
    void finished(quint64 id, const HttpTransfers::Result &result);

private:
    class Engine;

    quint64 begin(const Request &request, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader);

    QPointer<Engine> m_engine; // none once the worker has stopped
    QSet<quint64> m_live; // started, neither finished nor cancelled
    quint64 m_nextId = 1;
};

Q_DECLARE_METATYPE(HttpTransfers::Result)
