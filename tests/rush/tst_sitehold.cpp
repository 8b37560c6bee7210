// A site that tells the signed-in browser to slow down (429, 503), over
// stand-in drivers on the moved clock: no load reaches it until the hold is
// over, the holds double while the answers go on and start over after the
// first page, the row, the line and the history say so, and a pause ends the
// wait at once.

#include "core/clock.h"
#include "core/readbudget.h"
#include "core/runhistory.h"
#include "rush/rushapplyrun.h"

#include "support/fakeapplydriver.h"
#include "support/memoryrows.h"
#include "support/runfixtures.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace runfixtures;

using Answer = FakeApplyDriver::Answer;
using Outcome = ApplyDriver::Outcome;

const Answer kPage{Outcome::NoButton, {}, {}, {}};

// The moved clock runs on with real time too: the waits are told to the
// quarter second, the shortest the run makes.
qint64 quarters(qint64 ms)
{
    return qRound64(double(ms) / 250.0) * 250;
}

// The gaps, in moved milliseconds, between one visit and the next.
QList<qint64> gapsBetween(const QList<qint64> &times)
{
    QList<qint64> gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << quarters(times.at(i) - times.at(i - 1));
    return gaps;
}

} // namespace

Q_DECLARE_METATYPE(QList<FakeApplyDriver::Answer>)

class TestSiteHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void noLoadWhileTheSiteHoldsThem_data();
    void noLoadWhileTheSiteHoldsThem();
    void aHoldIsShownKeptAndEndedByAPause();
    void theWatchHonoursTheBrowsersHold();

private:
    QTemporaryDir m_dir;
};

void TestSiteHold::init()
{
    failOnUnexpectedWarnings();
    // Wall time follows the moved clock, so spans have their lengths.
    const QDateTime start(QDate(2026, 12, 18), QTime(1, 0));
    const qint64 base = Clock::monotonicMs();
    Clock::setNowFunction([start, base] { return start.addMSecs(Clock::monotonicMs() - base); });
    SiteReadBudget::forgetAll();
}

void TestSiteHold::cleanup()
{
    Clock::setNowFunction({});
    SiteReadBudget::forgetAll();
}

void TestSiteHold::noLoadWhileTheSiteHoldsThem_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    // A Retry-After the program's own reads heard before the run; 0: none.
    QTest::addColumn<int>("heardRetryAfter");
    // From the run's start to the first visit, then between visits (the
    // enumerated run pauses 250 ms as each pass begins).
    QTest::addColumn<qint64>("firstVisit");
    QTest::addColumn<QList<qint64>>("gaps");
    const Answer slow = FakeApplyDriver::slowDown(429);
    // clang-format off
    QTest::newRow("429: 5 s, doubling") << QList<Answer>{slow, slow, slow, kPage} << 0
        << qint64(250) << QList<qint64>{5000, 10000, 20000, 250};
    QTest::newRow("503 alike") << QList<Answer>{FakeApplyDriver::slowDown(503), kPage} << 0
        << qint64(250) << QList<qint64>{5000, 250};
    QTest::newRow("a page starts the doubling over") << QList<Answer>{slow, slow, kPage, slow, kPage} << 0
        << qint64(250) << QList<qint64>{5000, 10000, 250, 5000};
    QTest::newRow("the site's own time") << QList<Answer>{kPage} << 30
        << qint64(30000) << QList<qint64>{250};
    // Any other failure is a page that did not open: the pass goes on.
    QTest::newRow("not a hold") << QList<Answer>{FakeApplyDriver::notLoaded(QStringLiteral("HTTP 500")), kPage} << 0
        << qint64(250) << QList<qint64>{2250};
    // clang-format on
}

void TestSiteHold::noLoadWhileTheSiteHoldsThem()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, heardRetryAfter);
    QFETCH(qint64, firstVisit);
    QFETCH(QList<qint64>, gaps);

    const QString a = link(QStringLiteral("a"));
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), a);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswers(a, answers);
    QList<qint64> visitTimes;
    driver->setOnVisit([&visitTimes](const QString &, int) { visitTimes << Clock::monotonicMs(); });
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    // Stops once the visits to check are made.
    driver->pauseDuring(int(gaps.size()) + 1, &run);
    const qint64 start = Clock::monotonicMs();
    if (heardRetryAfter > 0)
        SiteReadBudget::forAddress(a).noteAnswer(429, QByteArray::number(heardRetryAfter), start);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QVERIFY(!visitTimes.isEmpty());
    QCOMPARE(quarters(visitTimes.first() - start), firstVisit);
    QCOMPARE(gapsBetween(visitTimes), gaps);
}

void TestSiteHold::aHoldIsShownKeptAndEndedByAPause()
{
    const QString a = link(QStringLiteral("a"));
    const QString b = link(QStringLiteral("b"));
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), a);
    rows.addRow(QStringLiteral("b"), b);
    auto driver = std::make_shared<FakeApplyDriver>();
    const Answer slow = FakeApplyDriver::slowDown(429);
    driver->setAnswers(a, {slow, slow, kPage});
    driver->setAnswers(b, {kPage, slow});
    RunHistory history(m_dir.filePath(QStringLiteral("held.db")));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setHistory(&history);
    QStringList lines;
    StatusCell heldCell;
    connect(&run, &RushApplyRun::lineChanged, &run, [&](const QString &line) {
        lines << line;
        if (heldCell.text.isEmpty() && line.contains(QStringLiteral("网站限流")))
            heldCell = rows.statusCell(0);
    });
    QList<PassSummary> summaries;
    connect(&run, &RushApplyRun::passEnded, &run, [&](const PassSummary &summary) { summaries << summary; });
    // In pass 2, b is held: the pause comes during that hold.
    connect(&run, &RushApplyRun::lineChanged, &run, [&](const QString &line) {
        if (run.roundNo() == 2 && line.contains(QStringLiteral("网站限流")))
            run.pause();
    });
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(heldCell.text, QStringLiteral("网站限流(第1次)"));
    QVERIFY2(heldCell.toolTip.startsWith(QStringLiteral("HTTP 429 · ")), qPrintable(heldCell.toolTip));
    QCOMPARE(driver->visited(), QStringList({a, a, a, b, a, b}));
    // Held is not down: the first pass counts its pages as they were.
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().notLoaded, 0);
    QVERIFY(!summaries.first().siteDown);
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.contains(QStringLiteral("网站无法访问")), qPrintable(line));
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
        [](const QString &line) { return line.endsWith(QStringLiteral(" · 网站限流,稍后重试")); }));
    QVERIFY2(lines.last().contains(QStringLiteral("已暂停")), qPrintable(lines.last()));
    // Stopped at once: the hold's wait is gone with the run.
    QCOMPARE(ClockTimer::nextDueMs(), qint64(-1));

    // Two holds: 15 s in the first pass (5 + 10), the second open until the stop.
    runhistory::Filter held;
    held.kind = runhistory::Kind::ReadsHeld;
    QList<runhistory::Event> spans = history.events(held);
    std::sort(spans.begin(), spans.end(), [](const auto &x, const auto &y) { return x.id < y.id; });
    QCOMPARE(spans.size(), 2);
    QCOMPARE(spans.at(0).detail, QStringLiteral("HTTP 429"));
    QCOMPARE(quarters(spans.at(0).time.msecsTo(spans.at(0).endTime)), qint64(15000));
    QVERIFY(spans.at(1).endTime.isValid());
}

void TestSiteHold::theWatchHonoursTheBrowsersHold()
{
    // One hold per host: the anonymous reads of the watch wait on the
    // browser's 429 as on their own.
    const QString a = link(QStringLiteral("a"));
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), a);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswers(a, {FakeApplyDriver::slowDown(429), kPage});
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    bool watchHeld = false;
    bool otherHostFree = false;
    connect(&run, &RushApplyRun::lineChanged, &run, [&](const QString &line) {
        if (!line.contains(QStringLiteral("网站限流")) || watchHeld)
            return;
        const qint64 now = Clock::monotonicMs();
        SiteReadBudget &site = SiteReadBudget::forAddress(a);
        // The hold began as the browser's answer came, a moment before this
        // line on a busy machine.
        const qint64 waitMs = site.msUntilNext(SiteReadBudget::Share::Watch, now);
        watchHeld = !site.tryTake(SiteReadBudget::Share::Watch, now) && waitMs > 4000 && waitMs <= 5000;
        otherHostFree = SiteReadBudget::forAddress(QStringLiteral("http://127.0.0.2:9/x"))
                            .tryTake(SiteReadBudget::Share::Watch, now);
    });
    pauseAtPass(run, 2);
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QVERIFY(watchHeld);
    QVERIFY(otherHostFree);
}

VANTREL_GUILESS_TEST_MAIN(TestSiteHold)
#include "tst_sitehold.moc"
