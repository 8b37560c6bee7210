#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A raw TCP server on 127.0.0.1 for answers no HTTP library would send: a
// chunk announced as 2^63-1 bytes, a header that never ends, a flood of
// "100 Continue". Each path gets a script that writes to the connection until
// the client hangs up or the server stops; connections are counted, so a test
// can tell that nothing was asked at all.
class HostileServer final
{
public:
    // Writes bytes; false once the client has gone or the server is stopping.
    class Connection
    {
    public:
        Connection(int socket, const std::atomic<bool> &stopping)
            : m_socket(socket)
            , m_stopping(stopping)
        {
        }
        bool write(const std::string &bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size()) {
                if (m_stopping)
                    return false;
                pollfd fd{m_socket, POLLOUT, 0};
                if (::poll(&fd, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += size_t(n);
            }
            return true;
        }
        bool pause(std::chrono::milliseconds ms)
        {
            const auto end = std::chrono::steady_clock::now() + ms;
            while (std::chrono::steady_clock::now() < end) {
                if (m_stopping)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return true;
        }

    private:
        int m_socket;
        const std::atomic<bool> &m_stopping;
    };
    using Script = std::function<void(Connection &)>;

    HostileServer() = default;
    ~HostileServer()
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread &t : m_connections)
            t.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    // Before start(): what the server sends for a request of path.
    void add(const std::string &path, Script script) { m_scripts[path] = std::move(script); }

    // On port, or on any free port (0). A given port lets a test refuse
    // connections first and answer them later at the same address.
    bool start(unsigned short port = 0)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        if (m_listener >= 0)
            ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
        return true;
    }

    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }
    int connectionCount() const { return m_accepted; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd fd{m_listener, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket < 0)
                continue;
            ++m_accepted;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, socket] {
                serve(socket);
                ::close(socket);
            });
        }
    }

    void serve(int socket)
    {
        // The request line and headers, up to the blank line.
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stopping) {
            pollfd fd{socket, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const auto script = m_scripts.find(path);
        Connection connection(socket, m_stopping);
        if (script == m_scripts.end())
            connection.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            script->second(connection);
    }

    std::map<std::string, Script> m_scripts;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<std::thread> m_connections;
};
