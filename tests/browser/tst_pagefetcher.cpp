// The anonymous fetcher against a fixture server that misbehaves in the ways a
// real site does: stalls, cuts a body off, redirects, answers an error, sends a
// NUL or bytes that are not UTF-8; and against a hostile one that never ends
// its answer.

#include "browser/pagefetcher.h"
#include "core/clock.h"
#include "core/readbudget.h"

#include "support/blockingfetch.h"
#include "support/fixtureserver.h"
#include "support/hostileserver.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <malloc.h>
#include <sys/stat.h>

using namespace pagefetcher;
// The reads waited for, so that a row of a table is one line.
using namespace blockingfetch;

namespace {

// The length travels with the data, so a NUL inside the body survives the conversion.
std::string bytes(const QByteArray &data)
{
    return data.toStdString();
}

// The single colour makes a PNG tiny, while a BMP stores its pixels uncompressed and grows with
// the area. That is how the tests get a small and a large body from the same helper.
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

// Resident memory of this process. Freed blocks are handed back first, so
// that only memory something still holds is counted.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives the value in kB: "VmRSS:   1234 kB" is cut to "1234 kB", then to 1234, and
    // returned as 1263616 bytes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The deflate bomb unpacks to just as much, so a read that still held it decoded would reach this
// bound.
constexpr qint64 kMaxGrowthBytes = 64 * 1024 * 1024;

// The deadline of the reads here that wait one out. The program's own are
// waited out once each: a page's by html's "stalled" row, a picture's by
// image's "never finishes" row.
constexpr int kShortDeadlineMs = 2000;

} // namespace

class TstPageFetcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void html_data();
    void html();
    void slowPageGivesWhatArrived();
    void redirectIsNotFollowed();
    void pageReadFailsOnlyWhenNothingCame_data();
    void pageReadFailsOnlyWhenNothingCame();
    void readEndsWithItsContext();
    void closingDuringTransfers();
    void image_data();
    void image();
    void queueKeepsSixInFlight();
    void queueReportsFailuresAsNullImages();
    void queueEndsAStalledPictureAtItsLimit();
    void queueClearDropsEverything();
    void hostileAnswerEndsWithinItsLimits_data();
    void hostileAnswerEndsWithinItsLimits();
    void queueEndsHostileAnswers();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void oversizedPictureIsRefusedBeforeDecoding();
    void thumbnailDecodesAtItsDisplaySize();

private:
    void route(const std::string &path, int status, const QByteArray &body, const char *type = "text/html");
    void stallAfter(const std::string &path, const QByteArray &first);

    void stall(const std::string &path);

    FixtureServer m_site;
    HostileServer m_hostile;
    QTemporaryDir m_dir;
    // Slow pictures being answered at this moment, and below it the highest number reached since
    // queueKeepsSixInFlight() last set it to zero.
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};
    QByteArray m_png;
    QByteArray m_noise;
};

void TstPageFetcher::route(const std::string &path, int status, const QByteArray &body, const char *type)
{
    m_site.addAnswer(path, status, bytes(body), type);
}

// Answers nothing until the server stops.
void TstPageFetcher::stall(const std::string &path)
{
    m_site.addStallAfter(path, {});
}

// Promises a longer body, sends the first bytes at once, then nothing until
// the server stops.
void TstPageFetcher::stallAfter(const std::string &path, const QByteArray &first)
{
    m_site.addStallAfter(path, bytes(first));
}

// Sets up every route before its server starts. The data functions run after this, so the
// addresses they build belong to running servers.
void TstPageFetcher::initTestCase()
{
    m_png = encodedImage(QSize(40, 20), "PNG");
    // Printable noise without a NUL, so the whole body must come back as text.
    m_noise.resize(20 * 1024 * 1024);
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    // The upper bound is exclusive: the bytes run from 1 to 255 and are never 0, which would end
    // the text early.
    std::generate(m_noise.begin(), m_noise.end(), [&] { return char(random.bounded(1, 256)); });

    route("/page", 200, QByteArrayLiteral("<html>商品</html>"));
    // The length is given because the literal holds a NUL: 6 + 1 + 5 = 12 bytes. Measured as a C
    // string it would stop at "before".
    route("/nul", 200, QByteArray("before\0after", 12));
    // In UTF-8, e9 opens a sequence of three bytes. With none following, it decodes to the
    // replacement character.
    route("/latin1", 200, QByteArrayLiteral("caf\xe9"));
    route("/empty", 200, QByteArray());
    route("/missing", 404, QByteArrayLiteral("not here"));
    route("/broken", 500, QByteArrayLiteral("server error"));
    route("/noise", 200, m_noise, "application/octet-stream");
    // The redirect has a body of its own, so "moved" proves that it was not followed; following it
    // would give the text of /page.
    m_site.get("/redirect", [](const FixtureRequest &, FixtureResponse &res) {
        res.status = 302;
        res.setHeader("Location", "/page");
        res.setContent("moved", "text/html");
    });
    // Promises 1000 bytes, sends 10, hangs up.
    auto cutAfterTen = [](const QByteArray &body) {
        // The body is captured by value because the handler runs long after this call. An empty
        // body stays empty, which gives /headers-only its promise of 1000 bytes with none sent.
        return [body](const FixtureRequest &, FixtureResponse &res) {
            res.setContent(bytes(body.left(10)), "text/html");
            res.promisedLength = 1000;
        };
    };
    m_site.get("/cut", cutAfterTen(QByteArrayLiteral("0123456789abcdef")));
    m_site.get("/headers-only", cutAfterTen(QByteArray()));
    stallAfter("/partial", QByteArrayLiteral("<html>part"));
    stall("/stall");

    route("/img.png", 200, m_png, "image/png");
    route("/img-html", 200, QByteArrayLiteral("<html><body>no picture</body></html>"));
    route("/img-empty", 200, QByteArray(), "image/png");
    route("/img-404", 404, m_png, "image/png");
    // A real picture, larger than any thumbnail needs to be.
    route("/img-big", 200, encodedImage(QSize(1800, 1500), "BMP"), "image/bmp");
    // Ten bytes cover the 8-byte PNG signature and two more, so the data looks like a PNG but
    // holds no picture.
    m_site.get("/img-cut", cutAfterTen(m_png));
    stall("/img-stall");
    m_site.get(R"(/slow/(\d+)\.png)", [this](const FixtureRequest &, FixtureResponse &res) {
        const int now = ++m_inFlight;
        int seen = m_maxInFlight;
        // Raises the maximum without a lock. If another thread changed it first, the failed
        // exchange loads the new value into seen: with now 5 and a fresh maximum of 6, the loop
        // ends and 6 stays.
        while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) { }
        // Holds each request long enough for those started together to overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Counted down before the answer can leave. Otherwise the client could start its next read
        // while this one was still counted, and the maximum would come out too high.
        --m_inFlight;
        res.setContent(bytes(m_png), "image/png");
    });

    QVERIFY(m_site.start());

    // The handlers below copy these two strings, since they run after this function has returned.
    const std::string filler(64 * 1024, 'a');
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The announced chunk size is 2^63 - 1, so the end of the chunk is never reached. The loop
    // goes on until a write fails.
    m_hostile.add("/endless-chunk", [=](HostileServer::Connection &c) {
        if (c.write(chunkedHead + "7fffffffffffffff\r\n"))
            while (c.write(filler)) { }
    });
    // Each chunk is complete and well formed: hexadecimal 10000 is 65536, the length of the
    // filler. Only the closing chunk of size zero never comes.
    m_hostile.add("/endless-chunks", [=](HostileServer::Connection &c) {
        if (c.write(chunkedHead))
            while (c.write("10000\r\n" + filler + "\r\n")) { }
    });
    // The header value has no line end, so the headers never finish and no body begins.
    m_hostile.add("/endless-header", [=](HostileServer::Connection &c) {
        if (c.write("HTTP/1.1 200 OK\r\nX-Filler: "))
            while (c.write(filler)) { }
    });
    // HTTP allows interim answers before the final one, so a client that waits for the final
    // status would read these for ever.
    m_hostile.add("/continue-flood", [](HostileServer::Connection &c) {
        std::string flood;
        for (int i = 0; i < 100; ++i)
            flood += "HTTP/1.1 100 Continue\r\n\r\n";
        while (c.write(flood)) { }
    });
    // One byte every 50 ms makes the promised million take about 50000 seconds. Data keeps coming,
    // so a limit on silence alone would not end this read; a limit on the whole time does.
    m_hostile.add("/trickle", [](HostileServer::Connection &c) {
        if (c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000000\r\n\r\n"))
            while (c.write("a") && c.pause(std::chrono::milliseconds(50))) { }
    });
    // 64 MB of 'a' in a few kilobytes: the cap must count decoded bytes.
    const QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, 'a'), 9).mid(4); // zlib stream, no Qt size prefix
    m_hostile.add("/deflate-bomb", [bomb](HostileServer::Connection &c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: deflate\r\nContent-Length: "
            + std::to_string(bomb.size()) + "\r\n\r\n" + bomb.toStdString());
    });
    QVERIFY(m_hostile.start());
}

void TstPageFetcher::init()
{
    // Among others, a socket watched twice would say so.
    failOnUnexpectedWarnings();
    // Each test starts from a site that has asked for no pause.
    SiteReadBudget::forgetAll();
}

void TstPageFetcher::html_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("page") << m_site.url(QStringLiteral("/page")) << QStringLiteral("<html>商品</html>");
    QTest::newRow("text ends before a NUL") << m_site.url(QStringLiteral("/nul")) << QStringLiteral("before");
    QTest::newRow("not UTF-8 decodes all the same")
        << m_site.url(QStringLiteral("/latin1")) << QStringLiteral("caf\uFFFD");
    QTest::newRow("empty body") << m_site.url(QStringLiteral("/empty")) << QString();
    QTest::newRow("404 body") << m_site.url(QStringLiteral("/missing")) << QStringLiteral("not here");
    QTest::newRow("500 body") << m_site.url(QStringLiteral("/broken")) << QStringLiteral("server error");
    QTest::newRow("302 body") << m_site.url(QStringLiteral("/redirect")) << QStringLiteral("moved");
    QTest::newRow("closed mid-body") << m_site.url(QStringLiteral("/cut")) << QStringLiteral("0123456789");
    // Waits out kHtmlTimeoutMs.
    QTest::newRow("stalled") << m_site.url(QStringLiteral("/stall")) << QString();
    // Most of the high bytes are not valid UTF-8, so the expected text is decoded in the same way
    // as the answer. That it comes back whole also shows that 20 MB fits under the page cap.
    QTest::newRow("20 MB of noise") << m_site.url(QStringLiteral("/noise")) << QString::fromUtf8(m_noise);
    QTest::newRow("empty address") << QString() << QString();
    QTest::newRow("not an address") << QStringLiteral("::not a url") << QString();
    // Nothing is expected to listen on port 1 of the local machine, so the connection is turned
    // down.
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/") << QString();
}

void TstPageFetcher::html()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const QString text = fetchHtml(address);
    // A body of the wrong length is reported as two numbers before the texts themselves are
    // compared.
    QCOMPARE(text.size(), expected.size());
    QCOMPARE(text, expected);
}

void TstPageFetcher::slowPageGivesWhatArrived()
{
    // The limit ends the wait with the part of the body that came.
    QCOMPARE(fetchHtml(m_site.url(QStringLiteral("/partial")), kShortDeadlineMs), QStringLiteral("<html>part"));
}

void TstPageFetcher::redirectIsNotFollowed()
{
    // Other tests ask for the same paths, so only the increase is checked: one more for the
    // redirect, none for its target.
    const int redirects = m_site.count(QStringLiteral("GET /redirect"));
    const int targets = m_site.count(QStringLiteral("GET /page"));
    QCOMPARE(fetchHtml(m_site.url(QStringLiteral("/redirect"))), QStringLiteral("moved"));
    QCOMPARE(m_site.count(QStringLiteral("GET /redirect")), redirects + 1);
    QCOMPARE(m_site.count(QStringLiteral("GET /page")), targets);
}

// Text and failure are told apart: a 404 fails and still hands over its body, while a complete
// empty answer succeeds without any text. Ten bytes of a promised 1000 count as a page.
void TstPageFetcher::pageReadFailsOnlyWhenNothingCame_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");

    QTest::newRow("page") << m_site.url(QStringLiteral("/page")) << QStringLiteral("<html>商品</html>") << false;
    QTest::newRow("empty body") << m_site.url(QStringLiteral("/empty")) << QString() << false;
    QTest::newRow("redirect") << m_site.url(QStringLiteral("/redirect")) << QStringLiteral("moved") << false;
    QTest::newRow("closed mid-body") << m_site.url(QStringLiteral("/cut")) << QStringLiteral("0123456789") << false;
    QTest::newRow("404") << m_site.url(QStringLiteral("/missing")) << QStringLiteral("not here") << true;
    QTest::newRow("500") << m_site.url(QStringLiteral("/broken")) << QStringLiteral("server error") << true;
    // Unlike the empty body above, this answer promised 1000 bytes and delivered none, so it
    // counts as failed.
    QTest::newRow("headers, then nothing") << m_site.url(QStringLiteral("/headers-only")) << QString() << true;
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/") << QString() << true;
    QTest::newRow("not a web address") << QStringLiteral("file:///etc/passwd") << QString() << true;
}

void TstPageFetcher::pageReadFailsOnlyWhenNothingCame()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QFETCH(bool, failed);
    const PageText page = fetchPage(address);
    QCOMPARE(page.text, text);
    QCOMPARE(page.failed, failed);
}

// Ties three kinds of read to a context that dies while the server is still holding their answers.
// None of the callbacks may run after that.
void TstPageFetcher::readEndsWithItsContext()
{
    // Reads whose answers come 300 ms later, to a context gone by then.
    const int asked = m_site.count(QStringLiteral("GET /slow/"));
    int calls = 0;
    {
        QObject context;
        readPage(m_site.url(QStringLiteral("/slow/1.png")), &context, [&calls](const PageText &) { ++calls; });
        readImage(m_site.url(QStringLiteral("/slow/2.png")), &context, [&calls](const QImage &) { ++calls; });
        readBytes(m_site.url(QStringLiteral("/slow/3.png")), kShortDeadlineMs, kMaxImageBytes, &context,
            [&calls](const HttpTransfers::Result &) { ++calls; });
        // All three requests must have reached the server before the context goes, or the test
        // would only cover reads that never started.
        QTRY_COMPARE(m_site.count(QStringLiteral("GET /slow/")), asked + 3);
    }
    // A read of the same kind that ends after theirs would have.
    QVERIFY(!fetchImage(m_site.url(QStringLiteral("/slow/4.png"))).isNull());
    // Runs the event loop a little longer, so that a callback still queued would show up in the
    // count.
    QTest::qWait(100);
    QCOMPARE(calls, 0);

    // Never inside the call, even for an address that is never read.
    QObject context;
    readPage(QStringLiteral("file:///etc/passwd"), &context, [&calls](const PageText &page) {
        ++calls;
        QVERIFY(page.failed);
    });
    // Still zero right after the call, and one once the event loop has run: a caller can finish
    // its own set-up before the callback comes, even on failure.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
}

void TstPageFetcher::closingDuringTransfers()
{
    // Transfers that stall, to an object destroyed while they receive: no
    // result reaches it. Then the transfers' thread is stopped under
    // transfers still running, as the program's end does, and the next
    // transfer starts it again.
    stall("/closing/stall.html");
    int calls = 0;
    {
        HttpTransfers transfers;
        connect(&transfers, &HttpTransfers::finished, this, [&calls] { ++calls; });
        for (int n = 0; n < 4; ++n)
            transfers.get(m_site.url(QStringLiteral("/closing/stall.html")), 60000, kMaxHtmlBytes);
        QTRY_COMPARE(m_site.count(QStringLiteral("GET /closing/")), 4);
    }
    QTest::qWait(100);
    QCOMPARE(calls, 0);

    auto *running = new HttpTransfers(this);
    running->get(m_site.url(QStringLiteral("/closing/stall.html")), 60000, kMaxHtmlBytes);
    QTRY_COMPARE(m_site.count(QStringLiteral("GET /closing/")), 5);
    HttpTransfers::stopWorker();
    delete running;

    route("/closing/page.html", 200, QByteArrayLiteral("<p>after</p>"));
    QCOMPARE(fetchPage(m_site.url(QStringLiteral("/closing/page.html"))).text, QStringLiteral("<p>after</p>"));
}

void TstPageFetcher::image_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isPicture");

    QTest::newRow("png") << "/img.png" << true;
    // The body is the same good PNG as in the first row, so the status alone rejects it. A page
    // with a 404 still gives its text.
    QTest::newRow("png with a 404 status") << "/img-404" << false;
    QTest::newRow("html page") << "/img-html" << false;
    QTest::newRow("nothing") << "/img-empty" << false;
    // The file is a complete BMP, so what refuses it is a limit on size and not damaged data.
    QTest::newRow("10 MB picture") << "/img-big" << false;
    QTest::newRow("cut off") << "/img-cut" << false;
    // Waits out kImageTimeoutMs.
    QTest::newRow("never finishes") << "/img-stall" << false;
}

void TstPageFetcher::image()
{
    QFETCH(QString, path);
    QFETCH(bool, isPicture);
    const QImage image = fetchImage(m_site.url(path));
    QCOMPARE(!image.isNull(), isPicture);
    // The size is checked only for rows that expect a picture, since a null image has none.
    if (isPicture)
        QCOMPARE(image.size(), QSize(40, 20));
}

void TstPageFetcher::queueKeepsSixInFlight()
{
    // Earlier tests have asked for slow pictures too, and their maximum must not count here.
    m_maxInFlight = 0;
    // The clock runs ahead, so that the read budget, not under test here,
    // lets every start through at once.
    QTimer fastClock;
    // Each tick, about a millisecond apart, moves the monotonic clock on by a whole second.
    connect(&fastClock, &QTimer::timeout, this, [] { Clock::advanceMonotonicMs(1000); });
    fastClock.start(1);
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    QSignalSpy idle(&queue, &ImageQueue::idle);
    constexpr int count = 20;
    for (int i = 0; i < count; ++i)
        queue.enqueue(quint64(i), m_site.url(QStringLiteral("/slow/%1.png").arg(i)));
    // The count covers reads under way as well as those waiting. No event loop has run yet, so
    // none can have finished.
    QCOMPARE(queue.pendingCount(), count);

    // Six at a time, 20 pictures take four rounds (6, 6, 6 and 2) of 300 ms, a little over a
    // second. The 30 seconds are only there for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), count, 30000);
    QCOMPARE(idle.size(), 1);
    QVERIFY(queue.isIdle());
    // Exactly six: a lower maximum would mean places left unused, a higher one a limit not kept.
    QCOMPARE(m_maxInFlight.load(), 6);
    QSet<quint64> ids;
    for (const QList<QVariant> &args : ready) {
        ids.insert(args.at(0).toULongLong());
        QVERIFY(!args.at(1).value<QImage>().isNull());
    }
    // Twenty signals with twenty different ids mean that each picture was reported exactly once.
    QCOMPARE(ids.size(), count);
}

// Every enqueued id gets one imageReady, with a null image on failure, so a caller that counts
// answers is not left waiting.
void TstPageFetcher::queueReportsFailuresAsNullImages()
{
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    queue.enqueue(1, m_site.url(QStringLiteral("/img-html")));
    queue.enqueue(2, m_site.url(QStringLiteral("/img-cut")));
    queue.enqueue(3, m_site.url(QStringLiteral("/img-big")));
    queue.enqueue(4, QString());
    queue.enqueue(5, m_site.url(QStringLiteral("/img.png")));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 5, 15000);
    // Keyed by id because pictures finish in any order, whatever the order in which they were
    // enqueued.
    QHash<quint64, bool> good;
    for (const QList<QVariant> &args : ready)
        good.insert(args.at(0).toULongLong(), !args.at(1).value<QImage>().isNull());
    const QHash<quint64, bool> expected{{1, false}, {2, false}, {3, false}, {4, false}, {5, true}};
    QCOMPARE(good, expected);
}

void TstPageFetcher::queueEndsAStalledPictureAtItsLimit()
{
    // Two places and a limit of 300 ms. The first two reads both stall and fill the places, so the
    // third can start only when the limit has freed one.
    ImageQueue queue(nullptr, 2, 300);
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    QSignalSpy idle(&queue, &ImageQueue::idle);
    queue.enqueue(1, m_site.url(QStringLiteral("/img-stall")));
    // Some bytes do arrive here before the stall, but they are no picture, so the result is null
    // as well.
    queue.enqueue(2, m_site.url(QStringLiteral("/partial")));
    queue.enqueue(3, m_site.url(QStringLiteral("/img.png")));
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
    // clear() takes effect at once: the queue is idle before the event loop runs again.
    queue.clear();
    QVERIFY(queue.isIdle());
    // Long enough for every slow picture to have arrived had it still been asked for.
    QTest::qWait(800);
    QCOMPARE(ready.size(), 0);

    // The queue can be used again after clear(). The id 99 lies outside 0 to 9, so a late answer
    // to a dropped read could not pass for this one.
    queue.enqueue(99, m_site.url(QStringLiteral("/img.png")));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toULongLong(), quint64(99));
}

// A false bodyExpected asks for nothing: such a row may give an empty body or a partial one. Where
// fillsCap is true, the result must be exactly as long as the cap.
void TstPageFetcher::hostileAnswerEndsWithinItsLimits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bodyExpected");
    QTest::addColumn<bool>("fillsCap"); // the cap, not the deadline, ends it

    QTest::newRow("chunk of 2^63-1 bytes") << "/endless-chunk" << false << false;
    QTest::newRow("endless ordinary chunks") << "/endless-chunks" << false << false;
    QTest::newRow("endless header value") << "/endless-header" << false << false;
    QTest::newRow("flood of 100 Continue") << "/continue-flood" << false << false;
    QTest::newRow("slow trickle") << "/trickle" << true << false;
    QTest::newRow("deflate bomb") << "/deflate-bomb" << true << true;
}

void TstPageFetcher::hostileAnswerEndsWithinItsLimits()
{
    QFETCH(QString, path);
    QFETCH(bool, bodyExpected);
    QFETCH(bool, fillsCap);

    // The page lives in the inner block and is freed before the second reading, so the difference
    // shows only what is kept after the reads.
    const qint64 before = residentBytes();
    {
        const QByteArray page = fetchBytes(m_hostile.url(path), kShortDeadlineMs, kMaxHtmlBytes);
        QVERIFY(page.size() <= kMaxHtmlBytes);
        QCOMPARE(page.count('a'), page.size()); // no header bytes, no chunk framing
        if (bodyExpected)
            QVERIFY(!page.isEmpty());
        if (fillsCap)
            QCOMPARE(page.size(), kMaxHtmlBytes);
        // The same answer read as a picture must come back null and not hang. The empty size asks
        // for no scaling.
        QVERIFY(fetchImage(m_hostile.url(path), QSize(), kShortDeadlineMs).isNull());
    }
    // Had anything kept reading after the calls returned, it would grow now.
    QTest::qWait(1500);
    const qint64 after = residentBytes();
    QVERIFY2(after - before < kMaxGrowthBytes, qPrintable(QStringLiteral("%1 -> %2 bytes").arg(before).arg(after)));
}

// Sends all the hostile answers through one queue. It has six places for six paths, so they can
// all be under way together, and each must end for idle to come.
void TstPageFetcher::queueEndsHostileAnswers()
{
    const QStringList paths{QStringLiteral("/endless-chunk"), QStringLiteral("/endless-chunks"),
        QStringLiteral("/endless-header"), QStringLiteral("/continue-flood"), QStringLiteral("/trickle"),
        QStringLiteral("/deflate-bomb")};
    const qint64 before = residentBytes();
    {
        ImageQueue queue(nullptr, 6, 2000);
        QSignalSpy ready(&queue, &ImageQueue::imageReady);
        QSignalSpy idle(&queue, &ImageQueue::idle);
        for (int i = 0; i < paths.size(); ++i)
            queue.enqueue(quint64(i), m_hostile.url(paths.at(i)));
        QTRY_COMPARE_WITH_TIMEOUT(idle.size(), 1, 30000);
        QCOMPARE(ready.size(), paths.size());
        for (const QList<QVariant> &args : ready)
            QVERIFY(args.at(1).value<QImage>().isNull());
    }
    // The queue is gone by now; a transfer that had outlived it would go on filling memory during
    // this wait.
    QTest::qWait(1500);
    const qint64 after = residentBytes();
    QVERIFY2(after - before < kMaxGrowthBytes, qPrintable(QStringLiteral("%1 -> %2 bytes").arg(before).arg(after)));
}

// The files are made in the directory that belongs to the test object, so they are still there
// when the rows run.
void TstPageFetcher::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");

    // A FIFO with no writer blocks whoever opens it: a read would hang the test.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString picture = m_dir.filePath(QStringLiteral("picture.png"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_png);
    file.close();

    // The accepted rows use the fixture server and the refused network ones the hostile server,
    // whose connection count must therefore stay the same throughout.
    QTest::newRow("http") << m_site.url(QStringLiteral("/img.png")) << true;
    QTest::newRow("scheme in capitals") << m_site.url(QStringLiteral("/img.png")).replace(0, 4, QStringLiteral("HTTP"))
                                        << true;
    QTest::newRow("file: picture") << QUrl::fromLocalFile(picture).toString() << false;
    QTest::newRow("file: FIFO") << QUrl::fromLocalFile(fifo).toString() << false;
    QTest::newRow("data: picture") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(m_png.toBase64())
                                   << false;
    QTest::newRow("ftp:") << m_hostile.url(QStringLiteral("/img.png"), QStringLiteral("ftp")) << false;
    QTest::newRow("bare path") << picture << false;
    // Dropping the five characters of "http:" leaves an address that starts with two slashes.
    QTest::newRow("no scheme") << m_hostile.url(QStringLiteral("/img.png")).mid(5) << false;
    QTest::newRow("http without a host") << QStringLiteral("http:///img.png") << false;
}

void TstPageFetcher::onlyWebAddressesAreFetched()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);

    const int connections = m_hostile.connectionCount();
    QCOMPARE(!fetchImage(address).isNull(), fetched);
    // A PNG read as text is not empty: its signature comes before the first NUL, and the text ends
    // only there.
    QCOMPARE(!fetchHtml(address).isEmpty(), fetched);
    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    queue.enqueue(1, address);
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(!ready.at(0).at(1).value<QImage>().isNull(), fetched);
    QCOMPARE(m_hostile.connectionCount(), connections);
}

namespace {

// The checksum that PNG puts after each chunk, computed bit by bit. It starts from all ones and is
// inverted at the end, as the format requires.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        // The cast keeps a byte above 127 from being sign-extended and spoiling the upper bits.
        crc ^= quint8(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims another size than the pixels it holds.
QByteArray pngClaiming(QByteArray png, quint32 width, quint32 height)
{
    // Signature (8), IHDR length (4) and type (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: 20000 is 00 00 4E 20 in hexadecimal, written to offsets 16
        // to 19 for the width and 20 to 23 for the height.
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk type and its 13 data bytes, from offset 12 to 28, and is
    // stored from 29 on. Left unchanged, it would make the file fail as corrupt before its size
    // mattered.
    const quint32 crc = crc32(png.mid(12, 4 + 13));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

void TstPageFetcher::oversizedPictureIsRefusedBeforeDecoding()
{
    // The limit itself is still allowed; one pixel more on either side is refused.
    QCOMPARE(decodeImage(encodedImage(QSize(kMaxImageSide, 2), "PNG")).size(), QSize(kMaxImageSide, 2));
    QVERIFY(decodeImage(encodedImage(QSize(kMaxImageSide + 1, 2), "PNG")).isNull());
    QVERIFY(decodeImage(encodedImage(QSize(2, kMaxImageSide + 1), "PNG")).isNull());

    const QByteArray claims = pngClaiming(m_png, 20000, 20000);
    QBuffer buffer;
    buffer.setData(claims);
    buffer.open(QIODevice::ReadOnly);
    // The image reader accepts the header and reports the claimed size, so the refusal below is
    // not due to a damaged file. Decoded at four bytes a pixel, it would need 1.6 GB.
    QCOMPARE(QImageReader(&buffer).size(), QSize(20000, 20000));
    QVERIFY(decodeImage(claims).isNull());
}

// The picture is scaled to fit inside the box with its shape kept: 40 x 20 in a box of 10 x 10 is
// divided by 4 and becomes 10 x 5.
void TstPageFetcher::thumbnailDecodesAtItsDisplaySize()
{
    // m_png is 40 x 20.
    QCOMPARE(decodeImage(m_png, QSize(10, 10)).size(), QSize(10, 5));
    QCOMPARE(decodeImage(m_png, QSize(100, 100)).size(), QSize(40, 20)); // never enlarged
    QCOMPARE(fetchImage(m_site.url(QStringLiteral("/img.png")), QSize(20, 20)).size(), QSize(20, 10));

    ImageQueue queue;
    QSignalSpy ready(&queue, &ImageQueue::imageReady);
    // The queue passes the display size on to the decoder: a box of 8 divides 40 x 20 by 5, giving
    // 8 x 4.
    queue.enqueue(1, m_site.url(QStringLiteral("/img.png")), QSize(8, 8));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(1).value<QImage>().size(), QSize(8, 4));
}

// QImage, unlike QPixmap, can be used without a GUI application.
VANTREL_GUILESS_TEST_MAIN(TstPageFetcher)
#include "tst_pagefetcher.moc"
