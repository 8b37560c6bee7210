#pragma once

#include "browser/pagefetcher.h"

#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

// The fetcher's background reads (browser/pagefetcher.h) waited for in a local
// event loop, for tests and benchmarks that want a page or a picture in one
// line. The program itself never waits for a read. Each call returns once its
// read has ended; the read's own deadline ends it.
namespace blockingfetch {

namespace detail {

template <typename Result, typename Start>
Result wait(Start start)
{
    QObject context;
    QEventLoop loop;
    std::optional<Result> result;
    start(&context, [&result, &loop](const Result &done) {
        result = done;
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

} // namespace detail

// What pagefetcher::readBytes gives; complete, when given, tells whether the
// whole body arrived with a success status.
inline QByteArray fetchBytes(const QString &address, int timeoutMs, qint64 maxBytes, bool *complete = nullptr)
{
    HttpTransfers::Result result = detail::wait<HttpTransfers::Result>(
        [&](QObject *context, auto done) { pagefetcher::readBytes(address, timeoutMs, maxBytes, context, done); });
    if (complete)
        *complete = result.complete;
    return std::move(result.body);
}

// The page's text; empty when nothing arrived within timeoutMs.
inline QString fetchHtml(const QString &address, int timeoutMs = pagefetcher::kHtmlTimeoutMs)
{
    return pagefetcher::decodePageBody(fetchBytes(address, timeoutMs, pagefetcher::kMaxHtmlBytes));
}

// What pagefetcher::readPage gives.
inline pagefetcher::PageText fetchPage(const QString &address)
{
    return detail::wait<pagefetcher::PageText>(
        [&](QObject *context, auto done) { pagefetcher::readPage(address, context, done); });
}

// What pagefetcher::readImage gives.
inline QImage fetchImage(
    const QString &address, const QSize &maxSize = QSize(), int timeoutMs = pagefetcher::kImageTimeoutMs)
{
    return detail::wait<QImage>(
        [&](QObject *context, auto done) { pagefetcher::readImage(address, context, done, maxSize, timeoutMs); });
}

} // namespace blockingfetch
