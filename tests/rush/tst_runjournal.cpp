// What a run leaves in the history for the morning, over stand-in drivers on
// the moved clock: a session mended or lost, an outage of a few passes, the
// site holding reads back, the program closing; and a history that cannot be
// written, which the run outlives.

#include "core/clock.h"
#include "core/readbudget.h"
#include "core/runhistory.h"
#include "rush/rushapplyrun.h"
#include "rush/sessionkeeper.h"

#include "support/fakeapplydriver.h"
#include "support/memoryrows.h"
#include "support/runfixtures.h"
#include "support/testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

using namespace runfixtures;

using Outcome = ApplyDriver::Outcome;
using SignInOutcome = SessionKeeper::SignInOutcome;
using runhistory::Kind;

// The events in the order written, each as "kind:detail:count", spans with
// their length in seconds ("…:14s"; "…:open" while open). (By time, a span
// begun as its pass began sorts before the failures the pass then saw; the
// clock moves with real time too, so that order is not fixed.)
QStringList eventsOf(const RunHistory &history)
{
    runhistory::Filter all;
    all.limit = 0;
    QList<runhistory::Event> events = history.events(all);
    std::sort(events.begin(), events.end(),
        [](const runhistory::Event &a, const runhistory::Event &b) { return a.id < b.id; });
    QStringList listed;
    for (const runhistory::Event &event : std::as_const(events)) {
        QString text = runhistory::kindName(event.kind) + QLatin1Char(':') + event.detail + QLatin1Char(':')
            + QString::number(event.count);
        if (runhistory::isSpan(event.kind)) {
            text += event.endTime.isValid()
                ? QStringLiteral(":%1s").arg(qRound(event.time.msecsTo(event.endTime) / 1000.0))
                : QStringLiteral(":open");
        }
        listed << text;
    }
    return listed;
}

QStringList texts(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *text : utf8)
        list << QString::fromUtf8(text);
    return list;
}

enum class Night { SessionMended, SessionLost, SignInGivesNoSession, Outage, Throttled };

} // namespace

Q_DECLARE_METATYPE(Night)

class TestRunJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void whatTheNightLeaves_data();
    void whatTheNightLeaves();
    void closingTheProgramEndsTheRunInTheHistory();
    void anUnwritableHistoryIsToldAndTheRunGoesOn();

private:
    QTemporaryDir m_dir;
};

void TestRunJournal::init()
{
    failOnUnexpectedWarnings();
    // Wall time follows the moved clock, so spans have their lengths.
    const QDateTime start(QDate(2026, 12, 18), QTime(1, 0));
    const qint64 base = Clock::monotonicMs();
    Clock::setNowFunction([start, base] { return start.addMSecs(Clock::monotonicMs() - base); });
    SiteReadBudget::forgetAll();
}

void TestRunJournal::cleanup()
{
    Clock::setNowFunction({});
    SiteReadBudget::forgetAll();
}

void TestRunJournal::whatTheNightLeaves_data()
{
    QTest::addColumn<Night>("night");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("totals");
    // clang-format off
    QTest::newRow("session mended") << Night::SessionMended
        << texts({"运行开始::1", "登录失效::1", "重新登录:自动:1", "点击:点击前: 我要抢购\n点击后: 抢购中…:2", "运行停止:暂停:1"})
        << "本次运行 0秒 · 抢购成功 0 · 点击 2 · 重新登录 1 · 网站无法访问 0秒";
    QTest::newRow("session lost") << Night::SessionLost
        << texts({"运行开始::1", "登录失效::1", "运行停止:登录已失效:1"})
        << "本次运行 0秒 · 抢购成功 0 · 点击 0 · 重新登录 0 · 网站无法访问 0秒";
    // The site takes each sign-in, and the product page is the sign-in page
    // again after it: three failed sign-ins, none signed in again.
    QTest::newRow("sign-in gives no session") << Night::SignInGivesNoSession
        << texts({"运行开始::1", "登录失效::1", "自动登录失败:登录后仍未登录:1", "自动登录失败:登录后仍未登录:1",
               "自动登录失败:登录后仍未登录:1", "运行停止:自动登录失败:1"})
        << "本次运行 0秒 · 抢购成功 0 · 点击 0 · 重新登录 0 · 网站无法访问 0秒";
    // Down for three passes, with 2, 4 and 8 s between them.
    QTest::newRow("outage") << Night::Outage
        << texts({"运行开始::1", "打开失败:连接被拒绝:3", "网站无法访问::1:14s", "点击:点击前: 我要抢购\n点击后: 抢购成功:1",
               "抢购成功:点击前: 我要抢购\n点击后: 抢购成功:1", "运行停止:暂停:1"})
        << "本次运行 14秒 · 抢购成功 1 · 点击 1 · 重新登录 0 · 网站无法访问 14秒";
    // The first product waits out the hold, 30 s; its page ends the span.
    QTest::newRow("reads held") << Night::Throttled
        << texts({"运行开始::1", "网站限流:429/503:1:30s", "运行停止:暂停:1"})
        << "本次运行 1分32秒 · 抢购成功 0 · 点击 0 · 重新登录 0 · 网站无法访问 0秒";
    // clang-format on
}

void TestRunJournal::whatTheNightLeaves()
{
    QFETCH(Night, night);
    QFETCH(QStringList, events);
    QFETCH(QString, totals);

    RunHistory history(m_dir.filePath(QStringLiteral("%1.db").arg(QString::fromUtf8(QTest::currentDataTag()))));
    SessionKeeper keeper;
    keeper.setMinGapMs(0);
    recordSessionEvents(keeper, history);
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    auto driver = std::make_shared<FakeApplyDriver>();
    const FakeApplyDriver::Answer signedOut{Outcome::SignedOut, {}, {}, {}};
    const FakeApplyDriver::Answer held
        = FakeApplyDriver::clicked(QStringLiteral("我要抢购"), QStringLiteral("抢购中…"));
    const FakeApplyDriver::Answer down = FakeApplyDriver::notLoaded(QStringLiteral("连接被拒绝"));
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    run.setHistory(&history);
    switch (night) {
    case Night::SessionMended:
        keeper.setSignIn(playedSignIn(&keeper, [] { return SignInOutcome::SignedIn; }));
        driver->setAnswers(link(QStringLiteral("a")), {signedOut, held});
        pauseAtPass(run, 3);
        break;
    case Night::SessionLost:
        keeper.setSignIn(playedSignIn(&keeper, [] { return SignInOutcome::NoStoredPassword; }));
        driver->setAnswer(link(QStringLiteral("a")), signedOut);
        break;
    case Night::SignInGivesNoSession:
        keeper.setSignIn(playedSignIn(&keeper, [] { return SignInOutcome::SignedIn; }));
        driver->setAnswer(link(QStringLiteral("a")), signedOut);
        break;
    case Night::Outage:
        driver->setAnswers(link(QStringLiteral("a")),
            {down, down, down, FakeApplyDriver::clicked(QStringLiteral("我要抢购"), QStringLiteral("抢购成功"))});
        pauseAtPass(run, 5);
        break;
    case Night::Throttled:
        driver->setAnswer(link(QStringLiteral("a")), {Outcome::NoButton, {}, {}, {}});
        // Held for 30 s from the start: the run loads nothing from the site
        // until then; each pass ends 31 s after it began. (Noted as the run
        // starts, not before: a busy machine would take the moment between
        // off the run's length.)
        QObject::connect(&run, &RushApplyRun::started, &run,
            [] { SiteReadBudget::forAddress(link(QStringLiteral("a"))).noteAnswer(429, "30", Clock::monotonicMs()); });
        QObject::connect(&run, &RushApplyRun::passEnded, &run, [] { Clock::advanceMonotonicMs(31000); });
        pauseAtPass(run, 3);
        break;
    }
    QString totalsAtStop;
    QObject::connect(&run, &RushApplyRun::stopped, &run, [&] { totalsAtStop = run.totalsText(); });
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(eventsOf(history), events);
    QCOMPARE(totalsAtStop, totals);
    // Every event of the run carries the tab; the session's belong to both.
    runhistory::Filter all;
    for (const runhistory::Event &event : history.events(all)) {
        const bool sessions
            = event.kind == Kind::SessionEnded || event.kind == Kind::SignedInAgain || event.kind == Kind::SignInFailed;
        QCOMPARE(event.tab, sessions ? QString() : QStringLiteral("自定义抢购"));
    }
}

void TestRunJournal::closingTheProgramEndsTheRunInTheHistory()
{
    RunHistory history(m_dir.filePath(QStringLiteral("closing.db")));
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setLatencyMs(1000);
    {
        RushApplyRun run(
            &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
        run.setHistory(&history);
        run.run(withoutWatch());
        QVERIFY(driveUntil([&] { return driver->busy(); }));
    }
    QCOMPARE(eventsOf(history), (QStringList{QStringLiteral("运行开始::1"), QStringLiteral("运行停止:程序关闭:1")}));
}

void TestRunJournal::anUnwritableHistoryIsToldAndTheRunGoesOn()
{
    // A folder in place of the file: nothing can be written there.
    const QString path = m_dir.filePath(QStringLiteral("blocked.db"));
    QVERIFY(QDir().mkpath(path));
    RunHistory history(path);
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setHistory(&history);
    QStringList lines;
    QObject::connect(
        &run, &RushApplyRun::passEnded, &run, [&lines](const PassSummary &, const QString &line) { lines << line; });
    pauseAtPass(run, 4);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QVERIFY(history.hasFailed());
    QCOMPARE(driver->visits(link(QStringLiteral("a"))), 3);
    QCOMPARE(lines.size(), 3);
    for (const QString &line : std::as_const(lines))
        QVERIFY2(line.endsWith(QStringLiteral(" · 运行记录无法保存")), qPrintable(line));
    QVERIFY(run.totalsText().isEmpty());
}

VANTREL_GUILESS_TEST_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
