// The watch on "即将上线" pages: which captions count as an opening, what is
// read and how, against a small fixture server.

#include "rush/openingwatcher.h"

#include "browser/sitesession.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"

#include "support/concurrencygauge.h"
#include "support/fixtureserver.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace {

std::string productPage(const std::string &button)
{
    return "<html><head><title>p</title></head><body>"
           "<a class=\"btn-buy\" onclick=\"postbuy(this)\">抢购</a>" // a button above the gallery is not this one's
           "<div class=\"goodsDetail-gallery\"><img src=\"http://127.0.0.1/1.png\" width=\"60\"></div>"
        + button + "</body></html>";
}

std::string activeButton(const std::string &caption)
{
    return "<a href=\"javascript:;\" class=\"btn-buy\" onclick=\"postbuy(this)\">" + caption + "</a>";
}

// Moves the clock on by a watch interval every few milliseconds while it
// lives, so that each of the watcher's checks finds every page due.
class FastClock final
{
public:
    explicit FastClock(int stepMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [stepMs] { Clock::advanceMonotonicMs(stepMs); });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// Lets the watcher's timer run a few times with the clock moved on by several
// intervals: every watched page would be due many times over.
void letIntervalsPass(int intervalMs)
{
    Clock::advanceMonotonicMs(5 * qint64(intervalMs));
    QTest::qWait(150);
    Clock::advanceMonotonicMs(5 * qint64(intervalMs));
    QTest::qWait(150);
}

// Serves /goods/<n>.html as a page "即将上线" and /goods/open.html as one open.
void addGoodsPages(FixtureServer &server)
{
    server.get(R"(/goods/(\d+)\.html)", [](const FixtureRequest &, FixtureResponse &res) {
        res.setContent(productPage(activeButton("即将上线")), "text/html; charset=utf-8");
    });
    server.addPage("/goods/open.html", productPage(activeButton("我要抢购")));
}

// Watches count pages "即将上线"; the first is read as it is watched, and
// this waits for that read to arrive (false when it did not).
bool watchGoods(OpeningWatcher &watcher, const FixtureServer &server, int count)
{
    for (int n = 0; n < count; ++n)
        watcher.watch(server.url(QStringLiteral("/goods/%1.html").arg(n)));
    QElapsedTimer limit;
    limit.start();
    while (server.count(QStringLiteral("GET ")) == 0 && limit.elapsed() < 5000)
        QTest::qWait(1);
    return server.count(QStringLiteral("GET ")) > 0;
}

// The pages read, in the order their requests arrived.
QStringList readPaths(const FixtureServer &server)
{
    QStringList paths;
    for (const QString &line : server.requests()) {
        if (line.startsWith(QStringLiteral("GET ")))
            paths << line.mid(4);
    }
    return paths;
}

// The number of reads once no more are arriving.
int settledReads(const FixtureServer &server)
{
    int before = -1;
    int reads = readPaths(server).size();
    while (reads != before) {
        before = reads;
        QTest::qWait(100);
        reads = readPaths(server).size();
    }
    return reads;
}

// Moves the clock on by one of the budget's steps and waits until the next
// read has arrived, so that reads arrive in the order they began; false when
// none arrived within a few seconds.
bool oneMoreRead(const FixtureServer &server, int spacingMs)
{
    const int before = readPaths(server).size();
    Clock::advanceMonotonicMs(spacingMs);
    QElapsedTimer limit;
    limit.start();
    while (readPaths(server).size() == before) {
        if (limit.elapsed() > 5000)
            return false;
        QTest::qWait(1);
    }
    return true;
}

} // namespace

class TestOpeningWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void openingCaption_data();
    void openingCaption();
    void readsAnonymouslyAndReportsAnOpening();
    void flippingPageAndFailuresAndUnwatch();
    void readsKeepToTheBudget_data();
    void readsKeepToTheBudget();
    void pagesTakeTurnsLongestWaitingFirst();
    void readsGiveWayWhileARunApplies();
    void aHostThatWantsASessionWaitsForOne();
    void openingMakesTheOthersNext();
};

void TestOpeningWatcher::openingCaption_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::newRow("still upcoming") << QString::fromStdString(productPage(activeButton("即将上线"))) << QString();
    QTest::newRow("opened") << QString::fromStdString(productPage(activeButton("我要抢购"))) << "我要抢购";
    QTest::newRow("opened, blanks") << QString::fromStdString(productPage(activeButton(" 抢购中… "))) << "抢购中…";
    QTest::newRow("ended") << QString::fromStdString(productPage(activeButton("活动结束"))) << QString();
    QTest::newRow("disabled button") << QString::fromStdString(
        productPage("<a class=\"btn-buy btn-buy-disable\">还有机会</a>"))
                                     << "还有机会";
    // A long page without a button marker reads as "我要抢购" in the table;
    // that must not count as an opening.
    QTest::newRow("no marker") << QString::fromStdString(productPage("<p>" + std::string(200, 'x') + "</p>"))
                               << QString();
    QTest::newRow("only above the gallery")
        << QStringLiteral("<a onclick=\"postbuy(this)\">我要抢购</a><div class=\"goodsDetail-gallery\"></div>")
        << QString();
    QTest::newRow("empty page") << QString() << QString();
}

void TestOpeningWatcher::openingCaption()
{
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QCOMPARE(OpeningWatcher::openingCaption(page), caption);
}

void TestOpeningWatcher::readsAnonymouslyAndReportsAnOpening()
{
    FixtureServer server;
    std::atomic<int> reads{0};
    std::atomic<bool> cookieSeen{false};
    server.get("/goods/1.html", [&](const FixtureRequest &req, FixtureResponse &res) {
        if (req.hasHeader("Cookie"))
            cookieSeen = true;
        // Opens on the third read.
        res.setContent(productPage(activeButton(++reads < 3 ? "即将上线" : "我要抢购")), "text/html; charset=utf-8");
    });
    QVERIFY(server.start());

    OpeningWatcher watcher(300, kMaxWatchRate);
    QSignalSpy opened(&watcher, &OpeningWatcher::opened);
    {
        const FastClock clock(300);
        watcher.watch(server.url(QStringLiteral("/goods/1.html")));
        QVERIFY(opened.wait(5000));
    }
    QCOMPARE(opened.first().at(0).toString(), server.url(QStringLiteral("/goods/1.html")));
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("我要抢购"));
    QVERIFY(reads >= 3);
    QVERIFY(!cookieSeen);

    // Once unwatched, the page is not read again.
    watcher.unwatch(server.url(QStringLiteral("/goods/1.html")));
    const int before = reads;
    letIntervalsPass(300);
    QCOMPARE(int(reads), before);
}

void TestOpeningWatcher::flippingPageAndFailuresAndUnwatch()
{
    FixtureServer server;
    std::atomic<int> flips{0};
    server.get("/flip.html", [&](const FixtureRequest &, FixtureResponse &res) {
        res.setContent(productPage(activeButton(++flips % 2 ? "我要抢购" : "即将上线")), "text/html; charset=utf-8");
    });
    server.addStall("/stall.html");
    server.addPage("/nobutton.html", productPage("<p>" + std::string(300, 'y') + "</p>"));
    QVERIFY(server.start());

    OpeningWatcher watcher(300, kMaxWatchRate);
    QStringList openedLinks;
    connect(&watcher, &OpeningWatcher::opened, this, [&](const QString &link) { openedLinks << link; });
    const QString flip = server.url(QStringLiteral("/flip.html"));
    watcher.watch(flip);
    watcher.watch(server.url(QStringLiteral("/stall.html")));
    watcher.watch(server.url(QStringLiteral("/nobutton.html")));
    watcher.watch(QStringLiteral("http://127.0.0.1:1/refused.html"));
    watcher.watch(QStringLiteral("javascript:alert(1)"));
    {
        const FastClock clock(300);
        QTRY_VERIFY_WITH_TIMEOUT(openedLinks.count(flip) >= 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(server.count(QStringLiteral("GET /nobutton.html")) >= 2, 5000);
    }
    // Only the flipping page ever opened; the others change nothing and stay watched.
    QCOMPARE(QSet<QString>(openedLinks.cbegin(), openedLinks.cend()), QSet<QString>{flip});
    QVERIFY(watcher.isWatching(server.url(QStringLiteral("/stall.html"))));

    watcher.clear();
    const int reads = server.count(QStringLiteral("GET"));
    letIntervalsPass(300);
    QCOMPARE(server.count(QStringLiteral("GET")), reads);
}

void TestOpeningWatcher::readsKeepToTheBudget_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rate");
    QTest::newRow("8 rows at 8 a second") << 8 << 8;
    QTest::newRow("200 rows at 8 a second") << 200 << 8;
    QTest::newRow("200 rows at 1 a second") << 200 << 1;
}

void TestOpeningWatcher::readsKeepToTheBudget()
{
    QFETCH(int, rows);
    QFETCH(int, rate);
    FixtureServer server;
    addGoodsPages(server);
    QVERIFY(server.start());

    // The clock runs several times faster than time passes, so that every
    // row would be due over and over without the budget.
    const qint64 from = Clock::monotonicMs();
    OpeningWatcher watcher(kMinWatchMs, rate);
    QVERIFY(watchGoods(watcher, server, rows));
    while (Clock::monotonicMs() - from < 10000) {
        Clock::advanceMonotonicMs(25);
        QTest::qWait(5);
    }
    // No read begins after this moment: the clear runs before any event.
    const qint64 to = Clock::monotonicMs();
    watcher.clear();
    const int reads = settledReads(server);
    QVERIFY2(reads <= rate * (to - from) / 1000 + 1,
        qPrintable(QStringLiteral("%1 reads in %2 ms").arg(reads).arg(to - from)));
    QVERIFY(reads >= 2);
}

void TestOpeningWatcher::readsGiveWayWhileARunApplies()
{
    // A slow site: each page takes 300 ms. Without a run the watcher holds
    // up to its 8 reads at once; once a run applies to the host, never more
    // than two.
    SiteReadBudget::forgetAll();
    FixtureServer server;
    ConcurrencyGauge reading;
    server.get(R"(/goods/(\d+)\.html)", [&](const FixtureRequest &, FixtureResponse &res) {
        reading.hold(std::chrono::milliseconds(300));
        res.setContent(productPage(activeButton("即将上线")), "text/html; charset=utf-8");
    });
    QVERIFY(server.start());

    OpeningWatcher watcher(kMinWatchMs, 50);
    QVERIFY(watchGoods(watcher, server, 20));
    const auto spin = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            Clock::advanceMonotonicMs(25);
            QTest::qWait(5);
        }
    };
    spin(1000);
    QVERIFY2(reading.most() > kReadsInFlightWhileApplying, qPrintable(QString::number(reading.most())));

    SiteReadBudget &site = SiteReadBudget::forAddress(server.url(QStringLiteral("/")));
    site.noteApplying(Clock::monotonicMs());
    // The reads begun before the run end first.
    QTRY_VERIFY_WITH_TIMEOUT(site.readsInFlight(Clock::monotonicMs()) <= kReadsInFlightWhileApplying, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(reading.now() <= kReadsInFlightWhileApplying, 5000);
    reading.restart();
    const int readsBefore = readPaths(server).size();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1500) {
        site.noteApplying(Clock::monotonicMs());
        Clock::advanceMonotonicMs(25);
        QTest::qWait(5);
    }
    watcher.clear();
    QVERIFY(readPaths(server).size() > readsBefore);
    QVERIFY2(reading.most() <= kReadsInFlightWhileApplying, qPrintable(QString::number(reading.most())));
    QCOMPARE(site.readsInFlight(Clock::monotonicMs()), 0);
    SiteReadBudget::forgetAll();
}

void TestOpeningWatcher::aHostThatWantsASessionWaitsForOne()
{
    // The site sends a visitor without its cookie to the sign-in page.
    FixtureServer server;
    std::atomic<int> withCookie{0};
    std::atomic<int> without{0};
    server.get(R"(/goods/(\d+)\.html)", [&](const FixtureRequest &req, FixtureResponse &res) {
        if (req.header("Cookie") != "sid=s1") {
            ++without;
            res.redirect("/login");
            return;
        }
        ++withCookie;
        res.setContent(productPage(activeButton("即将上线")), "text/html; charset=utf-8");
    });
    QVERIFY(server.start());
    SiteSession &session = SiteSession::instance();
    session.reset();
    appSettings().loginUrl = server.url(QStringLiteral("/login"));
    QNetworkCookie sid("sid", "s1");
    sid.setDomain(QStringLiteral("127.0.0.1"));
    sid.setPath(QStringLiteral("/"));
    session.setCookie(sid);

    OpeningWatcher watcher(kMinWatchMs, 8);
    QVERIFY(watchGoods(watcher, server, 3));
    QTRY_VERIFY(session.needsSession(server.url(QStringLiteral("/goods/0.html"))));
    letIntervalsPass(kMinWatchMs);
    letIntervalsPass(kMinWatchMs);
    // One read found the sign-in page; no other is made without a session.
    QCOMPARE(without.load(), 1);
    QCOMPARE(withCookie.load(), 0);

    session.setSignedIn(true);
    letIntervalsPass(kMinWatchMs);
    QTRY_VERIFY(withCookie.load() >= 3);
    QCOMPARE(without.load(), 1);
    watcher.clear();
    session.reset();
}

void TestOpeningWatcher::pagesTakeTurnsLongestWaitingFirst()
{
    FixtureServer server;
    addGoodsPages(server);
    QVERIFY(server.start());
    constexpr int kRows = 30;
    OpeningWatcher watcher(1000, 8);
    QVERIFY(watchGoods(watcher, server, kRows));
    for (int read = 1; read < 2 * kRows + 5; ++read)
        QVERIFY2(oneMoreRead(server, 125), qPrintable(QString::number(read)));
    watcher.clear();

    // Every page once before any is read again, then again in the same order,
    // and none left out.
    const QStringList reads = readPaths(server);
    const QStringList firstTurn = reads.mid(0, kRows);
    QCOMPARE(QSet<QString>(firstTurn.cbegin(), firstTurn.cend()).size(), kRows);
    QCOMPARE(reads.mid(kRows, kRows), firstTurn);
    QCOMPARE(reads.mid(2 * kRows, 5), firstTurn.mid(0, 5));
}

void TestOpeningWatcher::openingMakesTheOthersNext()
{
    FixtureServer server;
    addGoodsPages(server);
    QVERIFY(server.start());
    constexpr int kRows = 10;
    // An interval far longer than the test: a page is read again only when
    // an opening makes it due.
    OpeningWatcher watcher(600000, 8);
    QSignalSpy opened(&watcher, &OpeningWatcher::opened);
    QVERIFY(watchGoods(watcher, server, kRows));
    for (int read = 1; read < kRows; ++read)
        QVERIFY(oneMoreRead(server, 125));
    const QStringList firstTurn = readPaths(server);
    Clock::advanceMonotonicMs(2000);
    QCOMPARE(settledReads(server), kRows);

    // A newly watched page opens: all the others are read next, the one read
    // longest ago first, and then nothing more.
    watcher.watch(server.url(QStringLiteral("/goods/open.html")));
    QTRY_COMPARE(opened.size(), 1);
    for (int read = 0; read < kRows; ++read)
        QVERIFY(oneMoreRead(server, 125));
    Clock::advanceMonotonicMs(5000);
    QCOMPARE(settledReads(server), 2 * kRows + 1);
    const QStringList reads = readPaths(server);
    QCOMPARE(reads.at(kRows), QStringLiteral("/goods/open.html"));
    QCOMPARE(reads.mid(kRows + 1), firstTurn);
}

VANTREL_TEST_MAIN(TestOpeningWatcher)
#include "tst_openingwatcher.moc"
