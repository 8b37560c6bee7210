#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

// Anonymous GETs over one libcurl multi handle, driven by the event loop of the
// thread that owns the object: sockets are watched with QSocketNotifier and
// libcurl's timeouts run on a QTimer. No thread reads for a transfer, and once
// a transfer has ended (finished, cancelled, or the object destroyed) its
// connection is closed and nothing reads it any more.
//
// Every transfer holds its limits whatever the server sends: a deadline that
// ends it, a cap on the headers of all answers (a flood of "100 Continue"
// counts) and a cap on the body after decompression. It sends and keeps no
// cookie, follows no redirect, uses no proxy and speaks http and https only;
// any other address ends without any I/O.
class HttpTransfers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpTransfers)

public:
    // The headers of a page or picture fit many times over.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;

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
    };

    explicit HttpTransfers(QObject *parent = nullptr);
    ~HttpTransfers() override;

    // Starts a GET of address, taken as it is, and returns its id. The
    // transfer ends with finished(), always later from the event loop and
    // never inside this call, at the latest when timeoutMs have passed.
    quint64 get(const QString &address, int timeoutMs, qint64 maxBodyBytes);
    // Ends a transfer at once without finished(); returns what it received.
    Result cancel(quint64 id);
    void cancelAll();

Q_SIGNALS:
    void finished(quint64 id, const HttpTransfers::Result &result);

private:
    struct Transfer;
    struct SocketWatch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(void *easy, int socket, int what, void *self, void *socketData);
    static int onTimer(void *multi, long timeoutMs, void *self);
    void watchSocket(int socket, int what);
    void onSocketReady(int socket, bool readable);
    void runTimeouts();
    void takeFinished();
    void failLater(quint64 id);
    Result end(quint64 id);

    void *m_multi = nullptr; // CURLM
    QTimer *m_curlTimer = nullptr;
    // Notifiers are kept per descriptor and only switched off when libcurl is
    // done with a socket: deleting one from inside its own activation is not
    // safe, and a closed descriptor's number comes back for the next socket.
    QHash<int, SocketWatch> m_watches;
    std::map<quint64, std::unique_ptr<Transfer>> m_transfers;
    quint64 m_nextId = 1;
};
