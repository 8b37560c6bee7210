// The rush-apply run over stand-in drivers: what it writes, which rows each
// pass visits, pausing, and the rows that change while it waits. No browser,
// no site: a driver answers each link from a table.

#include "rush/applyturns.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "rush/sessionkeeper.h"

#include "support/fakeapplydriver.h"
#include "support/memoryrows.h"
#include "support/runevents.h"
#include "support/runfixtures.h"
#include "support/testmain.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

// Qt Test stores column values by meta type, so addColumn and QFETCH of these two enums need the
// declarations. The macro has to stand at global scope, outside the namespace below, and before
// the first use.
Q_DECLARE_METATYPE(RunKind)
Q_DECLARE_METATYPE(ApplyDriver::Outcome)

namespace {

using namespace runfixtures;

// The state cell is expected bold exactly where it is expected in this colour; statusCells derives
// the one from the other.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 204);

} // namespace

// The tests share no members: each builds its own rows, drivers and run on the stack. A run keeps
// starting passes until it is paused, even over an empty selection, so a test sets the driver's
// answers and the pause first and then starts the run. Pausing as pass N begins leaves N - 1
// passes of visits to check.
class TestRushEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs the
    // latter once per row.
    void statusCells_data();
    void statusCells();
    void customRunVisitsTheRowsThereWereAtStart_data();
    void customRunVisitsTheRowsThereWereAtStart();
    void customRunLeavesOutRowsWithoutAProduct();
    void customRunVisitsRowsToBeReadAgain_data();
    void customRunVisitsRowsToBeReadAgain();
    void enumeratedPassesFollowTheTicks();
    void keepWaitingIsReadForEachCaption();
    void pauseBetweenProducts_data();
    void pauseBetweenProducts();
    void pauseOnAnEmptySelection_data();
    void pauseOnAnEmptySelection();
    void rowsChangedDuringAWaitAreNotWritten_data();
    void rowsChangedDuringAWaitAreNotWritten();
    void driversAreAskedForEachProduct();
    void aModalBoxDoesNotStopTheRun();
    void twoRunsTakeTurnsAndPauseAlone();
    void pauseAtEveryStep_data();
    void pauseAtEveryStep();
    void pausedAndStartedAgainRunsOnce();
    void runOrRowsGoneMidStep_data();
    void runOrRowsGoneMidStep();
};

// Qt Test calls this before each test function and again for each data row, so the warning rule is
// set anew for every case.
void TestRushEngine::init()
{
    failOnUnexpectedWarnings();
}

// Each row gives one driver answer for the first pass and the two cells it must lead to. A missing
// button, a blank caption and "还有机会" go one way: the keep-waiting option decides whether the
// product counts as still having a chance. The pass number is part of most status texts, hence the
// "第1次" throughout.
void TestRushEngine::statusCells_data()
{
    using Outcome = ApplyDriver::Outcome;
    // The values streamed into a row have to follow the order and the types of these columns. A
    // plain literal lands in a QString column, as Qt Test turns it from UTF-8 into a QString.
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<int>("keepWaiting");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");
    // Stands for the weight too: red is expected bold, blue is not.
    QTest::addColumn<QColor>("stateColour");
    QTest::addColumn<bool>("announced");
    const RunKind e = RunKind::Enumerated;
    const RunKind c = RunKind::Custom;
    const QString pending = QStringLiteral("待申请");
    const QString open = QStringLiteral("我要抢购");
    const QString applying = QStringLiteral("正在抢购(第1次)");
    const QString applied = QStringLiteral("已抢购");
    const QString chance = QStringLiteral("还有机会");
    // clang-format off
    QTest::newRow("open") << e << 0 << Outcome::Clicked << open << applying << open << kRed << false;
    QTest::newRow("applied") << e << 0 << Outcome::Clicked << "抢购成功" << "抢购成功(第1次)" << applied << kRed << true;
    // A page that already reads "抢购成功" without a click gives the same cells as a confirmed click,
    // and is announced like one.
    QTest::newRow("already won") << e << 0 << Outcome::AlreadyWon << "抢购成功" << "抢购成功(第1次)" << applied << kRed << true;
    // The state cell says "已抢购" as soon as the page shows the apply under way, but the status
    // stays at "正在抢购" and nothing is announced: only "抢购成功" counts as won.
    QTest::newRow("applying") << e << 0 << Outcome::Clicked << "抢购中…" << applying << applied << kRed << false;
    QTest::newRow("upcoming") << e << 0 << Outcome::Clicked << "即将上线" << "即将上线(检测第1次)" << "即将上线" << kRed << false;
    // The state cell takes the site's word that the sale is over, while the status says the run
    // goes on trying.
    QTest::newRow("ended") << e << 0 << Outcome::Clicked << "活动结束" << "继续抢购(第1次)" << "活动结束" << kRed << false;
    // A caption the run does not know leaves both cells as the row was added, in the plain blue.
    QTest::newRow("unknown caption") << e << 0 << Outcome::Clicked << "立即购买" << pending << open << kBlue << false;
    QTest::newRow("no button, option off") << e << 0 << Outcome::NoButton << "" << pending << open << kBlue << false;
    QTest::newRow("no button, option on") << e << 1 << Outcome::NoButton << "" << "正在申请(第1次)" << chance << kRed << false;
    QTest::newRow("chance, option off") << e << 0 << Outcome::Clicked << chance << pending << open << kBlue << false;
    // A caption of blanks is treated like a missing button, so the option turns it into "还有机会".
    QTest::newRow("blank caption, option on") << e << 1 << Outcome::Clicked << " " << "正在申请(第1次)" << chance << kRed << false;
    // A failed load writes the status only; the state keeps the last thing known about the
    // product, even with the option on.
    QTest::newRow("not loaded") << e << 1 << Outcome::NotLoaded << "" << "打开失败(第1次)" << open << kBlue << false;
    // No pass number here, unlike a page that failed to load.
    QTest::newRow("refused link") << e << 1 << Outcome::RefusedLink << "" << "链接无效" << open << kBlue << false;
    QTest::newRow("custom applied") << c << 0 << Outcome::Clicked << "抢购成功" << "抢购成功(第1次)" << applied << kRed << true;
    // The two kinds differ here: with the option off a collected row stays pending, while a custom
    // row is marked "失败" and "活动结束".
    QTest::newRow("custom no button, option off") << c << 0 << Outcome::NoButton << "" << "失败" << "活动结束" << kRed << false;
    // Same texts as for an enumerated row, but the state cell is blue and not bold where the other
    // is red.
    QTest::newRow("custom no button, option on") << c << 1 << Outcome::NoButton << "" << "正在申请(第1次)" << chance << kBlue << false;
    QTest::newRow("custom not loaded") << c << 0 << Outcome::NotLoaded << "" << "打开失败(第1次)" << open << kBlue << false;
    // clang-format on
}

// Runs a single pass over one row and checks the cells twice: as the pass left them, and again
// after the pause has rewritten them.
void TestRushEngine::statusCells()
{
    QFETCH(RunKind, kind);
    QFETCH(int, keepWaiting);
    QFETCH(ApplyDriver::Outcome, outcome);
    QFETCH(QString, caption);
    QFETCH(QString, status);
    QFETCH(QString, state);
    QFETCH(QColor, stateColour);
    QFETCH(bool, announced);

    MemoryRows rows;
    rows.addRow(QStringLiteral("p"), link(QStringLiteral("p")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("p")), {outcome, caption, {}, {}});
    RushApplyRun run(
        &rows, kind, [keepWaiting] { return keepWaiting; }, fakeDriverSource({driver}));
    // The pause comes as pass 2 begins, before any load of that pass, so the driver is visited
    // exactly once.
    pauseAtPass(run, 2);
    const RunEvents events(run);
    // The cells as the pass left them; a pause then marks what was under way.
    StatusCell statusAfterPass;
    StatusCell stateAfterPass;
    // The copy has to be taken at passEnded. Once the run has stopped, a status such as
    // "正在抢购(第1次)" has been replaced and could not be compared any more.
    QObject::connect(&run, &RushApplyRun::passEnded, &run, [&] {
        statusAfterPass = rows.statusCell(0);
        stateAfterPass = rows.stateCell(0);
    });
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(driver->visited(), QStringList{link(QStringLiteral("p"))});
    QCOMPARE(statusAfterPass.text, status);
    QCOMPARE(stateAfterPass.text, state);
    QCOMPARE(stateAfterPass.color, stateColour);
    QCOMPARE(stateAfterPass.bold, stateColour == kRed);
    // A status still at "待申请" was not written by the pass, so its colour and weight are not the
    // run's to answer for.
    if (status != QStringLiteral("待申请")) {
        QCOMPARE(statusAfterPass.color, kRed);
        QVERIFY(statusAfterPass.bold);
    }
    // The number changes with the text: "正在抢购(第1次)" becomes "已暂停(第2次)", as the pause falls in pass
    // 2. A finished status such as "抢购成功(第1次)" is kept with the pass it was reached in.
    QCOMPARE(rows.status(0), isUnderWayStatus(status) ? QStringLiteral("已暂停(第2次)") : status);
    QCOMPARE(
        events.only(QStringLiteral("applied")), announced ? QStringList{QStringLiteral("applied p")} : QStringList());
}

void TestRushEngine::customRunVisitsTheRowsThereWereAtStart_data()
{
    QTest::addColumn<int>("keepWaiting");
    QTest::addColumn<QStringList>("secondRow");
    // A product without an active button, with the option off and on.
    QTest::newRow("option off") << 0 << QStringList{QStringLiteral("失败"), QStringLiteral("活动结束")};
    QTest::newRow("option on") << 1 << QStringList{QStringLiteral("正在申请(第2次)"), QStringLiteral("还有机会")};
}

// Two passes over two rows, with a third row added during the first visit. Both rows are added
// unticked, which shows that a custom run pays no heed to ticks.
void TestRushEngine::customRunVisitsTheRowsThereWereAtStart()
{
    QFETCH(int, keepWaiting);
    QFETCH(QStringList, secondRow);
    MemoryRows rows;
    const QString open = link(QStringLiteral("open"));
    const QString chance = link(QStringLiteral("chance"));
    rows.addRow(QStringLiteral("open"), open, QString(), false);
    // Blanks typed around a link do not reach the browser.
    rows.addRow(QStringLiteral("chance"), QStringLiteral(" ") + chance + QStringLiteral(" "), QString(), false);
    // No answer is set for the second link; the driver's default then stands for a page without an
    // active button.
    auto driver = std::make_shared<FakeApplyDriver>();
    // The first visit applies; the second sees "抢购成功".
    driver->setAnswers(open,
        {FakeApplyDriver::clicked(QStringLiteral("我要抢购")), FakeApplyDriver::clicked(QStringLiteral("抢购成功"))});
    // A row added during the run is left for the next run.
    driver->setOnVisit([&](const QString &, int) {
        // The hook is called on every visit; the row count lets it add the row once, since the
        // table has three rows from then on.
        if (rows.rowCount() == 2)
            rows.addRow(QStringLiteral("late"), link(QStringLiteral("late")));
    });
    RushApplyRun run(
        &rows, RunKind::Custom, [keepWaiting] { return keepWaiting; }, fakeDriverSource({driver}));
    pauseAtPass(run, 3);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // The win is announced between the visit to "open" and the one to "chance", that is as its
    // answer comes in and not at the end of the pass.
    QCOMPARE(events.events(),
        (QStringList{QStringLiteral("started"), QStringLiteral("pass 1"), open, chance, QStringLiteral("pass 2"), open,
            QStringLiteral("applied open"), chance, QStringLiteral("pass 3"), QStringLiteral("stopped")}));
    QCOMPARE(driver->visited(), (QStringList{open, chance, open, chance}));
    // Entry 1 is the first visit to "chance". Its query follows the link directly, so the blank
    // typed after the link was dropped before the time was added; otherwise the text would read
    // "chance ?time=".
    QVERIFY(driver->addresses().at(1).startsWith(chance + QStringLiteral("?time=")));
    QVERIFY(!rushApplyActive());
    // Pass 2, as the first answer for this link was still "我要抢购".
    QCOMPARE(rows.status(0), QStringLiteral("抢购成功(第2次)"));
    QCOMPARE(rows.state(0), QStringLiteral("已抢购"));
    // Under way when the run paused: it says so now.
    if (secondRow[0].startsWith(QStringLiteral("正在")))
        secondRow[0] = QStringLiteral("已暂停(第3次)");
    QCOMPARE(rows.status(1), secondRow[0]);
    QCOMPARE(rows.state(1), secondRow[1]);
    // The late row was there for nearly the whole run and still has the status it was added with.
    QCOMPARE(rows.status(2), QStringLiteral("待申请"));
}

// Whether a row has a name is looked at when its turn comes. Pass 1 visits "named" alone; in pass
// 2 the visit to "named" fills in the other row's name, and that row is visited right after it in
// the same pass.
void TestRushEngine::customRunLeavesOutRowsWithoutAProduct()
{
    MemoryRows rows;
    const QString named = link(QStringLiteral("named"));
    const QString unread = link(QStringLiteral("unread"));
    rows.addRow(QStringLiteral("named"), named, QString(), false);
    // A page that could not be read (an error page, still loading) left no name.
    rows.addRow(QString(), unread, QString(), false);
    auto driver = std::make_shared<FakeApplyDriver>();
    // The unread row's details arrive during the second pass, before its turn.
    int visits = 0;
    // Visit 2 is the visit to "named" in pass 2, because the unnamed row was passed over in pass
    // 1.
    driver->setOnVisit([&](const QString &, int) {
        if (++visits == 2)
            rows.setName(1, QStringLiteral("late"));
    });
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    pauseAtPass(run, 3);
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QCOMPARE(driver->visited(), (QStringList{named, named, unread}));
}

// For a row without a name the status decides. "待读取" lets the run visit it in both passes; with
// the other two statuses it is passed over.
void TestRushEngine::customRunVisitsRowsToBeReadAgain_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("visitsOfUnread");
    // Visited like any row, the visit's own status notwithstanding.
    QTest::newRow("to be read again") << QStringLiteral("待读取") << 2;
    QTest::newRow("link gone") << QStringLiteral("链接无效(HTTP 404)") << 0;
    QTest::newRow("first read under way") << QStringLiteral("待申请") << 0;
}

void TestRushEngine::customRunVisitsRowsToBeReadAgain()
{
    QFETCH(QString, status);
    QFETCH(int, visitsOfUnread);
    MemoryRows rows;
    const QString named = link(QStringLiteral("named"));
    const QString unread = link(QStringLiteral("unread"));
    rows.addRow(QStringLiteral("named"), named, QString(), false);
    rows.addRow(QString(), unread, QString(), false);
    // Set after the row was added, to replace the status that adding gave it.
    rows.setApplyStatus(1, {status, kStatusBlue, false});
    auto driver = std::make_shared<FakeApplyDriver>();
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    pauseAtPass(run, 3);
    QVERIFY(runUntilStopped(run, withoutWatch()));
    // The named row serves as the measure: its two visits prove that two passes took place, so a
    // count of 0 for the other row means it was passed over.
    QCOMPARE(driver->visits(named), 2);
    QCOMPARE(driver->visits(unread), visitsOfUnread);
}

// Which rows a pass takes is settled as it begins, but the tick is checked again at each row's
// turn. Pass 1 starts with A, B and D; B loses its tick during A's visit and is skipped, while C,
// ticked at the same moment, has to wait for pass 2.
void TestRushEngine::enumeratedPassesFollowTheTicks()
{
    MemoryRows rows;
    const QString a = link(QStringLiteral("a"));
    const QString b = link(QStringLiteral("b"));
    const QString c = link(QStringLiteral("c"));
    // A link with "^^" in it is applied to its own row.
    const QString d = link(QStringLiteral("d")) + QStringLiteral("#a^^b");
    rows.addRow(QStringLiteral("A"), a);
    rows.addRow(QStringLiteral("B"), b);
    rows.addRow(QStringLiteral("C"), c, QStringLiteral("我要抢购"), false);
    rows.addRow(QStringLiteral("D"), d);
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(a, FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setAnswer(c, FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    driver->setAnswer(d, FakeApplyDriver::clicked(QStringLiteral("活动结束")));
    // While A is applied to, the user unticks B and ticks C: B is passed
    // over at once, C waits for the next pass.
    driver->setOnVisit([&](const QString &visited, int visit) {
        // Tied to the first visit to A, so the ticks are changed once, at a known point of pass 1.
        if (visited == a && visit == 1) {
            rows.setChecked(1, false);
            rows.setChecked(2, true);
        }
    });
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    pauseAtPass(run, 3);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // A, won in the first pass, is left out of the second.
    QCOMPARE(events.events(),
        (QStringList{QStringLiteral("started"), QStringLiteral("pass 1"), a, QStringLiteral("applied A"), d,
            QStringLiteral("pass 2"), c, d, QStringLiteral("pass 3"), QStringLiteral("stopped")}));
    QCOMPARE(rows.status(0), QStringLiteral("抢购成功(第1次)"));
    QCOMPARE(rows.status(1), QStringLiteral("待申请"));
    // C was visited in pass 2 only, yet reads "第3次": the paused text carries the pass in which the
    // pause came, not that of the last visit.
    QCOMPARE(rows.status(2), QStringLiteral("已暂停(第3次)"));
    QCOMPARE(rows.status(3), QStringLiteral("已暂停(第3次)"));
    QVERIFY(!rushApplyActive());
}

// The option is asked for during the run and not copied at its start. With it off, pass 1 leaves
// the row at "待申请"; it goes on as pass 2 begins, and that pass writes "正在申请(第2次)".
void TestRushEngine::keepWaitingIsReadForEachCaption()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("p"), link(QStringLiteral("p")));
    auto driver = std::make_shared<FakeApplyDriver>();
    int option = 0;
    // Captured by reference, so that the change made in the slot below reaches the run.
    RushApplyRun run(
        &rows, RunKind::Enumerated, [&option] { return option; }, fakeDriverSource({driver}));
    QStringList statusAtPass;
    // Each entry shows what the pass before it left. It has to be taken before run.pause() in the
    // same slot, as the pause would turn "正在申请(第2次)" into a paused status.
    connect(&run, &RushApplyRun::passStarted, this, [&](int roundNo) {
        statusAtPass << rows.status(0);
        // The user turns the option on during the run.
        if (roundNo == 2)
            option = 1;
        if (roundNo == 3)
            run.pause();
    });
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QCOMPARE(statusAtPass,
        (QStringList{QStringLiteral("待申请"), QStringLiteral("待申请"), QStringLiteral("正在申请(第2次)")}));
}

void TestRushEngine::pauseBetweenProducts_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::newRow("enumerated") << RunKind::Enumerated;
    QTest::newRow("custom") << RunKind::Custom;
}

// A pause that arrives in the middle of the second of three visits must cancel that visit and keep
// the third product from being loaded, for both kinds of run.
void TestRushEngine::pauseBetweenProducts()
{
    QFETCH(RunKind, kind);
    MemoryRows rows;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        rows.addRow(name, link(name));
    auto driver = std::make_shared<FakeApplyDriver>();
    RushApplyRun run(
        &rows, kind, [] { return 0; }, fakeDriverSource({driver}));
    // Asked for during the second product's visit.
    driver->pauseDuring(2, &run);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // A visit that was cut short still counts as visited, so b is in the list; c is not.
    QCOMPARE(driver->visited(), (QStringList{link(QStringLiteral("a")), link(QStringLiteral("b"))}));
    // The pause cut the second product's visit short.
    QCOMPARE(driver->cancels(), 1);
    QCOMPARE(events.events().last(), QStringLiteral("stopped"));
    // The flag of the whole program and that of the run are separate and both have to be down.
    QVERIFY(!rushApplyActive());
    QVERIFY(!run.isRunning());
}

// There is no unticked case for custom rows, since ticks do not matter to a custom run.
void TestRushEngine::pauseOnAnEmptySelection_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<bool>("untickOnly"); // the rows stay, unticked
    QTest::newRow("enumerated, cleared") << RunKind::Enumerated << false;
    QTest::newRow("enumerated, unticked") << RunKind::Enumerated << true;
    QTest::newRow("custom, cleared") << RunKind::Custom << false;
}

// A run left with nothing to visit does not end by itself. It starts pass after pass over nothing
// and can still be paused in the usual way.
void TestRushEngine::pauseOnAnEmptySelection()
{
    QFETCH(RunKind, kind);
    QFETCH(bool, untickOnly);
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    // While the first product loads, the user empties the selection.
    driver->setOnVisit([&](const QString &, int) {
        // The rows are cleared while the run waits for the answer about one of them, so that
        // answer has no row left to go to.
        if (!untickOnly) {
            rows.clearRows();
            return;
        }
        for (int row = 0; row < rows.rowCount(); ++row)
            rows.setChecked(row, false);
    });
    RushApplyRun run(
        &rows, kind, [] { return 0; }, fakeDriverSource({driver}));
    // Paused only once the passes run over nothing.
    pauseAtPass(run, 3);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(driver->visited(), QStringList{link(QStringLiteral("a"))});
    // Three events in a row without a link between them: passes 2 and 3 began and loaded nothing.
    // The earlier events differ between the cases and are left out.
    QCOMPARE(events.events().mid(events.events().size() - 3),
        (QStringList{QStringLiteral("pass 2"), QStringLiteral("pass 3"), QStringLiteral("stopped")}));
    // Only here are there rows left to look at.
    if (untickOnly) {
        // The click completed and was written (then marked paused); the
        // second row never had its turn.
        QCOMPARE(rows.status(0), QStringLiteral("已暂停(第3次)"));
        QCOMPARE(rows.status(1), QStringLiteral("待申请"));
    }
}

void TestRushEngine::rowsChangedDuringAWaitAreNotWritten_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<bool>("removed"); // or the row's link replaced
    QTest::newRow("enumerated, removed") << RunKind::Enumerated << true;
    QTest::newRow("enumerated, replaced") << RunKind::Enumerated << false;
    QTest::newRow("custom, removed") << RunKind::Custom << true;
    QTest::newRow("custom, replaced") << RunKind::Custom << false;
}

// An answer is written only if its row still holds the link that was visited. During a's visit row
// 0 is removed or given another link, and a's "抢购成功" must then reach neither the cells nor the
// announcements.
void TestRushEngine::rowsChangedDuringAWaitAreNotWritten()
{
    QFETCH(RunKind, kind);
    QFETCH(bool, removed);
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    // Both products answer with a win, so a result written to the wrong row would show in row 0.
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::clicked(QStringLiteral("抢购成功")));
    driver->setOnVisit([&](const QString &visited, int) {
        if (visited != link(QStringLiteral("a")))
            return;
        if (removed)
            rows.removeRow(0);
        else
            rows.setLink(0, link(QStringLiteral("other")));
    });
    RushApplyRun run(
        &rows, kind, [] { return 0; }, fakeDriverSource({driver}));
    // A second pass would visit whatever row 0 holds by then and hide the fault looked for, so the
    // run stops before it.
    pauseAtPass(run, 2);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // Row 0 now holds b (moved up, its entry of this pass no longer holds),
    // or another link under a's name: neither is written for a.
    QCOMPARE(rows.status(0), QStringLiteral("待申请"));
    QCOMPARE(rows.state(0), QStringLiteral("我要抢购"));
    QVERIFY(!events.only(QStringLiteral("applied")).contains(QStringLiteral("applied a")));
    // With row 0 removed, b moves from row 1 to row 0 and the pass finds nothing at row 1, hence
    // no visit. With only the link replaced, b is still at row 1 and has its turn.
    QCOMPARE(driver->visits(link(QStringLiteral("b"))), removed ? 0 : 1);
    QCOMPARE(driver->visits(link(QStringLiteral("a"))), 1);
}

// The run asks for the signed-in drivers anew for each product and passes over one that is not
// available. A driver that goes away during a visit still delivers that visit's answer.
void TestRushEngine::driversAreAskedForEachProduct()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto first = std::make_shared<FakeApplyDriver>();
    auto gone = std::make_shared<FakeApplyDriver>();
    auto second = std::make_shared<FakeApplyDriver>();
    gone->setAvailable(false);
    // The run has to choose between a usable driver and one that is not available.
    QList<std::shared_ptr<FakeApplyDriver>> signedIn{first, gone};
    // The user signs in again while the first product loads: the old driver
    // finishes that product and goes, the new one applies from then on.
    first->setOnVisit([&](const QString &, int) {
        first->setAvailable(false);
        signedIn = {second};
    });
    // Both drivers can answer both links, so it is the run's choice alone that decides which
    // driver visits which product.
    for (const auto &driver : {first, second}) {
        driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
        driver->setAnswer(link(QStringLiteral("b")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    }
    // The lambda reads the list each time the run asks, so the replacement made during the first
    // visit is seen at the second product.
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, [&signedIn] { return fakeDriverSource(signedIn)(); });
    pauseAtPass(run, 2);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(first->visited(), QStringList{link(QStringLiteral("a"))});
    QCOMPARE(second->visited(), QStringList{link(QStringLiteral("b"))});
    QVERIFY(gone->visited().isEmpty());
    // Row a has a paused status and not "待申请": the answer of the first driver was written although
    // the driver had become unavailable by then.
    QCOMPARE(rows.status(0), QStringLiteral("已暂停(第2次)"));
    QCOMPARE(rows.status(1), QStringLiteral("已暂停(第2次)"));
}

void TestRushEngine::aModalBoxDoesNotStopTheRun()
{
    // A box the user opens (a question, the "增加" box) runs a loop of its
    // own over the run: the run goes on applying beneath it, in real time.
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    // Short enough for many visits to fit into the 200 ms the box stays open.
    driver->setLatencyMs(5);
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.run(withoutWatch());
    // Makes sure the run is well under way before the box opens, so the visits counted below
    // cannot be just its start.
    QTRY_VERIFY(driver->visited().size() >= 2);

    // A modal box's exec() is such a loop.
    QEventLoop box;
    int visitsWhileOpen = 0;
    // The outer timer fires once the box's loop is running, so the count starts inside it. The
    // value of before is copied into the inner timer, as the outer lambda has returned by the time
    // that one fires.
    QTimer::singleShot(0, &box, [&] {
        const int before = int(driver->visited().size());
        QTimer::singleShot(200, &box, [&, before] {
            visitsWhileOpen = int(driver->visited().size()) - before;
            box.quit();
        });
    });
    box.exec();
    QVERIFY2(visitsWhileOpen > 0, "the run stood still under the box");
    run.pause();
    QVERIFY(!run.isRunning());
}

void TestRushEngine::twoRunsTakeTurnsAndPauseAlone()
{
    // Both tabs run over the one signed-in driver: one apply at a time, the
    // two runs alternating product by product; pausing one leaves the other.
    // (Two runs of own links: the collected products' run pauses as each
    // pass begins, and the other has the driver to itself meanwhile.)
    MemoryRows collected;
    MemoryRows own;
    for (const QString &name : {QStringLiteral("c1"), QStringLiteral("c2")})
        collected.addRow(name, link(name));
    for (const QString &name : {QStringLiteral("o1"), QStringLiteral("o2")})
        own.addRow(name, link(name));
    auto driver = std::make_shared<FakeApplyDriver>();
    // The visits take time, so one run wants the driver while the other still has it. That is when
    // the turns matter.
    driver->setLatencyMs(100);
    ApplyTurns turns;
    RushApplyRun collectedRun(
        &collected, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    RushApplyRun ownRun(
        &own, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    // Both runs need the same ApplyTurns object, set before they start; it is what keeps the
    // second from applying while the first one does.
    collectedRun.setApplyTurns(&turns);
    ownRun.setApplyTurns(&turns);
    collectedRun.run(withoutWatch());
    ownRun.run(withoutWatch());
    QVERIFY(driveUntil([&] { return driver->visited().size() >= 8; }));

    // Never two at once, and each run had every other turn.
    QCOMPARE(driver->refused(), 0);
    const QStringList visited = driver->visited().mid(0, 8);
    // Collected links contain "/c" and own links do not, so two neighbours that agree on this mean
    // that one run went twice in a row.
    for (int i = 1; i < visited.size(); ++i)
        QVERIFY2(visited[i].contains(QStringLiteral("/c")) != visited[i - 1].contains(QStringLiteral("/c")),
            qPrintable(visited.join(QLatin1Char(' '))));

    collectedRun.pause();
    QVERIFY(!collectedRun.isRunning());
    QVERIFY(ownRun.isRunning());
    // The flag stays up as long as one of the runs is going, and drops only after the second pause
    // below.
    QVERIFY(rushApplyActive());
    // The visits so far are split by run. Their sum is the total at the pause, so the next wait is
    // for four more visits: with 8 visits at the pause it ends at 12, and all four must be the
    // other run's.
    const int ownVisits = driver->visits(link(QStringLiteral("o1"))) + driver->visits(link(QStringLiteral("o2")));
    const int collectedVisits = int(driver->visited().size()) - ownVisits;
    QVERIFY(driveUntil([&] { return driver->visited().size() >= ownVisits + collectedVisits + 4; }));
    QCOMPARE(driver->visits(link(QStringLiteral("c1"))) + driver->visits(link(QStringLiteral("c2"))), collectedVisits);
    ownRun.pause();
    QVERIFY(!rushApplyActive());
}

void TestRushEngine::pauseAtEveryStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("pass start") << QStringLiteral("pass start");
    QTest::newRow("waiting for its turn") << QStringLiteral("turn");
    QTest::newRow("applying") << QStringLiteral("applying");
    QTest::newRow("between products") << QStringLiteral("between");
}

// Four places to pause in, reached by moving the clock: a pass waits 250 ms as it begins, then the
// run asks for its turn, and a visit takes 1000 ms.
void TestRushEngine::pauseAtEveryStep()
{
    // Wherever the run is, a pause stops it at once, before its next load,
    // and leaves nothing that calls back into it later.
    QFETCH(QString, step);
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    rows.addRow(QStringLiteral("b"), link(QStringLiteral("b")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setLatencyMs(1000);
    ApplyTurns turns;
    // Held by pointer so that the run can be destroyed before the clock moves on, which would
    // bring out a timer or callback left behind.
    auto run = std::make_unique<RushApplyRun>(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run->setApplyTurns(&turns);
    // 0 means that the test holds no turn of its own.
    quint64 otherTurn = 0;
    // Taken before the run starts, so the run finds the turn held and has to queue for it.
    if (step == QStringLiteral("turn"))
        otherTurn = turns.request([] {});
    const RunEvents events(*run);
    run->run(withoutWatch());
    if (step == QStringLiteral("pass start")) {
        moveClock(100); // within the 250 ms as a pass begins
        QCOMPARE(driver->visited().size(), 0);
    } else if (step == QStringLiteral("turn")) {
        // Past the 250 ms of the pass start, so the run has asked for its turn. The one waiting is
        // the run; the test's own turn is held and not counted.
        moveClock(300);
        QCOMPARE(turns.waitingCount(), 1);
    } else if (step == QStringLiteral("applying")) {
        // The load began at about 250 ms and takes 1000 ms, so at 300 ms it is in full progress.
        moveClock(300);
        QVERIFY(driver->busy());
    } else {
        // Here the pause comes from within the run's own signal. The first product is done at
        // about 1250 ms, so moving the clock by 1300 ms reaches the start of b.
        QObject::connect(run.get(), &RushApplyRun::productStarted, run.get(), [&run](const QString &visited) {
            if (visited == link(QStringLiteral("b")))
                run->pause();
        });
        moveClock(1300);
    }
    const int visitsAtPause = int(driver->visited().size());
    // In the "between" case the run has stopped already; a second pause must change nothing, and
    // "stopped" is still the last event.
    run->pause();
    QVERIFY(!run->isRunning());
    QCOMPARE(events.events().last(), QStringLiteral("stopped"));
    QVERIFY(!driver->busy());
    QCOMPARE(turns.waitingCount(), 0);
    // Given back after the pause: had the run left its request in the queue, the turn would pass
    // to it now and still be held.
    if (otherTurn)
        turns.release(otherTurn);
    QVERIFY(!turns.isHeld());
    run.reset();
    moveClock(5000);
    QCOMPARE(int(driver->visited().size()), visitsAtPause);
}

// The pause falls in the middle of a 100 ms visit, and the run is started again at once. If the
// cut visit still drove the old run on, two chains of visits would share the driver, which would
// show as refused visits or about twice the number.
void TestRushEngine::pausedAndStartedAgainRunsOnce()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setLatencyMs(100);
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    const RunEvents events(run);
    run.run(withoutWatch());
    moveClock(50);
    run.pause();
    run.run(withoutWatch());
    moveClock(1000);
    // One run, one visit at a time: ten visits of 100 ms, none refused.
    QCOMPARE(driver->refused(), 0);
    QCOMPARE(events.only(QStringLiteral("started")).size(), 2);
    // About ten visits fit into the 1000 ms, and the one cut short counts as well; the bounds
    // leave room for the steps in between.
    QVERIFY2(driver->visited().size() >= 9 && driver->visited().size() <= 12,
        qPrintable(QString::number(driver->visited().size())));
    run.pause();
}

void TestRushEngine::runOrRowsGoneMidStep_data()
{
    QTest::addColumn<bool>("runGone"); // or the rows
    QTest::addColumn<bool>("keeperWaits"); // or the driver
    QTest::newRow("run gone while applying") << true << false;
    QTest::newRow("run gone while the keeper signs in") << true << true;
    QTest::newRow("rows gone while applying") << false << false;
    QTest::newRow("rows gone while the keeper signs in") << false << true;
}

// The run, or the rows it works on, are destroyed while it waits for the driver or for the session
// keeper. Afterwards the clock moves far enough for the pending answer to arrive.
void TestRushEngine::runOrRowsGoneMidStep()
{
    // The window closed in the middle of a step: whatever the run waited
    // for answers into nothing, and a run without rows stops.
    QFETCH(bool, runGone);
    QFETCH(bool, keeperWaits);
    auto rows = std::make_unique<MemoryRows>();
    rows->addRow(QStringLiteral("a"), link(QStringLiteral("a")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setLatencyMs(500);
    // This answer makes the run turn to the keeper for a new sign-in instead of going on to the
    // next product.
    if (keeperWaits)
        driver->setAnswer(link(QStringLiteral("a")), {ApplyDriver::Outcome::SignedOut, QString()});
    SessionKeeper keeper;
    int signIns = 0;
    // Counts the sign-ins and answers 1000 ms later. The done callback is copied into the timer,
    // as it is called long after this function has returned.
    keeper.setSignIn([&](SessionKeeper::SignInDone done) {
        ++signIns;
        ClockTimer::singleShot(1000, &keeper, [done] { done(SessionKeeper::SignInOutcome::SignedIn); });
    });
    auto run = std::make_unique<RushApplyRun>(
        rows.get(), RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run->setSessionKeeper(&keeper);
    const RunEvents events(*run);
    run->run(withoutWatch());
    // A visit takes 500 ms, so 200 ms is in the middle of it. With a signed-out answer the sign-in
    // lasts from about 500 to 1500 ms, and 700 ms falls within that.
    moveClock(keeperWaits ? 700 : 200);
    QCOMPARE(keeper.isSigningIn(), keeperWaits);
    if (runGone)
        run.reset();
    else
        rows.reset();
    moveClock(5000);
    QVERIFY(!driver->busy());
    if (runGone) {
        // Nobody waits for the sign-in any more.
        QVERIFY(!keeper.isSigningIn());
    } else {
        // Nobody called pause() here: the run noticed by itself that its rows were gone, and still
        // announced its end.
        QVERIFY(!run->isRunning());
        QCOMPARE(events.events().last(), QStringLiteral("stopped"));
    }
    // At most one sign-in: after the first was answered, a run without rows did not go on to ask
    // for another.
    QCOMPARE(signIns, keeperWaits ? 1 : 0);
}

// The test class is defined in this .cpp and not in a header, so the moc output has to be included
// after it.
VANTREL_GUILESS_TEST_MAIN(TestRushEngine)
#include "tst_rushengine.moc"
