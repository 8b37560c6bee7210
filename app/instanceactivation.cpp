#include "app/instanceactivation.h"

#include "core/appfolders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer that says nothing useful within this long is dropped.
constexpr int kPeerTimeoutMs = 2000;

// Whether the process at the other end of socket runs as this user.
bool peerIsThisUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof(credentials) && credentials.uid == ::getuid();
}

} // namespace

InstanceActivation::InstanceActivation(const QString &key, QObject *parent)
    : QObject(parent)
{
    // Beside the lock or nowhere: a socket in a shared folder could be another
    // user's.
    const QString folder = appfolders::runtimeFolder().path;
    if (!folder.isEmpty())
        m_path = folder + QLatin1Char('/') + key + QStringLiteral(".sock");
}

InstanceActivation::~InstanceActivation() = default;

QByteArray InstanceActivation::showRequest()
{
    return QByteArrayLiteral("show\n");
}

bool InstanceActivation::isShowRequest(const QByteArray &received)
{
    return received == showRequest();
}

bool InstanceActivation::listen()
{
    if (m_server)
        return true;
    if (m_path.isEmpty())
        return false;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the instance lock gets here, so a socket file that
    // is there was left by an instance that ended without removing it.
    QLocalServer::removeServer(m_path);
    if (!server->listen(m_path)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceActivation::onConnection);
    return true;
}

void InstanceActivation::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The request is a few bytes; more than that is not a request.
        socket->setReadBufferSize(showRequest().size() + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void InstanceActivation::onReadable(QLocalSocket *socket)
{
    const QByteArray received = socket->peek(showRequest().size() + 1);
    if (received.size() < showRequest().size() && showRequest().startsWith(received))
        return; // the rest is on its way
    socket->readAll();
    socket->disconnectFromServer();
    if (isShowRequest(received))
        Q_EMIT showRequested();
}

bool InstanceActivation::requestShow(int timeoutMs) const
{
    if (m_path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showRequest());
    const bool sent = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}
