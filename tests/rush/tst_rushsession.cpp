// What a run does when the session ends, when the site cannot be reached,
// and what it reports after each pass: over stand-in drivers and a keeper
// whose sign-in the test plays. No browser, no site.

#include "core/appliedrecord.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/runhistory.h"
#include "rush/applyturns.h"
#include "rush/rushapplyrun.h"

#include "support/fakeapplydriver.h"
#include "support/logcapture.h"
#include "support/memoryrows.h"
#include "support/runevents.h"
#include "support/runfixtures.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Both serve as columns of test data: RunKind in sessionEndsMidRun_data, PassSummary in
// summaryLineText_data.
Q_DECLARE_METATYPE(RunKind)
Q_DECLARE_METATYPE(PassSummary)

namespace {

using namespace runfixtures;

using Outcome = ApplyDriver::Outcome;
using SignInOutcome = SessionKeeper::SignInOutcome;

// The answer of a visit that ended on the sign-in page. It has no caption, as no product button
// was read.
FakeApplyDriver::Answer signedOut()
{
    return {Outcome::SignedOut, QString()};
}

// What a run reported beside its products: the prompts it asked for and the
// summaries of its passes.
// The keeper's word on its sign-ins, as "signed in", "failed" or
// "failed: <detail>", in the order given.
void followSignIns(SessionKeeper &keeper, QStringList *ended)
{
    QObject::connect(
        &keeper, &SessionKeeper::signInEnded, &keeper, [ended](SignInOutcome outcome, const QString &detail) {
            QString text = outcome == SignInOutcome::SignedIn ? QStringLiteral("signed in")
                : outcome == SignInOutcome::Failed            ? QStringLiteral("failed")
                                                              : QStringLiteral("other");
            if (!detail.isEmpty())
                text += QStringLiteral(": ") + detail;
            *ended << text;
        });
}

// What a run reported beside its products: the prompts it asked for and the
// summaries of its passes.
struct Reports
{
    // Build it before the run starts, or the first signals are missed. The handlers hold this
    // object's address but are tied to the run, so it must live as long as the run can emit, and a
    // copy would stay empty.
    explicit Reports(RushApplyRun &run)
    {
        // The flag tells the two prompts apart: a sign-in that was tried and failed, and no means
        // to sign in at all.
        QObject::connect(&run, &RushApplyRun::sessionStopped, &run, [this](bool failed) {
            stops << (failed ? QStringLiteral("sign-in failed") : QStringLiteral("no password"));
        });
        QObject::connect(&run, &RushApplyRun::passEnded, &run, [this](const PassSummary &summary, const QString &line) {
            summaries << summary;
            lines << line;
        });
    }
    QStringList stops;
    // Filled together with lines, so the same index means the same pass in both.
    QList<PassSummary> summaries;
    QStringList lines;
};

} // namespace

class TestRushSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sessionEndsMidRun_data();
    void sessionEndsMidRun();
    void rowUntickedDuringTheSignInIsLeft();
    void threeFailedSignInsStopTheRun();
    void signInsThatGiveNoSessionStopTheRun();
    void aSignedInPageConfirmsTheSignIn();
    void pauseDuringAnAutomaticSignIn();
    void signInsAreAMinuteApart();
    void aSessionEndedWhileBothRunIsMendedOnce();
    void summaryAfterEachPass();
    void summaryLineText_data();
    void summaryLineText();
    void summarySaysWhileTheSiteThrottles();
    void siteDownWaitsLongerEachPassUntilAPageOpens();
    void pauseEndsTheSiteDownWait();
    void appliedProductsAreRecorded();
    void unwritableRecordIsToldOnceAndTheRunGoesOn();
    void recordsWaitOverAPauseUntilThereIsRoom();
};

void TestRushSession::init()
{
    failOnUnexpectedWarnings();
}

// Both kinds of run are crossed with and without a password. What is expected depends on the
// password alone; the kind must make no difference.
void TestRushSession::sessionEndsMidRun_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<bool>("passwordStored");
    QTest::newRow("collected products, no password") << RunKind::Enumerated << false;
    QTest::newRow("collected products, password stored") << RunKind::Enumerated << true;
    QTest::newRow("own links, no password") << RunKind::Custom << false;
    QTest::newRow("own links, password stored") << RunKind::Custom << true;
}

// The session ends at the second product. With a password the run repairs that and goes on;
// without one it stops there.
void TestRushSession::sessionEndsMidRun()
{
    QFETCH(RunKind, kind);
    QFETCH(bool, passwordStored);

    MemoryRows rows;
    const QString first = link(QStringLiteral("first"));
    const QString second = link(QStringLiteral("second"));
    rows.addRow(QStringLiteral("first"), first);
    rows.addRow(QStringLiteral("second"), second);
    auto driver = std::make_shared<FakeApplyDriver>();
    // The session ends as the second product is visited; once signed in
    // again, its page opens as usual.
    driver->setAnswers(second, {signedOut(), FakeApplyDriver::clicked(QStringLiteral("抢购成功"))});
    QString statusDuringSignIn;
    SessionKeeper keeper;
    int signIns = 0;
    // A keeper that was given no sign-in function has no way to sign in. That is how a missing
    // password is played here.
    if (passwordStored) {
        keeper.setSignIn(playedSignIn(&keeper, [&]() {
            ++signIns;
            // Read during the sign-in, because the repeated visit afterwards overwrites the cell.
            statusDuringSignIn = rows.status(1);
            return SignInOutcome::SignedIn;
        }));
    }
    // Counts one loss in both cases, whether or not a sign-in follows.
    QSignalSpy lost(&keeper, &SessionKeeper::sessionLost);
    RushApplyRun run(
        &rows, kind, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    // With a password the run goes on: its second pass is paused.
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        // Pass 2 is announced before the pause takes hold, so it appears among the events but
        // makes no visit. The list of visits is therefore that of pass 1.
        if (roundNo == 2)
            run.pause();
    });
    const RunEvents events(run);
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(lost.count(), 1);
    QVERIFY(!run.isRunning());
    if (passwordStored) {
        QCOMPARE(signIns, 1);
        // The row shows why the run is held up while the sign-in is under way, with the number of
        // the current pass.
        QCOMPARE(statusDuringSignIn, QStringLiteral("未登录(第1次)"));
        // The product it was on, once more, then the next pass.
        QCOMPARE(driver->visited(), (QStringList{first, second, second}));
        QCOMPARE(rows.state(1), QStringLiteral("已抢购"));
        QCOMPARE(reports.stops, QStringList());
        QCOMPARE(
            events.only(QStringLiteral("pass")), (QStringList{QStringLiteral("pass 1"), QStringLiteral("pass 2")}));
        // A successful sign-in also clears the keeper's lost mark.
        QVERIFY(!keeper.isLost());
    } else {
        // The product is not repeated, since nothing has renewed the session.
        QCOMPARE(driver->visited(), (QStringList{first, second}));
        const StatusCell &status = rows.statusCell(1);
        QCOMPARE(status.text, QStringLiteral("未登录(第1次)"));
        QCOMPARE(status.color, QColor(255, 0, 0));
        QVERIFY(status.bold);
        // The sign-in page says nothing about the product, so its state is left as it was.
        QCOMPARE(rows.state(1), QStringLiteral("我要抢购"));
        // Stopped as on a pause, and then the prompt: never during the run.
        QCOMPARE(events.events().last(), QStringLiteral("stopped"));
        QCOMPARE(reports.stops, QStringList{QStringLiteral("no password")});
        // The session stays marked as lost after the run has stopped.
        QVERIFY(keeper.isLost());
    }
}

void TestRushSession::rowUntickedDuringTheSignInIsLeft()
{
    // The sign-in waits with events flowing; the user unticks the row the
    // run was on. Signed in again, the run does not apply to it.
    MemoryRows rows;
    const QString first = link(QStringLiteral("first"));
    const QString second = link(QStringLiteral("second"));
    rows.addRow(QStringLiteral("first"), first);
    rows.addRow(QStringLiteral("second"), second);
    auto driver = std::make_shared<FakeApplyDriver>();
    // The second answer would be a click. It is there to show up in the visits if the run took the
    // row up again.
    driver->setAnswers(first, {signedOut(), FakeApplyDriver::clicked(QStringLiteral("我要抢购"))});
    SessionKeeper keeper;
    keeper.setSignIn(playedSignIn(&keeper, [&]() {
        // This happens after the visit that found the session ended and before the point where it
        // would be repeated, the only moment in which the tick matters here.
        rows.setChecked(0, false);
        return SignInOutcome::SignedIn;
    }));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 2)
            run.pause();
    });
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // After the sign-in the run looks at the tick again before repeating the product. It passes
    // over the first and goes on to the second.
    QCOMPARE(driver->visited(), (QStringList{first, second}));
    // With no further visit, the row keeps what the last one found.
    QCOMPARE(rows.status(0), QStringLiteral("未登录(第1次)"));
}

// Failed sign-ins are repeated only up to the keeper's limit. After that the run stops and asks
// the user.
void TestRushSession::threeFailedSignInsStopTheRun()
{
    MemoryRows rows;
    const QString only = link(QStringLiteral("only"));
    rows.addRow(QStringLiteral("only"), only);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(only, signedOut());
    SessionKeeper keeper;
    // Without this the attempts would be kept apart by the keeper's minimum gap, and the test
    // would have to move the clock between them.
    keeper.setMinGapMs(0);
    int signIns = 0;
    keeper.setSignIn(playedSignIn(&keeper, [&]() {
        ++signIns;
        return SignInOutcome::Failed;
    }));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(signIns, SessionKeeper::kMaxFailuresInRow);
    // What is repeated is the sign-in, not the page: the product was opened once for all the
    // failures.
    QCOMPARE(driver->visits(only), 1);
    // One prompt for the whole series, not one per failure.
    QCOMPARE(reports.stops, QStringList{QStringLiteral("sign-in failed")});

    // Starting again is the user's word to try again: three more, no more.
    QVERIFY(runUntilStopped(run, withoutWatch()));
    // The count of failures begins again with the new start. If it carried over, the second run
    // would stop without its full number of attempts.
    QCOMPARE(signIns, 2 * SessionKeeper::kMaxFailuresInRow);
}

void TestRushSession::signInsThatGiveNoSessionStopTheRun()
{
    // The site takes every sign-in, yet the product page is the sign-in page
    // again after each (a picture check, a second step): each counts as a
    // failed sign-in, still a minute apart, and the third stops the run.
    MemoryRows rows;
    const QString only = link(QStringLiteral("only"));
    rows.addRow(QStringLiteral("only"), only);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(only, signedOut());
    SessionKeeper keeper;
    QList<qint64> signInTimes;
    keeper.setSignIn(playedSignIn(&keeper, [&] {
        signInTimes << Clock::monotonicMs();
        return SignInOutcome::SignedIn;
    }));
    QStringList ended;
    followSignIns(keeper, &ended);
    QSignalSpy lost(&keeper, &SessionKeeper::sessionLost);
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(signInTimes.size(), SessionKeeper::kMaxFailuresInRow);
    for (int n = 1; n < signInTimes.size(); ++n)
        QVERIFY(signInTimes.at(n) - signInTimes.at(n - 1) >= SessionKeeper::kMinGapMs);
    QCOMPARE(driver->visits(only), 1 + SessionKeeper::kMaxFailuresInRow);
    QCOMPARE(ended, QStringList(SessionKeeper::kMaxFailuresInRow, QStringLiteral("failed: 登录后仍未登录")));
    // One ended session, never mended.
    QCOMPARE(lost.count(), 1);
    QVERIFY(keeper.isLost());
    QCOMPARE(reports.stops, QStringList{QStringLiteral("sign-in failed")});
    QCOMPARE(rows.status(0), QStringLiteral("未登录(第1次)"));
}

void TestRushSession::aSignedInPageConfirmsTheSignIn()
{
    // Twice the session ends and takes three sign-ins to mend, the first two
    // giving no session. A sign-in counts as signed in again only once a
    // product page loaded after it, and that ends the failures in a row: the
    // second time starts from none, so the run goes on.
    MemoryRows rows;
    const QString only = link(QStringLiteral("only"));
    rows.addRow(QStringLiteral("only"), only);
    auto driver = std::make_shared<FakeApplyDriver>();
    const FakeApplyDriver::Answer open = FakeApplyDriver::clicked(QStringLiteral("我要抢购"));
    const FakeApplyDriver::Answer out = signedOut();
    driver->setAnswers(only, {out, out, out, open, out, out, out, open});
    SessionKeeper keeper;
    keeper.setMinGapMs(0);
    int signIns = 0;
    keeper.setSignIn(playedSignIn(&keeper, [&] {
        ++signIns;
        return SignInOutcome::SignedIn;
    }));
    QStringList events;
    followSignIns(keeper, &events);
    driver->setOnVisit([&events](const QString &, int visit) { events << QStringLiteral("visit %1").arg(visit); });
    QSignalSpy lost(&keeper, &SessionKeeper::sessionLost);
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    pauseAtPass(run, 3);
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(signIns, 6);
    QCOMPARE(lost.count(), 2);
    const QString noSession = QStringLiteral("failed: 登录后仍未登录");
    QCOMPARE(events,
        (QStringList{QStringLiteral("visit 1"), QStringLiteral("visit 2"), noSession, QStringLiteral("visit 3"),
            noSession, QStringLiteral("visit 4"), QStringLiteral("signed in"), QStringLiteral("visit 5"),
            QStringLiteral("visit 6"), noSession, QStringLiteral("visit 7"), noSession, QStringLiteral("visit 8"),
            QStringLiteral("signed in")}));
    QCOMPARE(reports.stops, QStringList());
    QVERIFY(!keeper.isLost());
    QVERIFY(!keeper.isUnconfirmed());
}

// A pause must reach through the run to the sign-in that the keeper has under way, and end both.
void TestRushSession::pauseDuringAnAutomaticSignIn()
{
    MemoryRows rows;
    const QString only = link(QStringLiteral("only"));
    rows.addRow(QStringLiteral("only"), only);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(only, signedOut());
    SessionKeeper keeper;
    // A sign-in that never ends by itself; the user pauses during it.
    SessionKeeper::SignInDone pending;
    bool cancelled = false;
    // The first function starts the sign-in and only stores the callback, so the keeper stays
    // busy. The second is the keeper's way to cancel it.
    keeper.setSignIn([&](SessionKeeper::SignInDone done) { pending = std::move(done); },
        [&] {
            cancelled = true;
            // The exchange empties pending before the callback runs, so one sign-in reports its
            // end once, even if the call leads back here.
            std::exchange(pending, nullptr)(SignInOutcome::Stopped);
        });
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    const Reports reports(run);
    // Started without waiting for its end, since this run would not stop by itself.
    run.run(withoutWatch());
    QVERIFY(driveUntil([&] { return keeper.isSigningIn(); }));
    run.pause();

    // Nobody waits for the sign-in any more: it is given up.
    QVERIFY(cancelled);
    QVERIFY(!keeper.isSigningIn());
    QVERIFY(!run.isRunning());
    QCOMPARE(driver->visits(only), 1);
    // A pause is no reason for a prompt.
    QCOMPARE(reports.stops, QStringList());
    QCOMPARE(rows.status(0), QStringLiteral("未登录(第1次)"));
}

// Tests the keeper alone, without a run. Callers hand over a callback and get their verdict
// through it, some time after sessionEnded has returned.
void TestRushSession::signInsAreAMinuteApart()
{
    SessionKeeper keeper;
    int signIns = 0;
    keeper.setSignIn(playedSignIn(&keeper, [&] {
        ++signIns;
        return SignInOutcome::SignedIn;
    }));
    QList<SessionKeeper::Verdict> verdicts;
    const auto heard = [&verdicts](SessionKeeper::Verdict verdict) { verdicts << verdict; };
    // Two runs find it ended at once: one sign-in for both.
    keeper.sessionEnded(heard);
    keeper.sessionEnded(heard);
    QVERIFY(driveUntil([&] { return verdicts.size() == 2; }));
    QCOMPARE(verdicts, (QList<SessionKeeper::Verdict>{SessionKeeper::Verdict::Resume, SessionKeeper::Verdict::Resume}));
    QCOMPARE(signIns, 1);
    // Ended again at once: the next sign-in waits for the minute, on the
    // clock, with nothing waiting on the stack meanwhile.
    keeper.sessionEnded(heard);
    // One second short of the gap: no sign-in has started and the third caller has no verdict yet.
    moveClock(SessionKeeper::kMinGapMs - 1000);
    QCOMPARE(signIns, 1);
    QCOMPARE(verdicts.size(), 2);
    // The last second completes the gap, and the waiting sign-in starts without another call to
    // the keeper.
    moveClock(1000);
    QVERIFY(driveUntil([&] { return verdicts.size() == 3; }));
    QCOMPARE(signIns, 2);
    QCOMPARE(verdicts.last(), SessionKeeper::Verdict::Resume);
}

void TestRushSession::aSessionEndedWhileBothRunIsMendedOnce()
{
    // Both tabs run when the session ends. The run that finds it signs in
    // again while the other waits for its turn at the driver; both then go
    // on, and nobody signs in twice.
    MemoryRows custom;
    MemoryRows collected;
    const QString own = link(QStringLiteral("own"));
    const QString listed = link(QStringLiteral("listed"));
    custom.addRow(QStringLiteral("own"), own);
    collected.addRow(QStringLiteral("listed"), listed);
    auto driver = std::make_shared<FakeApplyDriver>();
    // A visit takes time, so the two runs overlap and one really has to wait while the other is at
    // the driver.
    driver->setLatencyMs(100);
    driver->setAnswers(own, {signedOut(), FakeApplyDriver::clicked(QStringLiteral("我要抢购"))});
    driver->setAnswer(listed, FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    SessionKeeper keeper;
    // Declared before the runs, like the keeper, so that both outlive the runs that point to them.
    ApplyTurns turns;
    RushApplyRun customRun(
        &custom, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    RushApplyRun collectedRun(
        &collected, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    // The runs have to share one keeper and one ApplyTurns. With a keeper each, the two would know
    // nothing of each other's sign-in; with separate turns, nothing would keep them from using the
    // driver together.
    for (RushApplyRun *run : {&customRun, &collectedRun}) {
        run->setSessionKeeper(&keeper);
        run->setApplyTurns(&turns);
    }
    // The sign-in takes two seconds.
    int signIns = 0;
    // No cancel function is given, as nothing is paused before the sign-in is through.
    keeper.setSignIn([&](SessionKeeper::SignInDone done) {
        ++signIns;
        // The callback is copied into the timer because this function returns long before it is
        // called. The keeper is the timer's context, so the call is dropped if the keeper goes
        // first.
        ClockTimer::singleShot(2000, &keeper, [done] { done(SignInOutcome::SignedIn); });
    });
    QSignalSpy lost(&keeper, &SessionKeeper::sessionLost);
    customRun.run(withoutWatch());
    collectedRun.run(withoutWatch());
    // Three visits to own mean the one that found the session ended and two after it; with three
    // to listed, both runs have gone on past the sign-in.
    QVERIFY(driveUntil([&] { return driver->visits(own) >= 3 && driver->visits(listed) >= 3; }));

    QCOMPARE(signIns, 1);
    QCOMPARE(lost.count(), 1);
    QVERIFY(customRun.isRunning());
    QVERIFY(collectedRun.isRunning());
    QCOMPARE(custom.state(0), QStringLiteral("我要抢购"));
    QVERIFY(custom.status(0).startsWith(QStringLiteral("正在抢购")));
    QVERIFY(collected.status(0).startsWith(QStringLiteral("正在抢购")));
    // Neither run would end by itself, so both are stopped before the objects they use go out of
    // scope.
    customRun.pause();
    collectedRun.pause();
}

void TestRushSession::summaryAfterEachPass()
{
    MemoryRows rows;
    const QStringList names{QStringLiteral("applied"), QStringLiteral("soon"), QStringLiteral("ended"),
        QStringLiteral("down"), QStringLiteral("out"), QStringLiteral("unticked")};
    // The last argument is the tick. The sixth row is left unticked and must appear in no count:
    // the total is 5, not 6.
    for (const QString &name : names)
        rows.addRow(name, link(name), QStringLiteral("我要抢购"), name != QStringLiteral("unticked"));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(names[0]), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setAnswer(link(names[1]), FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    driver->setAnswer(link(names[2]), FakeApplyDriver::clicked(QStringLiteral("活动结束")));
    driver->setAnswer(link(names[3]), {Outcome::NotLoaded, QString()});
    // Signed out once; signed in again, the page shows no button.
    driver->setAnswers(link(names[4]), {signedOut(), {Outcome::NoButton, QString()}});
    SessionKeeper keeper;
    keeper.setSignIn(playedSignIn(&keeper, []() { return SignInOutcome::SignedIn; }));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 3)
            run.pause();
    });
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(reports.summaries.size(), 2);
    // Both passes must give the same figures, though only the first one had to sign in.
    for (int pass = 0; pass < 2; ++pass) {
        const PassSummary &summary = reports.summaries.at(pass);
        QCOMPARE(summary.roundNo, pass + 1);
        QCOMPARE(summary.applied, 1);
        QCOMPARE(summary.comingSoon, 1);
        QCOMPARE(summary.ended, 1);
        QCOMPARE(summary.notLoaded, 1);
        // The first pass found the session ended and mended it: the product
        // counts under what its page showed then, no button.
        QCOMPARE(summary.signedOut, 0);
        // Takes the products that fit none of the named counts. With it the sum is complete: 1
        // applied, 1 soon, 1 ended, 1 not loaded and 1 other make 5.
        QCOMPARE(summary.other, 1);
        QCOMPARE(countedProducts(summary), 5);
        QCOMPARE(summary.done, 5);
        QCOMPARE(summary.total, 5);
        // One page that failed does not make the site down while others opened.
        QVERIFY(!summary.siteDown);
        QVERIFY(!summary.recordFailed);
        QVERIFY(summary.passMs >= 0);
        // The text sent with the signal is the one summaryLine makes of the same summary, so the
        // wording can be tested on its own below.
        QCOMPARE(reports.lines.at(pass), summaryLine(summary));
    }
}

void TestRushSession::summaryLineText_data()
{
    QTest::addColumn<PassSummary>("summary");
    QTest::addColumn<QString>("line");
    // The values go by position: pass number, the five counts in the order of the line,
    // milliseconds, site down, record failed, and throttled as an optional tenth. A field inserted
    // among them would shift every row here. 7420 ms is shown as 7.4.
    PassSummary usual{12, 5, 3, 2, 0, 0, 7420, false, false};
    QTest::newRow("usual") << usual
                           << "第12次 · 已抢购 5 · 即将上线 3 · 活动结束 2 · 打开失败 0 · 未登录 0 · 上一轮 7.4 秒";
    // The length is rounded and not cut off: 65 ms is shown as 0.1, not 0.0.
    PassSummary down{3, 0, 0, 0, 4, 0, 65, true, false};
    QTest::newRow("site down") << down
                               << "第3次 · 已抢购 0 · 即将上线 0 · 活动结束 0 · 打开失败 4 · 未登录 0 · 上一轮 0.1 秒"
                                  " · 网站无法访问,稍后重试";
    PassSummary unrecorded{1, 1, 0, 0, 0, 2, 1000, false, true};
    QTest::newRow("record not written")
        << unrecorded
        << "第1次 · 已抢购 1 · 即将上线 0 · 活动结束 0 · 打开失败 0 · 未登录 2 · 上一轮 1.0 秒 · 记录无法保存";
    PassSummary throttled{2, 0, 4, 0, 0, 0, 1000, false, false, true};
    QTest::newRow("site throttles reads")
        << throttled
        << "第2次 · 已抢购 0 · 即将上线 4 · 活动结束 0 · 打开失败 0 · 未登录 0 · 上一轮 1.0 秒 · 网站限流,稍后重试";
    // With all three flags set, the notes follow in a fixed order: site down, record not saved,
    // reads throttled.
    PassSummary everything{2, 0, 0, 0, 4, 0, 1000, true, true, true};
    QTest::newRow("down, not written and throttled")
        << everything
        << "第2次 · 已抢购 0 · 即将上线 0 · 活动结束 0 · 打开失败 4 · 未登录 0 · 上一轮 1.0 秒"
           " · 网站无法访问,稍后重试 · 记录无法保存 · 网站限流,稍后重试";
}

void TestRushSession::summarySaysWhileTheSiteThrottles()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("soon"), link(QStringLiteral("soon")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("soon")), FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    // The first pass ends with the reads of another of the site's hosts (its
    // pictures', say) held, the second after the hold has passed. (A hold of
    // the products' own host holds the run's loads too: see tst_sitehold.)
    SiteReadBudget::forgetAll();
    SiteReadBudget::forAddress(QStringLiteral("http://127.0.0.2:9/images/a.png"))
        .noteAnswer(429, "30", Clock::monotonicMs());
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 3)
            run.pause();
    });
    QObject::connect(&run, &RushApplyRun::passEnded, &run, [] { Clock::advanceMonotonicMs(31000); });
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));
    SiteReadBudget::forgetAll();

    QCOMPARE(reports.summaries.size(), 2);
    QVERIFY(reports.summaries.at(0).throttled);
    QVERIFY(reports.lines.at(0).endsWith(QStringLiteral(" · 网站限流,稍后重试")));
    QVERIFY(!reports.summaries.at(1).throttled);
}

// Needs no run: the line depends on the summary alone.
void TestRushSession::summaryLineText()
{
    QFETCH(PassSummary, summary);
    QFETCH(QString, line);
    QCOMPARE(summaryLine(summary), line);
}

// While no page opens, the run waits longer after each pass; the first page that opens ends this.
void TestRushSession::siteDownWaitsLongerEachPassUntilAPageOpens()
{
    MemoryRows rows;
    const QString first = link(QStringLiteral("first"));
    const QString second = link(QStringLiteral("second"));
    rows.addRow(QStringLiteral("first"), first);
    rows.addRow(QStringLiteral("second"), second);
    auto driver = std::make_shared<FakeApplyDriver>();
    const FakeApplyDriver::Answer down{Outcome::NotLoaded, QString()};
    const FakeApplyDriver::Answer open = FakeApplyDriver::clicked(QStringLiteral("我要抢购"));
    // Seven passes with the site down, then the first page opens again.
    driver->setAnswers(first, {down, down, down, down, down, down, down, open});
    // A single answer is repeated for good, so the second page is still down in pass 8, when the
    // first one opens.
    driver->setAnswers(second, {down});
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    QList<int> waits;
    QObject::connect(&run, &RushApplyRun::passEnded, &run, [&](const PassSummary &, const QString &) {
        // The wait is already set when the pass is reported, so this reads the one that is about
        // to begin.
        waits << run.siteDownWaitMs();
        if (waits.size() == 8)
            run.pause();
    });
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // The wait starts at 2 s and doubles to 32 s. The sixth would be 64 s and is held at 60 s, as
    // is the seventh. Pass 8 opened a page, so the wait falls back to 0.
    QCOMPARE(waits, (QList<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 0}));
    QVERIFY(reports.lines.first().endsWith(QStringLiteral(" · 网站无法访问,稍后重试")));
    QVERIFY(reports.summaries.at(6).siteDown);
    // One page that opens is enough, though the other failed in this pass as well.
    QVERIFY(!reports.summaries.at(7).siteDown);
}

void TestRushSession::pauseEndsTheSiteDownWait()
{
    MemoryRows rows;
    const QString only = link(QStringLiteral("only"));
    rows.addRow(QStringLiteral("only"), only);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(only, {Outcome::NotLoaded, QString()});
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    const Reports reports(run);
    run.run(withoutWatch());
    // Within the 2 s after the failed pass, the pause ends the wait.
    moveClock(1000);
    QVERIFY(run.isRunning());
    run.pause();
    QVERIFY(!run.isRunning());
    // Goes well past the end of the wait. A timer left behind by the pause would start a second
    // pass here and raise the visits to 2.
    moveClock(5000);

    QCOMPARE(driver->visits(only), 1);
    QCOMPARE(reports.summaries.size(), 1);
}

void TestRushSession::appliedProductsAreRecorded()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder sub does not exist yet; writing the record has to create it.
    const QString path = folder.filePath(QStringLiteral("sub/applied.csv"));
    MemoryRows rows;
    // Names a spreadsheet would split: quotes, commas, a line break.
    const QStringList names{QStringLiteral("试用\"大\"礼包, 第2件"), QStringLiteral("两行\r\n名字")};
    rows.addRow(names[0], link(QStringLiteral("a")));
    rows.addRow(names[1], link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    // This click is recorded too, although its caption is not the one for a success.
    driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::clicked(QStringLiteral("抢购中(2)")));
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setAppliedRecordPath(path);
    // Two passes: each product is recorded once, at its first apply.
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 3)
            run.pause();
    });
    const QDateTime at(QDate(2026, 12, 17), QTime(3, 4, 5));
    // Fixed for the run only and released right after it, since this class has no cleanup to do
    // so.
    Clock::setNowFunction([at] { return at; });
    QVERIFY(runUntilStopped(run, withoutWatch()));
    Clock::setNowFunction({});

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The whole file is compared, so a second header or a line from pass 2 would show. Quotes
    // inside the name are doubled, its line break stays within the quotes, and the last field is
    // empty because no caption was read after the click.
    const QString expected = QStringLiteral("时间,标签页,商品名称,商品链接,按钮文字,点击后按钮文字\r\n")
        + QStringLiteral(
            "\"2026-12-17 03:04:05\",\"自定义抢购\",\"试用\"\"大\"\"礼包, 第2件\",\"%1\",\"抢购成功\",\"\"\r\n")
              .arg(link(QStringLiteral("a")))
        + QStringLiteral("\"2026-12-17 03:04:05\",\"自定义抢购\",\"两行\r\n名字\",\"%1\",\"抢购中(2)\",\"\"\r\n")
              .arg(link(QStringLiteral("b")));
    // Skips the three bytes of the byte-order mark checked above.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), expected);
}

void TestRushSession::unwritableRecordIsToldOnceAndTheRunGoesOn()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A file where the folder should be: no one, root included, writes there.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    // The file has to exist before the run, because the record creates missing folders and would
    // otherwise make one of this name.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setAppliedRecordPath(folder.filePath(QStringLiteral("blocker/applied.csv")));
    // Two passes, so the second can show whether the note stays and whether the warning is
    // repeated.
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 3)
            run.pause();
    });
    const RunEvents events(run);
    const Reports reports(run);
    // Set up before the start, so that the first failed write is caught.
    const LogCapture log;
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // The announcement of a win does not depend on its record: both products are reported though
    // neither could be written.
    QCOMPARE(events.only(QStringLiteral("applied")),
        (QStringList{QStringLiteral("applied a"), QStringLiteral("applied b")}));
    QCOMPARE(reports.summaries.size(), 2);
    // The note is still there in pass 2, so a user who missed the first line can see it.
    QVERIFY(reports.lines.at(1).endsWith(QStringLiteral(" · 记录无法保存")));
    // Two products could not be recorded, yet the log has one entry for the whole run.
    QCOMPARE(LogCapture::lines().filter(QStringLiteral("applied_record_failed")).size(), 1);
}

void TestRushSession::recordsWaitOverAPauseUntilThereIsRoom()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A file where the record's folder should be, until the test removes it.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    QFile blocking(blocker);
    QVERIFY(blocking.open(QIODevice::WriteOnly));
    blocking.close();
    const QString path = blocker + QStringLiteral("/applied.csv");
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::clicked(QStringLiteral("抢购中(2)")));
    RunHistory history(folder.filePath(QStringLiteral("history.db")));
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setAppliedRecordPath(path);
    run.setHistory(&history);
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&](int roundNo) {
        if (roundNo == 2)
            run.pause();
    });
    const Reports reports(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QVERIFY(reports.summaries.last().recordFailed);
    QVERIFY(!QFile::exists(path));

    // Room again; the records kept over the pause go in as the next run's
    // first pass ends, though that pass records nothing of its own.
    QVERIFY(QFile::remove(blocker));
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::Answer{});
    driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::Answer{});
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QCOMPARE(reports.summaries.size(), 2);
    QVERIFY(!reports.summaries.last().recordFailed);
    QVERIFY(!reports.lines.last().contains(QStringLiteral("记录无法保存")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).contains(QStringLiteral("\"a\"")));
    QVERIFY(lines.at(2).contains(QStringLiteral("\"b\"")));

    runhistory::Filter failures;
    failures.kind = runhistory::Kind::RecordFailed;
    QCOMPARE(history.events(failures).size(), 1);
}

VANTREL_GUILESS_TEST_MAIN(TestRushSession)
#include "tst_rushsession.moc"
