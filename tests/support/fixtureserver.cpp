/*
 * Runs an HTTP server for tests on a thread of its own and translates between httplib's request
 * and response types and the fixture's plain structs. Routes are registered first; then start()
 * binds a port and begins listening, and the destructor stops the server and joins its thread. The
 * log is shared between the server's threads and the test, so it is touched only under the mutex.
 * A separate atomic flag tells stalled answers to give up at shutdown.
 */
#include "support/fixtureserver.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

bool sameName(const std::string &a, const std::string &b)
{
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // std::tolower is undefined for negative values, which a plain char may hold for bytes
        // above 127.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The first match wins when a name is repeated. The pointer leads into pairs and is valid only
// while that container is unchanged; nullptr tells an absent name from one with an empty value.
template <typename Pairs>
const std::string *findValue(const Pairs &pairs, const std::string &name, bool anyCase)
{
    for (const auto &[key, value] : pairs) {
        if (anyCase ? sameName(key, name) : key == name)
            return &value;
    }
    return nullptr;
}

} // namespace

bool FixtureRequest::hasHeader(const std::string &name) const
{
    return findValue(headers, name, true) != nullptr;
}

std::string FixtureRequest::header(const std::string &name) const
{
    const std::string *value = findValue(headers, name, true);
    return value ? *value : std::string();
}

bool FixtureRequest::hasParam(const std::string &name) const
{
    return findValue(params, name, false) != nullptr;
}

std::string FixtureRequest::param(const std::string &name) const
{
    const std::string *value = findValue(params, name, false);
    return value ? *value : std::string();
}

struct FixtureServer::Private
{
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int port = 0;
    mutable std::mutex mutex;
    QStringList log;

    httplib::Server::Handler wrap(FixtureHandler handler)
    {
        return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
            FixtureRequest request;
            request.method = req.method;
            request.path = req.path;
            request.body = req.body;
            for (const auto &match : req.matches)
                request.matches.push_back(match.str());
            request.headers.assign(req.headers.begin(), req.headers.end());
            request.params.assign(req.params.begin(), req.params.end());

            FixtureResponse response;
            handler(request, response);

            res.status = response.status;
            for (const auto &[name, value] : response.headers)
                res.set_header(name, value);
            // With the body "abc" and a promised length of 10, the provider writes 3 bytes and
            // returns false, which makes httplib end the connection 7 bytes short. A promised
            // length equal to or below the body's size gives an ordinary answer.
            if (response.promisedLength > response.body.size()) {
                // The provider runs after this handler has returned, when response is gone, so it
                // keeps its own copy.
                const std::string body = response.body;
                res.set_content_provider(
                    response.promisedLength, response.type, [body](size_t offset, size_t, httplib::DataSink &sink) {
                        if (offset == 0 && !body.empty())
                            sink.write(body.data(), body.size());
                        return false;
                    });
            } else {
                res.set_content(response.body, response.type);
            }
        };
    }
};

FixtureServer::FixtureServer()
    : d(std::make_unique<Private>())
{
    // This runs before a route is chosen, so requests that match no route are logged too.
    // Unhandled lets the routing go on.
    d->server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        std::string line = req.method + " " + req.target;
        if (!req.body.empty())
            line += " " + req.body;
        record(QString::fromStdString(line));
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

FixtureServer::~FixtureServer()
{
    // Set before the join, which would otherwise wait for a stalled handler to finish its sleep.
    d->stopping = true;
    d->server.stop();
    // There is no thread to join when start() was not called or could not bind.
    if (d->thread.joinable())
        d->thread.join();
}

void FixtureServer::get(const std::string &pattern, FixtureHandler handler)
{
    d->server.Get(pattern, d->wrap(std::move(handler)));
}

void FixtureServer::post(const std::string &pattern, FixtureHandler handler)
{
    d->server.Post(pattern, d->wrap(std::move(handler)));
}

void FixtureServer::addStall(const std::string &path)
{
    d->server.Get(path, [this](const httplib::Request &, httplib::Response &res) {
        // Waits in steps of 50 ms to notice a shutdown; 1200 steps cap the stall at about 60
        // seconds, after which an empty page is sent.
        for (int i = 0; i < 1200 && !d->stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        res.set_content("", "text/html");
    });
}

void FixtureServer::addStallAfter(const std::string &path, const std::string &first)
{
    d->server.Get(path, [this, first](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000, "text/html", [this, first](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0 && !first.empty())
                sink.write(first.data(), first.size());
            // Blocks inside a single provider call, and also ends when the client hangs up.
            while (!d->stopping && sink.is_writable())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
}

void FixtureServer::addAnswer(const std::string &path, int status, const std::string &body, const std::string &type)
{
    d->server.Get(path, [status, body, type](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body, type);
    });
}

void FixtureServer::addPage(const std::string &path, const std::string &html)
{
    d->server.Get(path, [html](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(html, "text/html; charset=utf-8");
    });
}

bool FixtureServer::start()
{
    // Binding before the thread starts means the port is known, and a failure reported, on the
    // caller's thread.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Returns only once the server is running, so a test can load a page at once.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

QString FixtureServer::url(const QString &path) const
{
    // path goes in last, so percent escapes such as "%20" in it are not taken for placeholders. It
    // has to begin with "/".
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

QStringList FixtureServer::requests() const
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    return d->log;
}

int FixtureServer::count(const QString &prefix) const
{
    int n = 0;
    // Counts over a copy of the log, so the mutex is not held during the comparison.
    for (const QString &line : requests())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

void FixtureServer::record(const QString &line)
{
    // The mutex is not recursive, so a caller must not already hold it.
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->log.append(line);
}

void FixtureServer::clearLog()
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}
