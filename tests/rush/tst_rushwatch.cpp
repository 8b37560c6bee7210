// The run's watch on "即将上线" rows over stand-in drivers: a watched page
// that opens is applied to next, and nothing is read once the run stops. The
// pages are read anonymously from a fixture server; the clock is moved on
// instead of waiting for each read's turn.

#include "core/clock.h"
#include "core/settingsstore.h"
#include "rush/rushapplyrun.h"

#include "support/fakeapplydriver.h"
#include "support/fixtureserver.h"
#include "support/runtable.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <functional>

namespace {

std::string productPage(const std::string &caption)
{
    return "<html><body><div class=\"goodsDetail-gallery\"><img src=\"http://127.0.0.1/1.png\"></div>"
           "<a href=\"javascript:;\" class=\"btn-buy\" onclick=\"postbuy(this)\">"
        + caption + "</a></body></html>";
}

// Serves a product page that shows "即将上线" until opened.
void addSoonPage(FixtureServer &server, const std::string &path, const std::atomic<bool> &opened)
{
    server.get(path, [&opened](const FixtureRequest &, FixtureResponse &res) {
        res.setContent(productPage(opened ? "我要抢购" : "即将上线"), "text/html; charset=utf-8");
    });
}

// Moves the clock on a watch interval at a time until the server has
// answered at least reads requests for path, or a few seconds passed.
bool waitForReads(const FixtureServer &server, const QString &path, int reads)
{
    QElapsedTimer limit;
    limit.start();
    while (server.count(QStringLiteral("GET ") + path) < reads) {
        if (limit.elapsed() > 5000)
            return false;
        Clock::advanceMonotonicMs(kMinWatchMs);
        QTest::qWait(5);
    }
    return true;
}

RunSettings watching(bool on)
{
    RunSettings settings;
    settings.watch = on;
    settings.watchMs = kMinWatchMs;
    return settings;
}

} // namespace

class TestRushWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openingRowIsAppliedNext_data();
    void openingRowIsAppliedNext();
    void pauseWhileWatchingStopsTheReads();
    void readsKeepToTheRunsWatchRate();
    void rowsBesideAnOpeningAreReadFirst();
};

void TestRushWatch::init()
{
    failOnUnexpectedWarnings();
}

void TestRushWatch::openingRowIsAppliedNext_data()
{
    QTest::addColumn<bool>("watch");
    QTest::addColumn<int>("soonRow"); // where the product about to open stands
    QTest::addColumn<int>("openAtRow"); // opened as this row's visit begins
    QTest::addColumn<bool>("reachable"); // its page can be read
    QTest::addColumn<bool>("untick"); // the user unticks it as it opens
    QTest::addColumn<int>("visitsInPass1");
    QTest::newRow("opens before its visit") << true << 4 << 0 << true << false << 2;
    QTest::newRow("opens just after its visit") << true << 0 << 1 << true << false << 2;
    QTest::newRow("page cannot be read") << true << 4 << 0 << false << false << 1;
    QTest::newRow("unticked while watched") << true << 4 << 0 << true << true << 0;
    QTest::newRow("watching off") << false << 4 << 0 << true << false << 1;
}

void TestRushWatch::openingRowIsAppliedNext()
{
    QFETCH(bool, watch);
    QFETCH(int, soonRow);
    QFETCH(int, openAtRow);
    QFETCH(bool, reachable);
    QFETCH(bool, untick);
    QFETCH(int, visitsInPass1);

    FixtureServer server;
    std::atomic<bool> opened{false};
    const QString soonPath = QStringLiteral("/goods/soon.html");
    addSoonPage(server, soonPath.toStdString(), opened);
    QVERIFY(server.start());
    const QString soon = reachable ? server.url(soonPath) : QStringLiteral("http://127.0.0.1:1/goods/soon.html");

    RunTable rows(RunKind::Enumerated);
    auto driver = std::make_shared<FakeApplyDriver>();
    QStringList links;
    for (int row = 0; row < 8; ++row) {
        const bool isSoon = row == soonRow;
        const QString link = isSoon ? soon : QStringLiteral("http://127.0.0.1:9/goods/%1.html").arg(row);
        rows.addRow(
            QStringLiteral("p%1").arg(row), link, isSoon ? QStringLiteral("即将上线") : QStringLiteral("我要抢购"));
        driver->setAnswer(link, FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
        links << link;
    }
    driver->setAnswer(soon,
        reachable ? FakeApplyDriver::clicked(QStringLiteral("即将上线"))
                  : FakeApplyDriver::Answer{ApplyDriver::Outcome::NotLoaded, QString()});

    RushApplyRun run(
        rows.table(), RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    int pass = 0;
    connect(&run, &RushApplyRun::passStarted, this, [&](int roundNo) {
        pass = roundNo;
        if (roundNo == 2)
            run.pause();
    });
    QStringList pass1;
    connect(&run, &RushApplyRun::productStarted, this, [&](const QString &link) {
        if (pass == 1)
            pass1 << link;
    });
    bool watchSawIt = true;
    driver->setOnVisit([&](const QString &link, int visit) {
        if (pass != 1 || link != links[openAtRow] || visit != 1)
            return;
        opened = true;
        const int readsBefore = server.count(QStringLiteral("GET ") + soonPath);
        if (reachable)
            driver->setAnswer(soon, FakeApplyDriver::clicked(QStringLiteral("抢购中…")));
        if (untick)
            rows.widget().item(soonRow, 0)->setCheckState(Qt::Unchecked);
        // The product's load takes as long as two reads begun after the
        // opening: the watcher asks for a page again only once it has the
        // answer before, so the first has been seen.
        if (watch && reachable)
            watchSawIt = waitForReads(server, soonPath, readsBefore + 2);
    });
    run.run(watching(watch));
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);

    QVERIFY(watchSawIt);
    QCOMPARE(pass1.count(soon), visitsInPass1);
    // Every other product is visited once, in its order.
    QStringList others = pass1;
    others.removeAll(soon);
    QStringList expectedOthers = links;
    expectedOthers.removeAll(soon);
    QCOMPARE(others, expectedOthers);
    if (visitsInPass1 == 2) {
        // Applied to right after a product, then visited again in its place.
        const int served = soonRow > openAtRow ? pass1.indexOf(soon) : pass1.lastIndexOf(soon);
        QCOMPARE(served, openAtRow + 1);
        if (soonRow > openAtRow)
            QVERIFY(served < pass1.lastIndexOf(soon));
        QCOMPARE(rows.state(soonRow), QStringLiteral("已抢购"));
    }
    if (!reachable) {
        QCOMPARE(rows.status(soonRow), QStringLiteral("打开失败(第1次)"));
        QCOMPARE(rows.state(soonRow), QStringLiteral("即将上线"));
    }
    if (!watch)
        QCOMPARE(server.count(QStringLiteral("GET")), 0);
}

void TestRushWatch::pauseWhileWatchingStopsTheReads()
{
    FixtureServer server;
    std::atomic<bool> opened{false};
    addSoonPage(server, "/goods/first.html", opened);
    addSoonPage(server, "/goods/soon.html", opened);
    QVERIFY(server.start());
    const QString first = server.url(QStringLiteral("/goods/first.html"));
    RunTable rows(RunKind::Enumerated);
    rows.addRow(first, first, QStringLiteral("即将上线"));
    rows.addRow(QStringLiteral("soon"), server.url(QStringLiteral("/goods/soon.html")), QStringLiteral("即将上线"));
    auto driver = std::make_shared<FakeApplyDriver>();
    RushApplyRun run(
        rows.table(), RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    driver->setOnVisit([&](const QString &, int) {
        // Opened and paused while its page is being watched.
        QVERIFY(waitForReads(server, QStringLiteral("/goods/soon.html"), 1));
        opened = true;
        run.pause();
    });
    run.run(watching(true));
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);
    QCOMPARE(driver->visited(), QStringList{first});

    // Nothing is read once the run has stopped, however long it waits.
    QTest::qWait(50);
    const int reads = server.count(QStringLiteral("GET"));
    for (int step = 0; step < 20; ++step) {
        Clock::advanceMonotonicMs(kMinWatchMs);
        QTest::qWait(5);
    }
    QCOMPARE(server.count(QStringLiteral("GET")), reads);
}

void TestRushWatch::readsKeepToTheRunsWatchRate()
{
    FixtureServer server;
    const std::atomic<bool> opened{false};
    addSoonPage(server, R"(/goods/\d+\.html)", opened);
    QVERIFY(server.start());
    RunTable rows(RunKind::Enumerated);
    auto driver = std::make_shared<FakeApplyDriver>();
    for (int row = 0; row < 40; ++row) {
        const QString link = server.url(QStringLiteral("/goods/%1.html").arg(row));
        rows.addRow(QStringLiteral("p%1").arg(row), link, QStringLiteral("即将上线"));
        driver->setAnswer(link, FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    }
    RushApplyRun run(
        rows.table(), RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    // During the first visit the clock runs several times faster than time
    // passes: at the default rate the forty pages would be read far more often.
    driver->setOnVisit([&](const QString &, int) {
        const qint64 until = Clock::monotonicMs() + 5000;
        while (Clock::monotonicMs() < until) {
            Clock::advanceMonotonicMs(25);
            QTest::qWait(5);
        }
        run.pause();
    });
    qint64 stoppedAt = 0;
    connect(&run, &RushApplyRun::stopped, this, [&] { stoppedAt = Clock::monotonicMs(); });
    RunSettings settings = watching(true);
    settings.watchRate = 2;
    const qint64 from = Clock::monotonicMs();
    run.run(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);
    QCOMPARE(driver->visited().size(), 1);

    // Every read began before the run stopped.
    int reads = -1;
    while (reads != server.count(QStringLiteral("GET"))) {
        reads = server.count(QStringLiteral("GET"));
        QTest::qWait(100);
    }
    QVERIFY2(reads <= 2 * (stoppedAt - from) / 1000 + 1,
        qPrintable(QStringLiteral("%1 reads in %2 ms").arg(reads).arg(stoppedAt - from)));
    QVERIFY(reads >= 3);
}

void TestRushWatch::rowsBesideAnOpeningAreReadFirst()
{
    // Sixty watched rows, each read once; then row 30 opens. The ten rows on
    // each side of it are read next, before the rows read longest ago.
    constexpr int kRows = 60;
    constexpr int kOpening = 30;
    constexpr int kInterval = 600000; // no page is due again by itself during the test
    FixtureServer server;
    const std::atomic<bool> never{false};
    std::atomic<bool> opened{false};
    addSoonPage(server, "/goods/30.html", opened);
    addSoonPage(server, R"(/goods/[0-9]+\.html)", never);
    QVERIFY(server.start());
    RunTable rows(RunKind::Enumerated);
    auto driver = std::make_shared<FakeApplyDriver>();
    for (int row = 0; row < kRows; ++row) {
        const QString link = server.url(QStringLiteral("/goods/%1.html").arg(row));
        rows.addRow(QStringLiteral("p%1").arg(row), link, QStringLiteral("即将上线"));
        driver->setAnswer(link, FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    }
    RushApplyRun run(
        rows.table(), RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    QStringList afterOpening;
    bool done = false;
    driver->setOnVisit([&](const QString &, int) {
        if (done)
            return;
        done = true;
        for (int row = 0; row < kRows; ++row)
            QVERIFY(waitForReads(server, QStringLiteral("/goods/%1.html").arg(row), 1));
        const int firstRound = server.count(QStringLiteral("GET"));
        opened = true;
        // Every row is due again; row 30 is read in its turn and opens.
        Clock::advanceMonotonicMs(kInterval);
        // Small steps from here on: each read is over long before the next
        // begins, so none is under way when the opening is seen.
        const auto stepUntil = [&](const std::function<bool()> &done) {
            QElapsedTimer limit;
            limit.start();
            while (!done() && limit.elapsed() < 10000) {
                Clock::advanceMonotonicMs(25);
                QTest::qWait(5);
            }
        };
        stepUntil([&] { return server.count(QStringLiteral("GET /goods/30.html")) >= 2; });
        const int atOpening = server.count(QStringLiteral("GET"));
        QVERIFY(atOpening > firstRound);
        stepUntil([&] { return server.count(QStringLiteral("GET")) >= atOpening + 20; });
        QStringList reads;
        for (const QString &line : server.requests()) {
            if (line.startsWith(QStringLiteral("GET ")))
                reads << line.mid(4);
        }
        afterOpening = reads.mid(reads.lastIndexOf(QStringLiteral("/goods/30.html")) + 1, 20);
        run.pause();
    });
    RunSettings settings = watching(true);
    settings.watchMs = kInterval;
    // Reads far apart, so that none is under way as the opening is seen.
    settings.watchRate = 4;
    run.run(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);

    QStringList nearby;
    for (int row = kOpening - 10; row <= kOpening + 10; ++row) {
        if (row != kOpening)
            nearby << QStringLiteral("/goods/%1.html").arg(row);
    }
    afterOpening.sort();
    nearby.sort();
    QCOMPARE(afterOpening, nearby);
}

VANTREL_TEST_MAIN(TestRushWatch)
#include "tst_rushwatch.moc"
