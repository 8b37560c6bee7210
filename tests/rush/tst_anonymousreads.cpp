// The anonymous reads of product pages and pictures: pages past the cap and
// pages that never end fail without holding the event loop, a site that says
// "slow down" holds every reader of its host, one budget spans them all, and a
// parse that finishes after its reader is gone is dropped.

#include "browser/pagefetcher.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "custom/detailloader.h"
#include "rush/openingwatcher.h"

#include "support/concurrencygauge.h"
#include "support/fixtureserver.h"
#include "support/hostileserver.h"
#include "support/testmain.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace {

const std::string kOpenPageHead = "<html><body><div class=\"goodsDetail-gallery\"></div>"
                                  "<a href=\"javascript:;\" class=\"btn-buy\" onclick=\"postbuy(this)\">我要抢购</a>";

// A page showing an opening at its top, padded with a comment to exactly size bytes.
std::string openPageOfSize(size_t size)
{
    const std::string tail = "--></body></html>";
    std::string page = kOpenPageHead + "<!--";
    page += std::string(size - page.size() - tail.size(), 'x');
    return page + tail;
}

// Counts heartbeats of the event loop while it lives.
class Heartbeat final
{
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(10);
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Fills the thread pool until released, so that parses queue behind it.
class PoolBlocker final
{
public:
    PoolBlocker()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
    }
    ~PoolBlocker() { release(); }
    void release()
    {
        m_release.release(m_threads);
        m_threads = 0;
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads;
    QSemaphore m_release;
};

} // namespace

class TestAnonymousReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        SiteReadBudget::forgetAll();
    }
    void cleanup() { SiteReadBudget::forgetAll(); }
    void bigAndEndlessPages_data();
    void bigAndEndlessPages();
    void slowDownHoldsEveryReader_data();
    void slowDownHoldsEveryReader();
    void oneBudgetForDetailsAndPictures();
    void picturesLoadSixAtATimePerHost();
    void resultAfterTheReaderIsGoneIsDropped_data();
    void resultAfterTheReaderIsGoneIsDropped();
};

void TestAnonymousReads::bigAndEndlessPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    QTest::newRow("one byte under 4 MB is read") << QStringLiteral("/under.html") << true;
    QTest::newRow("exactly 4 MB fails") << QStringLiteral("/exact.html") << false;
    QTest::newRow("one byte over 4 MB fails") << QStringLiteral("/over.html") << false;
    QTest::newRow("32 MB fails") << QStringLiteral("/huge.html") << false;
    QTest::newRow("endless chunks fail") << QStringLiteral("/endless") << false;
    QTest::newRow("one byte a second until the deadline") << QStringLiteral("/drip") << false;
}

void TestAnonymousReads::bigAndEndlessPages()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    FixtureServer site;
    site.addPage("/under.html", openPageOfSize(size_t(pagefetcher::kMaxProductPageBytes) - 1));
    site.addPage("/exact.html", openPageOfSize(size_t(pagefetcher::kMaxProductPageBytes)));
    site.addPage("/over.html", openPageOfSize(size_t(pagefetcher::kMaxProductPageBytes) + 1));
    site.addPage("/huge.html", openPageOfSize(size_t(pagefetcher::kMaxHtmlBytes)));
    QVERIFY(site.start());
    HostileServer hostile;
    std::atomic<int> hostileReads{0};
    hostile.add("/endless", [&](HostileServer::Connection &c) {
        ++hostileReads;
        const std::string filler(64 * 1024, 'x');
        if (c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n" + kOpenPageHead
                + filler.substr(kOpenPageHead.size()) + "\r\n"))
            while (c.write("10000\r\n" + filler + "\r\n")) { }
    });
    hostile.add("/drip", [&](HostileServer::Connection &c) {
        ++hostileReads;
        if (c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n"))
            while (c.write(kOpenPageHead.substr(0, 1)) && c.pause(std::chrono::milliseconds(1000))) { }
    });
    QVERIFY(hostile.start());
    const bool onHostile = path == QLatin1String("/endless") || path == QLatin1String("/drip");
    const QString link = onHostile ? hostile.url(path) : site.url(path);
    const auto reads = [&] { return onHostile ? hostileReads.load() : site.count(QStringLiteral("GET ")); };

    // Several of the pages are read while a heartbeat keeps time: it must keep
    // beating between the reads, and nothing opens from a failed read.
    OpeningWatcher watcher(300, 8);
    QSignalSpy opened(&watcher, &OpeningWatcher::opened);
    const Heartbeat heartbeat;
    watcher.watch(link);
    QTRY_VERIFY_WITH_TIMEOUT(reads() >= 1, 5000);
    if (opens) {
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 5000);
        QCOMPARE(opened.at(0).at(1).toString(), QStringLiteral("我要抢购"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(reads() >= 3, 15000);
    const int ticksDuringReads = heartbeat.ticks();
    QTRY_VERIFY(heartbeat.ticks() > ticksDuringReads + 3);
    QVERIFY(watcher.isWatching(link));
    if (!opens)
        QCOMPARE(opened.size(), 0);
}

void TestAnonymousReads::slowDownHoldsEveryReader_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("retryAfter");
    QTest::addColumn<int>("holdMs");
    QTest::newRow("429 with Retry-After") << 429 << QStringLiteral("3") << 3000;
    QTest::newRow("429 without Retry-After") << 429 << QString() << 5000;
    QTest::newRow("503 without Retry-After") << 503 << QString() << 5000;
    QTest::newRow("429 with garbage Retry-After") << 429 << QStringLiteral("later") << 5000;
}

void TestAnonymousReads::slowDownHoldsEveryReader()
{
    QFETCH(int, status);
    QFETCH(QString, retryAfter);
    QFETCH(int, holdMs);

    // The watched page refuses its first read, then answers as usual.
    FixtureServer site;
    std::atomic<int> watchReads{0};
    site.get("/watched.html", [&](const FixtureRequest &, FixtureResponse &res) {
        if (watchReads++ == 0) {
            res.status = status;
            if (!retryAfter.isEmpty())
                res.setHeader("Retry-After", retryAfter.toStdString());
        }
        res.setContent("<html>即将上线</html>", "text/html");
    });
    site.addPage("/detail.html", "<html><title>p</title></html>");
    site.addAnswer("/pic.png", 200, "not a picture", "image/png");
    QVERIFY(site.start());

    OpeningWatcher watcher(100, 50);
    watcher.watch(site.url(QStringLiteral("/watched.html")));
    QTRY_COMPARE(watchReads.load(), 1);
    QTRY_VERIFY(SiteReadBudget::anyHeld(Clock::monotonicMs()));

    // Held: the details and the pictures of the host wait with the watch.
    DetailLoader details;
    pagefetcher::ImageQueue pictures;
    details.enqueue(1, site.url(QStringLiteral("/detail.html")));
    pictures.enqueue(1, site.url(QStringLiteral("/pic.png")));
    Clock::advanceMonotonicMs(holdMs - 500);
    QTest::qWait(300);
    QCOMPARE(watchReads.load(), 1);
    QCOMPARE(site.count(QStringLiteral("GET /detail.html")), 0);
    QCOMPARE(site.count(QStringLiteral("GET /pic.png")), 0);

    // Once the hold has passed every reader goes on, and a good answer keeps
    // the host free.
    Clock::advanceMonotonicMs(500);
    QTRY_VERIFY(watchReads.load() >= 3);
    QTRY_COMPARE(site.count(QStringLiteral("GET /detail.html")), 1);
    QTRY_COMPARE(site.count(QStringLiteral("GET /pic.png")), 1);
    QVERIFY(!SiteReadBudget::anyHeld(Clock::monotonicMs()));
}

void TestAnonymousReads::oneBudgetForDetailsAndPictures()
{
    FixtureServer site;
    site.get(R"(/d/(\d+)\.html)", [](const FixtureRequest &, FixtureResponse &res) {
        res.setContent("<html><title>p</title></html>", "text/html");
    });
    site.get(R"(/i/(\d+)\.png)",
        [](const FixtureRequest &, FixtureResponse &res) { res.setContent("not a picture", "image/png"); });
    site.get(R"(/w/(\d+)\.html)",
        [](const FixtureRequest &, FixtureResponse &res) { res.setContent("<html>即将上线</html>", "text/html"); });
    QVERIFY(site.start());

    constexpr int kRows = 200;
    constexpr int kWatchRate = 8;
    DetailLoader details;
    pagefetcher::ImageQueue pictures;
    OpeningWatcher watcher(100, kWatchRate);
    const qint64 from = Clock::monotonicMs();
    for (int n = 0; n < kRows; ++n) {
        details.enqueue(quint64(n), site.url(QStringLiteral("/d/%1.html").arg(n)));
        pictures.enqueue(quint64(n), site.url(QStringLiteral("/i/%1.png").arg(n)));
        watcher.watch(site.url(QStringLiteral("/w/%1.html").arg(n)));
    }
    // The clock runs faster than time passes, so that without the budget
    // every reader would read as fast as its answers came.
    while (Clock::monotonicMs() - from < 5000) {
        Clock::advanceMonotonicMs(25);
        QTest::qWait(5);
    }
    const qint64 to = Clock::monotonicMs();
    details.clear();
    pictures.clear();
    watcher.clear();
    QTest::qWait(200);

    const qint64 spanMs = to - from;
    const int startupReads = site.count(QStringLiteral("GET /d/"));
    const int watchReads = site.count(QStringLiteral("GET /w/"));
    QVERIFY2(startupReads <= kStartupReadsPerSecond * spanMs / 1000 + 1,
        qPrintable(QStringLiteral("%1 start-up reads in %2 ms").arg(startupReads).arg(spanMs)));
    QVERIFY2(watchReads <= kWatchRate * spanMs / 1000 + 1,
        qPrintable(QStringLiteral("%1 watch reads in %2 ms").arg(watchReads).arg(spanMs)));
    // Both shares were drawn from.
    QVERIFY(startupReads >= 2);
    QVERIFY(watchReads >= 2);
    // The pictures are outside them, as a browser loads a page's pictures:
    // more than the start-up share could have given.
    QVERIFY2(site.count(QStringLiteral("GET /i/")) > kStartupReadsPerSecond * spanMs / 1000 + 1,
        qPrintable(QStringLiteral("%1 pictures in %2 ms").arg(site.count(QStringLiteral("GET /i/"))).arg(spanMs)));
}

void TestAnonymousReads::picturesLoadSixAtATimePerHost()
{
    // Two tables' pictures of one host, each answered after a while: never
    // more than six load at once, whichever queue asked.
    FixtureServer site;
    ConcurrencyGauge loading;
    site.get(R"(/i/(\d+)\.png)", [&](const FixtureRequest &, FixtureResponse &res) {
        loading.hold(std::chrono::milliseconds(150));
        res.setContent("not a picture", "image/png");
    });
    QVERIFY(site.start());

    pagefetcher::ImageQueue first(nullptr, 6);
    pagefetcher::ImageQueue second(nullptr, 6);
    QSignalSpy firstReady(&first, &pagefetcher::ImageQueue::imageReady);
    QSignalSpy secondReady(&second, &pagefetcher::ImageQueue::imageReady);
    for (int n = 0; n < 9; ++n) {
        first.enqueue(quint64(n), site.url(QStringLiteral("/i/%1.png").arg(n)));
        second.enqueue(quint64(n), site.url(QStringLiteral("/i/%1.png").arg(100 + n)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(firstReady.count() + secondReady.count(), 18, 15000);
    QCOMPARE(loading.most(), kPicturesPerHost);
    QCOMPARE(SiteReadBudget::forAddress(site.url(QStringLiteral("/"))).picturesLoading(), 0);
}

void TestAnonymousReads::resultAfterTheReaderIsGoneIsDropped_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("watcher deleted") << QStringLiteral("watcher deleted");
    QTest::newRow("link unwatched") << QStringLiteral("link unwatched");
    QTest::newRow("watcher cleared") << QStringLiteral("watcher cleared");
    QTest::newRow("loader deleted") << QStringLiteral("loader deleted");
    QTest::newRow("key cancelled") << QStringLiteral("key cancelled");
    QTest::newRow("loader cleared") << QStringLiteral("loader cleared");
}

void TestAnonymousReads::resultAfterTheReaderIsGoneIsDropped()
{
    QFETCH(QString, ending);
    FixtureServer site;
    site.addPage("/open.html", openPageOfSize(1024 * 1024));
    QVERIFY(site.start());
    const QString link = site.url(QStringLiteral("/open.html"));

    // The parses queue behind a pool that is kept busy, so the page has
    // arrived and its parse waits when the reader goes.
    PoolBlocker blocker;
    int results = 0;
    auto watcher = std::make_unique<OpeningWatcher>(60000, 8);
    auto loader = std::make_unique<DetailLoader>();
    connect(watcher.get(), &OpeningWatcher::opened, this, [&results] { ++results; });
    connect(loader.get(), &DetailLoader::detailsReady, this, [&results] { ++results; });
    const bool watch = ending.startsWith(QLatin1String("watcher")) || ending == QLatin1String("link unwatched");
    if (watch)
        watcher->watch(link);
    else
        loader->enqueue(7, link);
    QTRY_COMPARE(site.count(QStringLiteral("GET /open.html")), 1);
    // Time for the body to arrive; a reader that went before it arrived
    // drops its read all the same.
    QTest::qWait(300);

    if (ending == QLatin1String("watcher deleted"))
        watcher.reset();
    else if (ending == QLatin1String("link unwatched"))
        watcher->unwatch(link);
    else if (ending == QLatin1String("watcher cleared"))
        watcher->clear();
    else if (ending == QLatin1String("loader deleted"))
        loader.reset();
    else if (ending == QLatin1String("key cancelled"))
        loader->cancel(7);
    else
        loader->clear();
    blocker.release();
    QTest::qWait(200);
    QCOMPARE(results, 0);
    if (loader)
        QCOMPARE(loader->pendingCount(), 0);
}

VANTREL_TEST_MAIN(TestAnonymousReads)

#include "tst_anonymousreads.moc"
