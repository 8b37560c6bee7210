// The anonymous fetcher against a fixture server that misbehaves in the ways a
// real site does: stalls, cuts a body off, redirects, answers an error, sends a
// NUL or bytes that are not UTF-8.

#include "browser/pagefetcher.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace pagefetcher;

namespace {

std::string bytes(const QByteArray &data)
{
    return data.toStdString();
}

QByteArray encodedImage(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// The test's own server on 127.0.0.1, counting requests by path.
class Site
{
public:
    Site()
    {
        m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.append(QString::fromStdString(req.path));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~Site()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    httplib::Server &server() { return m_server; }
    bool start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    int count(const QString &path) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_paths.count(path));
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_paths;
};

} // namespace

class TstPageFetcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void html_data();
    void html();
    void slowPageGivesWhatArrived();
    void redirectIsNotFollowed();
    void image_data();
    void image();
    void queueKeepsSixInFlight();
    void queueReportsFailuresAsNullImages();
    void queueEndsAStalledPictureAtItsLimit();
    void queueClearDropsEverything();

private:
    void route(const std::string &path, int status, const QByteArray &body, const char *type = "text/html");
    void stallAfter(const std::string &path, const QByteArray &first);

    void stall(const std::string &path);

    std::atomic<bool> m_stopping{false};
    Site m_site;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};
    QByteArray m_png;
    QByteArray m_noise;
};

void TstPageFetcher::route(const std::string &path, int status, const QByteArray &body, const char *type)
{
    m_site.server().Get(path, [status, body, type](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(bytes(body), type);
    });
}

// Answers nothing until the server stops.
void TstPageFetcher::stall(const std::string &path)
{
    stallAfter(path, QByteArray());
}

// Promises a longer body, sends the first bytes at once, then nothing until
// the server stops.
void TstPageFetcher::stallAfter(const std::string &path, const QByteArray &first)
{
    m_site.server().Get(path, [this, first](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000, "text/html", [this, first](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0 && !first.isEmpty())
                sink.write(first.constData(), size_t(first.size()));
            while (!m_stopping && sink.is_writable())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
}

void TstPageFetcher::initTestCase()
{
    m_png = encodedImage(QSize(40, 20), "PNG");
    // Printable noise without a NUL, so the whole body must come back as text.
    m_noise.resize(20 * 1024 * 1024);
    QRandomGenerator random(7);
    std::generate(m_noise.begin(), m_noise.end(), [&] { return char(random.bounded(1, 256)); });

    route("/page", 200, QByteArrayLiteral("<html>商品</html>"));
    route("/nul", 200, QByteArray("before\0after", 12));
    route("/latin1", 200, QByteArrayLiteral("caf\xe9"));
    route("/empty", 200, QByteArray());
    route("/missing", 404, QByteArrayLiteral("not here"));
    route("/broken", 500, QByteArrayLiteral("server error"));
    route("/noise", 200, m_noise, "application/octet-stream");
    m_site.server().Get("/redirect", [](const httplib::Request &, httplib::Response &res) {
        res.status = 302;
        res.set_header("Location", "/page");
        res.set_content("moved", "text/html");
    });
    // Promises 1000 bytes, sends 10, hangs up.
    auto cutAfterTen = [](const QByteArray &body) {
        return [body](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(1000, "text/html", [body](size_t, size_t, httplib::DataSink &sink) {
                sink.write(body.constData(), size_t(qMin<qsizetype>(10, body.size())));
                return false;
            });
        };
    };
    m_site.server().Get("/cut", cutAfterTen(QByteArrayLiteral("0123456789abcdef")));
    stallAfter("/partial", QByteArrayLiteral("<html>part"));
    stall("/stall");

    route("/img.png", 200, m_png, "image/png");
    route("/img-html", 200, QByteArrayLiteral("<html><body>no picture</body></html>"));
    route("/img-empty", 200, QByteArray(), "image/png");
    route("/img-404", 404, m_png, "image/png");
    // A real picture, larger than any thumbnail needs to be.
    route("/img-big", 200, encodedImage(QSize(1800, 1500), "BMP"), "image/bmp");
    m_site.server().Get("/img-cut", cutAfterTen(m_png));
    stall("/img-stall");
    m_site.server().Get(R"(/slow/(\d+)\.png)", [this](const httplib::Request &, httplib::Response &res) {
        const int now = ++m_inFlight;
        int seen = m_maxInFlight;
        while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --m_inFlight;
        res.set_content(bytes(m_png), "image/png");
    });

    QVERIFY(m_site.start());
}

void TstPageFetcher::cleanupTestCase()
{
    m_stopping = true;
}

void TstPageFetcher::html_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("page") << m_site.url("/page") << QStringLiteral("<html>商品</html>");
    QTest::newRow("text ends before a NUL") << m_site.url("/nul") << QStringLiteral("before");
    QTest::newRow("not UTF-8 decodes all the same") << m_site.url("/latin1") << QStringLiteral("caf\uFFFD");
    QTest::newRow("empty body") << m_site.url("/empty") << QString();
    QTest::newRow("404 body") << m_site.url("/missing") << QStringLiteral("not here");
    QTest::newRow("500 body") << m_site.url("/broken") << QStringLiteral("server error");
    QTest::newRow("302 body") << m_site.url("/redirect") << QStringLiteral("moved");
    QTest::newRow("closed mid-body") << m_site.url("/cut") << QStringLiteral("0123456789");
    QTest::newRow("stalled") << m_site.url("/stall") << QString();
    QTest::newRow("20 MB of noise") << m_site.url("/noise") << QString::fromUtf8(m_noise);
    QTest::newRow("empty address") << QString() << QString();
    QTest::newRow("not an address") << QStringLiteral("::not a url") << QString();
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/") << QString();
}

void TstPageFetcher::html()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const QString text = fetchHtml(address);
    QCOMPARE(text.size(), expected.size());
    QCOMPARE(text, expected);
}

void TstPageFetcher::slowPageGivesWhatArrived()
{
    // The limit ends the wait with the part of the body that came.
    QCOMPARE(fetchHtml(m_site.url("/partial")), QStringLiteral("<html>part"));
}

void TstPageFetcher::redirectIsNotFollowed()
{
    const int redirects = m_site.count(QStringLiteral("/redirect"));
    const int targets = m_site.count(QStringLiteral("/page"));
    QCOMPARE(fetchHtml(m_site.url("/redirect")), QStringLiteral("moved"));
    QCOMPARE(m_site.count(QStringLiteral("/redirect")), redirects + 1);
    QCOMPARE(m_site.count(QStringLiteral("/page")), targets);
}

void TstPageFetcher::image_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isPicture");

    QTest::newRow("png") << "/img.png" << true;
    QTest::newRow("png with a 404 status") << "/img-404" << false;
    QTest::newRow("html page") << "/img-html" << false;
    QTest::newRow("nothing") << "/img-empty" << false;
    QTest::newRow("10 MB picture") << "/img-big" << false;
    QTest::newRow("cut off") << "/img-cut" << false;
    QTest::newRow("never finishes") << "/img-stall" << false;
}

void TstPageFetcher::image()
{
    QFETCH(QString, path);
    QFETCH(bool, isPicture);
    const QImage image = fetchImage(m_site.url(path));
    QCOMPARE(!image.isNull(), isPicture);
    if (isPicture)
        QCOMPARE(image.size(), QSize(40, 20));
}

void TstPageFetcher::queueKeepsSixInFlight()
{
    m_maxInFlight = 0;
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    QSignalSpy idle(&queue, &ImageQueue::idle);
    constexpr int count = 20;
    for (int i = 0; i < count; ++i)
        queue.enqueue(quint64(i), m_site.url(QStringLiteral("/slow/%1.png").arg(i)));
    QCOMPARE(queue.pendingCount(), count);

    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), count, 30000);
    QCOMPARE(idle.size(), 1);
    QVERIFY(queue.isIdle());
    QCOMPARE(m_maxInFlight.load(), 6);
    QSet<quint64> ids;
    for (const QList<QVariant> &args : ready) {
        ids.insert(args.at(0).toULongLong());
        QVERIFY(!args.at(1).value<QImage>().isNull());
    }
    QCOMPARE(ids.size(), count);
}

void TstPageFetcher::queueReportsFailuresAsNullImages()
{
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    queue.enqueue(1, m_site.url("/img-html"));
    queue.enqueue(2, m_site.url("/img-cut"));
    queue.enqueue(3, m_site.url("/img-big"));
    queue.enqueue(4, QString());
    queue.enqueue(5, m_site.url("/img.png"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 5, 15000);
    QHash<quint64, bool> good;
    for (const QList<QVariant> &args : ready)
        good.insert(args.at(0).toULongLong(), !args.at(1).value<QImage>().isNull());
    const QHash<quint64, bool> expected{{1, false}, {2, false}, {3, false}, {4, false}, {5, true}};
    QCOMPARE(good, expected);
}

void TstPageFetcher::queueEndsAStalledPictureAtItsLimit()
{
    ImageQueue queue(nullptr, 2, 300);
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    QSignalSpy idle(&queue, &ImageQueue::idle);
    queue.enqueue(1, m_site.url("/img-stall"));
    queue.enqueue(2, m_site.url("/partial"));
    queue.enqueue(3, m_site.url("/img.png"));
    QTRY_COMPARE(ready.size(), 3);
    QTRY_COMPARE(idle.size(), 1);
    QHash<quint64, bool> good;
    for (const QList<QVariant> &args : ready)
        good.insert(args.at(0).toULongLong(), !args.at(1).value<QImage>().isNull());
    QCOMPARE(good, (QHash<quint64, bool>{{1, false}, {2, false}, {3, true}}));
}

void TstPageFetcher::queueClearDropsEverything()
{
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    for (int i = 0; i < 10; ++i)
        queue.enqueue(quint64(i), m_site.url(QStringLiteral("/slow/%1.png").arg(i)));
    queue.clear();
    QVERIFY(queue.isIdle());
    // Long enough for every slow picture to have arrived had it still been asked for.
    QTest::qWait(800);
    QCOMPARE(ready.size(), 0);

    queue.enqueue(99, m_site.url("/img.png"));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toULongLong(), quint64(99));
}

QTEST_GUILESS_MAIN(TstPageFetcher)
#include "tst_pagefetcher.moc"
