#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// A second start asks the running instance to show its window, over a local
// socket beside the single-instance lock in the user's runtime folder. Only
// the instance that holds the lock listens. The socket is the user's alone
// (mode 0700), and a peer of another user or any message other than the one
// request is ignored.
class InstanceActivation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(InstanceActivation)

public:
    explicit InstanceActivation(const QString &key, QObject *parent = nullptr);
    ~InstanceActivation() override;

    QString socketPath() const { return m_path; }

    // The running instance: listens until destroyed. False when the socket
    // cannot be made (the program then runs without it).
    bool listen();

    // A second start: asks the running instance to show itself. False when
    // nothing answered within timeoutMs.
    bool requestShow(int timeoutMs = 2000) const;

    // The one request a peer may send.
    static QByteArray showRequest();
    // What a peer sent counts when it is exactly the request.
    static bool isShowRequest(const QByteArray &received);

Q_SIGNALS:
    void showRequested();

private:
    void onConnection();
    void onReadable(QLocalSocket *socket);

    QString m_path;
    QLocalServer *m_server = nullptr;
};
