#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a handler sees of a request. Header names compare without case, as
// in HTTP.
struct FixtureRequest
{
    std::string method;
    std::string path;
    std::string body;
    // The whole path, then the groups of the route's pattern.
    std::vector<std::string> matches;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> params;

    bool hasHeader(const std::string &name) const;
    std::string header(const std::string &name) const;
    bool hasParam(const std::string &name) const;
    std::string param(const std::string &name) const;
};

// What a handler answers: a status, a body of a type, headers.
struct FixtureResponse
{
    int status = 200;
    std::string body;
    std::string type = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    // More than body.size(): the headers promise this many bytes, the body is
    // sent and the connection is closed without the rest.
    std::size_t promisedLength = 0;

    void setContent(std::string content, std::string contentType)
    {
        body = std::move(content);
        type = std::move(contentType);
    }
    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void redirect(const std::string &location, int code = 302)
    {
        status = code;
        setHeader("Location", location);
    }
};

using FixtureHandler = std::function<void(const FixtureRequest &, FixtureResponse &)>;

// A page server for one test on 127.0.0.1: register pages, then start().
// Keeps a log of every request as it arrives ("GET /path?query", and the
// body after a space when there is one), so a test can see what the browser
// asked for and what it posted. Handlers run on the server's threads.
class FixtureServer final
{
public:
    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    // pattern is a regular expression over the whole path; its groups reach
    // the handler as FixtureRequest::matches.
    void get(const std::string &pattern, FixtureHandler handler);
    void post(const std::string &pattern, FixtureHandler handler);

    // A page that sends nothing until the server shuts down.
    void addStall(const std::string &path);
    // Headers that promise 1000 bytes, the first bytes given (if any) at
    // once, then nothing until the server shuts down.
    void addStallAfter(const std::string &path, const std::string &first);
    // Any status and body, as given.
    void addAnswer(const std::string &path, int status, const std::string &body, const std::string &type);
    // A page that no cache keeps.
    void addPage(const std::string &path, const std::string &html);

    bool start();
    QString url(const QString &path) const;

    QStringList requests() const;
    // Requests whose "METHOD target" line starts with prefix, e.g. "GET /img".
    int count(const QString &prefix) const;
    // For handlers: adds a line of their own, such as a posted body.
    void record(const QString &line);
    void clearLog();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
