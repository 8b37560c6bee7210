#pragma once

#include <httplib.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A page server for one test on 127.0.0.1: register pages on server(), then
// start(). Keeps a log of every request as it arrives ("GET /path?query"),
// so a test can see what the browser asked for and what it posted.
class FixtureServer final
{
public:
    FixtureServer()
    {
        m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::string line = req.method + " " + req.target;
            if (!req.body.empty())
                line += " " + req.body;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_log.append(QString::fromStdString(line));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~FixtureServer()
    {
        m_stopping = true;
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    httplib::Server &server() { return m_server; }

    // A page that sends nothing until the server shuts down.
    void addStall(const std::string &path)
    {
        m_server.Get(path, [this](const httplib::Request &, httplib::Response &res) {
            for (int i = 0; i < 1200 && !m_stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            res.set_content("", "text/html");
        });
    }

    // Headers that promise 1000 bytes, the first bytes given (if any) at
    // once, then nothing until the server shuts down.
    void addStallAfter(const std::string &path, const std::string &first)
    {
        m_server.Get(path, [this, first](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(1000, "text/html", [this, first](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset == 0 && !first.empty())
                    sink.write(first.data(), first.size());
                while (!m_stopping && sink.is_writable())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            });
        });
    }

    // Any status and body, as given.
    void addAnswer(const std::string &path, int status, const std::string &body, const std::string &type)
    {
        m_server.Get(path, [status, body, type](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            res.set_content(body, type);
        });
    }

    void addPage(const std::string &path, const std::string &html)
    {
        m_server.Get(path, [html](const httplib::Request &, httplib::Response &res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(html, "text/html; charset=utf-8");
        });
    }

    bool start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    QStringList requests() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // Requests whose "METHOD target" line starts with prefix, e.g. "GET /img".
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : requests())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // For handlers: adds a line of their own, such as a posted body.
    void record(const QString &line)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_log.append(line);
    }
    void clearLog()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_log.clear();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_log;
};
