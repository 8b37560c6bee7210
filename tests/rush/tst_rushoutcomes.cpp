// What a run makes of the site's answers, over stand-in drivers: a click the
// site confirmed, held or refused; a won product left alone; the reasons of a
// page that did not open; the line under the table while a pass goes and
// after the run stopped; and the record of applied products.

#include "core/appliedrecord.h"
#include "core/clock.h"
#include "rush/rushapplyrun.h"
#include "rush/sessionkeeper.h"

#include "support/fakeapplydriver.h"
#include "support/memoryrows.h"
#include "support/runevents.h"
#include "support/runfixtures.h"
#include "support/testmain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace runfixtures;

using Outcome = ApplyDriver::Outcome;
using Answer = FakeApplyDriver::Answer;

// Decodes a UTF-8 literal where the table rows need a QString inside a call or a braced list.
// Literals streamed straight into a QString column need no such help: QTest converts them itself.
QString u8s(const char *text)
{
    return QString::fromUtf8(text);
}

// The record's lines after its header, without the byte-order mark.
QStringList recordLines(const QString &path)
{
    QFile file(path);
    // A file that was never created gives an empty list, the same as a record that holds nothing
    // but its header.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Cuts at every CRLF, also one inside a quoted field, so this suits only records whose names
    // have no line break. SkipEmptyParts drops the empty piece after the last line's CRLF.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The byte-order mark stands before the header's first name, so it goes with the header.
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

} // namespace

// Lets an Answer be a column of test data, which QTest keeps by its meta type.
Q_DECLARE_METATYPE(FakeApplyDriver::Answer)

class TestRushOutcomes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void clickVerdicts_data();
    void clickVerdicts();
    void wonProductIsLeftAloneUntilANewRun();
    void aRunWithNothingToVisitDoesNotSpin();
    void notLoadedNamesItsReason();
    void lineFollowsThePassAndSaysWhyItStopped_data();
    void lineFollowsThePassAndSaysWhyItStopped();
    void stoppedRunLeavesNothingUnderWay();
    void recordKeepsTheColumnsOfAnOlderFile();
    void recordFieldsReachNoFormula_data();
    void recordFieldsReachNoFormula();
};

// QTest calls this before every data row as well as every plain test, so each starts with the same
// clock.
void TestRushOutcomes::init()
{
    failOnUnexpectedWarnings();
    // Fixes the wall clock at 03:12:30. The stop lines expected further down end in 03:12, without
    // the seconds.
    Clock::setNowFunction([] { return QDateTime(QDate(2026, 12, 18), QTime(3, 12, 30)); });
}

// An empty function takes the fixed time away again. QTest calls this after a failed check too, so
// the fixed time does not leak into the next test.
void TestRushOutcomes::cleanup()
{
    Clock::setNowFunction({});
}

// Each row pairs one answer of the site with what the run must show for it after the first pass.
// The column won is kept apart from state, because a state of 已抢购 does not by itself mean a
// confirmed win.
void TestRushOutcomes::clickVerdicts_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("won");
    // The caption before the click and the one after it, on two lines; one line if nothing was
    // clicked, empty if no button was found.
    QTest::addColumn<QString>("toolTip");
    // What the record's line holds after the tab and the name: link,
    // caption, caption after the click (empty: no line).
    QTest::addColumn<QStringList>("recorded");
    const QString l = link(QStringLiteral("p"));
    // Puts quotation marks around each field, as the record does. It doubles no inner quotes, so
    // it fits only texts that have none, like these captions.
    const auto quoted = [](QStringList fields) {
        for (QString &field : fields)
            field = QLatin1Char('"') + field + QLatin1Char('"');
        return fields;
    };
    // clang-format off
    QTest::newRow("confirmed") << FakeApplyDriver::clicked(u8s("我要抢购"), u8s("抢购成功")) << "抢购成功(第1次)" << "已抢购" << true
        << "点击前: 我要抢购\n点击后: 抢购成功" << quoted({l, u8s("我要抢购"), u8s("抢购成功")});
    // A caption of 抢购中… after the click is no confirmation: the status counts an attempt and the
    // state stays open, but the click is recorded all the same.
    QTest::newRow("held") << FakeApplyDriver::clicked(u8s("我要抢购"), u8s("抢购中…")) << "正在抢购(第1次)" << "我要抢购" << false
        << "点击前: 我要抢购\n点击后: 抢购中…" << quoted({l, u8s("我要抢购"), u8s("抢购中…")});
    QTest::newRow("refused") << FakeApplyDriver::clicked(u8s("我要抢购"), u8s("我要抢购")) << "正在抢购(第1次)" << "我要抢购" << false
        << "点击前: 我要抢购\n点击后: 我要抢购" << quoted({l, u8s("我要抢购"), u8s("我要抢购")});
    // The clicked caption was already 抢购中…, so the state becomes 已抢购, yet nothing confirmed it. No
    // win is reported and the product is visited again in pass 2: the state alone does not end the
    // visits.
    QTest::newRow("nothing read after") << FakeApplyDriver::clicked(u8s("抢购中…")) << "正在抢购(第1次)" << "已抢购" << false
        << "点击前: 抢购中…\n点击后: (无按钮)" << quoted({l, u8s("抢购中…"), u8s("")});
    // A win found without a click still gets a line in the record. Its caption stands in the first
    // caption field and the second stays empty.
    QTest::newRow("won before, not clicked") << Answer{Outcome::AlreadyWon, u8s("抢购成功"), {}, {}} << "抢购成功(第1次)" << "已抢购" << true
        << "点击前: 抢购成功" << quoted({l, u8s("抢购成功"), u8s("")});
    // A default Answer leaves the status without an attempt number, and neither a tool tip nor a
    // line in the record.
    QTest::newRow("no button") << Answer{} << "待申请" << "我要抢购" << false << QString() << QStringList();
    // clang-format on
}

// One product goes through two passes with the same answer in both. That separates what is done
// once per run (the signal, the record's line) from what is done in each pass (the visit).
void TestRushOutcomes::clickVerdicts()
{
    QFETCH(Answer, answer);
    QFETCH(QString, status);
    QFETCH(QString, state);
    QFETCH(bool, won);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, recorded);

    const QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("applied.csv"));
    MemoryRows rows;
    rows.addRow(QStringLiteral("p"), link(QStringLiteral("p")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("p")), answer);
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setAppliedRecordPath(record);
    StatusCell statusAfterPass;
    QString stateAfterPass;
    QObject::connect(&run, &RushApplyRun::passEnded, &run, [&] {
        // The cells are copied as pass 1 ends because they do not last: pass 2 writes its own
        // number, and the pause turns a status such as 正在抢购(第1次) into 已暂停.
        if (run.roundNo() == 1) {
            statusAfterPass = rows.statusCell(0);
            stateAfterPass = rows.state(0);
        }
    });
    // The pause comes as pass 3 begins, before it visits anything, so exactly two passes reach the
    // driver.
    pauseAtPass(run, 3);
    // Built before the run starts, so that it hears the signals of the first pass.
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(statusAfterPass.text, status);
    QCOMPARE(stateAfterPass, state);
    QCOMPARE(statusAfterPass.toolTip, toolTip);
    // Collected over both passes: a win is announced once, and a held or refused click not at all.
    QCOMPARE(events.only(QStringLiteral("applied")), won ? QStringList{QStringLiteral("applied p")} : QStringList());
    // A won product is visited once; any other in every pass.
    QCOMPARE(driver->visits(link(QStringLiteral("p"))), won ? 1 : 2);
    // One line per product and run for its first click, and one for its
    // first confirmation (the same line when the click was confirmed).
    const QStringList lines = recordLines(record);
    // This covers both passes too. The held product is clicked twice with the same result, and the
    // second click adds no line.
    QCOMPARE(lines.size(), recorded.isEmpty() ? 0 : 1);
    if (!recorded.isEmpty()) {
        // Splitting at commas works because no field here contains one; the check for six fields
        // would show it otherwise. The first three are time, tab and name, and mid(3) leaves the
        // three that the table lists.
        const QStringList fields = lines.first().split(QLatin1Char(','));
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.mid(3), recorded);
    }
}

// Three products go through two drivers in four passes. In each pass a product is offered to both
// drivers until it is won, and from then on to neither for the rest of the run.
void TestRushOutcomes::wonProductIsLeftAloneUntilANewRun()
{
    const QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("applied.csv"));
    MemoryRows rows;
    for (const QString &name : {QStringLiteral("won"), QStringLiteral("open"), QStringLiteral("late")})
        rows.addRow(name, link(name));
    auto driver = std::make_shared<FakeApplyDriver>();
    // Held on the first click, confirmed on the next visit.
    driver->setAnswers(link(QStringLiteral("won")),
        {FakeApplyDriver::clicked(QStringLiteral("我要抢购"), QStringLiteral("抢购中…")),
            {Outcome::AlreadyWon, QStringLiteral("抢购成功"), {}, {}}});
    driver->setAnswer(link(QStringLiteral("open")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    driver->setAnswer(link(QStringLiteral("late")), FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    // A second driver: a won product is clicked through none of them.
    auto second = std::make_shared<FakeApplyDriver>();
    // This driver gets no answer for the won product. It meets it once, in pass 1, before the
    // first driver finds the confirmation in pass 2.
    second->setAnswer(link(QStringLiteral("open")), FakeApplyDriver::clicked(QStringLiteral("我要抢购")));
    second->setAnswer(link(QStringLiteral("late")), FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver, second}));
    run.setAppliedRecordPath(record);
    QList<PassSummary> summaries;
    QObject::connect(
        &run, &RushApplyRun::passEnded, &run, [&summaries](const PassSummary &summary) { summaries << summary; });
    // A pause as pass 5 begins leaves four complete passes.
    pauseAtPass(run, 5);
    const RunEvents events(run);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    // Pass 1 takes the won product through both drivers. In pass 2 the first driver finds it
    // confirmed, and the second is spared it within that same pass: two visits against one.
    QCOMPARE(driver->visits(link(QStringLiteral("won"))), 2);
    QCOMPARE(second->visits(link(QStringLiteral("won"))), 1);
    QCOMPARE(driver->visits(link(QStringLiteral("open"))), 4);
    QCOMPARE(events.only(QStringLiteral("applied")), QStringList{QStringLiteral("applied won")});
    // The number is that of the pass that won it. Passes 3 and 4 and the pause leave the cell as
    // it was.
    QCOMPARE(rows.status(0), QStringLiteral("抢购成功(第2次)"));
    QCOMPARE(rows.state(0), QStringLiteral("已抢购"));
    // Every pass counts every product once, the won one as applied.
    QCOMPARE(summaries.size(), 4);
    // Two drivers do not double the counts: a product counts once per pass, 3 and not 6. A product
    // that is skipped as won still counts as done, so done reaches total in passes 3 and 4.
    for (const PassSummary &summary : std::as_const(summaries)) {
        QCOMPARE(countedProducts(summary), 3);
        QCOMPARE(summary.done, 3);
        QCOMPARE(summary.total, 3);
        QCOMPARE(summary.comingSoon, 1);
    }
    QCOMPARE(summaries.at(3).applied, 1);
    // The first clicks of the three (a click on "即将上线" is one too), then
    // the confirmation.
    const QStringList lines = recordLines(record);
    QCOMPARE(lines.size(), 4);
    // The won product is the first row, so its first click is also the first line of the record.
    QVERIFY(lines.at(0).endsWith(QStringLiteral("\"我要抢购\",\"抢购中…\"")));
    // The confirmation was read without a click, so the caption after the click is empty.
    QVERIFY(lines.at(3).contains(QStringLiteral("won.html\",\"抢购成功\",\"\"")));

    // A new run visits it once again.
    pauseAtPass(run, 2);
    // The same run object starts again while the row still says 已抢购. Leaving a product alone is
    // remembered per run and not taken from the row, so it is visited a third time and its win
    // announced a second time.
    QVERIFY(runUntilStopped(run, withoutWatch()));
    QCOMPARE(driver->visits(link(QStringLiteral("won"))), 3);
    QCOMPARE(events.only(QStringLiteral("applied")).size(), 2);
}

// Once its only product is won, a pass has no visit that would take up time. The run must then
// pace itself.
void TestRushOutcomes::aRunWithNothingToVisitDoesNotSpin()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("won"), link(QStringLiteral("won")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("won")), {Outcome::AlreadyWon, QStringLiteral("抢购成功"), {}, {}});
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    // A run that spins is stopped here, and fails below.
    pauseAtPass(run, 50);
    // Returns while the run is still going; the test moves the clock itself from here.
    run.run(withoutWatch());
    // Won in the first pass; the passes after it visit nothing and wait a
    // second each on the moved clock, rather than turning as fast as the
    // event loop goes.
    moveClock(10 * 1000);
    QVERIFY(run.isRunning());
    QCOMPARE(driver->visits(link(QStringLiteral("won"))), 1);
    // Ten seconds at one second a pass make about ten passes. The bounds of 5 and 15 leave room on
    // both sides, while a run that spins would reach the pause at pass 50.
    QVERIFY2(run.roundNo() <= 15, qPrintable(QString::number(run.roundNo())));
    QVERIFY(run.roundNo() >= 5);
    // A pause during the wait between passes takes effect before the call returns, with no event
    // loop turned in between.
    run.pause();
    QVERIFY(!run.isRunning());
}

void TestRushOutcomes::notLoadedNamesItsReason()
{
    MemoryRows rows;
    rows.addRow(QStringLiteral("slow"), link(QStringLiteral("slow")));
    rows.addRow(QStringLiteral("unknown"), link(QStringLiteral("unknown")));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("slow")), FakeApplyDriver::notLoaded(QStringLiteral("超时(17秒)")));
    // Without a reason the tool tip stays empty; no text is put in its place.
    driver->setAnswer(link(QStringLiteral("unknown")), FakeApplyDriver::notLoaded(QString()));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    // Both pages fail, so the run waits as for a site that is down before pass 2 begins and the
    // pause stops it. The failed status survives that pause.
    pauseAtPass(run, 2);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QCOMPARE(rows.status(0), QStringLiteral("打开失败(第1次)"));
    QCOMPARE(rows.statusCell(0).toolTip, QStringLiteral("超时(17秒)"));
    QCOMPARE(rows.statusCell(1).toolTip, QString());
}

void TestRushOutcomes::lineFollowsThePassAndSaysWhyItStopped_data()
{
    QTest::addColumn<int>("stopAt"); // 0: a pause as pass 2 begins; 1: a pause during the second product
    QTest::addColumn<bool>("sessionEnds"); // the second product's page is the sign-in page
    // The line's last text. After a complete pass it shows the pass's length and no done/total; a
    // pass broken off shows done/total and no length.
    QTest::addColumn<QString>("lastLine");
    // clang-format off
    QTest::newRow("paused between passes") << 0 << false
        << "第1次 · 已抢购 0 · 即将上线 1 · 活动结束 1 · 打开失败 1 · 未登录 0 · 上一轮 0.0 秒 · 已暂停 03:12";
    // The pause comes while b is open, so b counts nowhere and only a is done: 1/3.
    QTest::newRow("paused during a pass") << 1 << false
        << "第1次 1/3 · 已抢购 0 · 即将上线 1 · 活动结束 0 · 打开失败 0 · 未登录 0 · 已暂停 03:12";
    // The value -1 sets no pause; the lost session itself stops the run. The signed-out product
    // counts as done, giving 2/3, and c is not visited.
    QTest::newRow("session ended") << -1 << true
        << "第1次 2/3 · 已抢购 0 · 即将上线 1 · 活动结束 0 · 打开失败 0 · 未登录 1 · 已停止:登录已失效 03:12";
    // clang-format on
}

void TestRushOutcomes::lineFollowsThePassAndSaysWhyItStopped()
{
    QFETCH(int, stopAt);
    QFETCH(bool, sessionEnds);
    QFETCH(QString, lastLine);

    MemoryRows rows;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        rows.addRow(name, link(name));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(link(QStringLiteral("a")), FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    driver->setAnswer(link(QStringLiteral("b")),
        sessionEnds ? Answer{Outcome::SignedOut, {}, {}, {}} : FakeApplyDriver::notLoaded(QStringLiteral("HTTP 503")));
    SessionKeeper keeper; // no way to sign in: an ended session stops the run
    RushApplyRun run(
        &rows, RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    run.setSessionKeeper(&keeper);
    // The first way stops at the start of a pass, the second from inside the driver's second
    // visit, with the product still open.
    if (stopAt == 0)
        pauseAtPass(run, 2);
    else if (stopAt == 1)
        driver->pauseDuring(2, &run);
    QStringList lines;
    // Connected before the start, since the first text, 0/3, comes before any product is done.
    QObject::connect(&run, &RushApplyRun::lineChanged, &run, [&lines](const QString &line) { lines << line; });
    QVERIFY(runUntilStopped(run, withoutWatch()));

    QVERIFY(lines.size() >= 2);
    // In all three cases a is finished before anything stops the run, so the first two texts are
    // the same for each.
    QCOMPARE(lines.first(), QStringLiteral("第1次进行中 · 0/3"));
    QCOMPARE(lines.at(1), QStringLiteral("第1次进行中 · 1/3"));
    // The pass's length is real time (a slow machine, a sanitizer): not compared.
    QString last = lines.last();
    // The two cases with an unfinished pass have no such part and go through unchanged.
    last.replace(QRegularExpression(QStringLiteral("上一轮 [0-9.]+ 秒")), QStringLiteral("上一轮 0.0 秒"));
    QCOMPARE(last, lastLine);
}

// Each caption serves as a product's name and as its answer. The pause at pass 3 must clear the
// statuses that suggest work in progress, whatever the caption was.
void TestRushOutcomes::stoppedRunLeavesNothingUnderWay()
{
    MemoryRows rows;
    const QStringList captions{QStringLiteral("我要抢购"), QStringLiteral("还有机会"), QStringLiteral("即将上线"),
        QStringLiteral("活动结束"), QStringLiteral("抢购中…")};
    for (const QString &caption : captions)
        rows.addRow(caption, link(caption));
    rows.addRow(QStringLiteral("down"), link(QStringLiteral("down")));
    auto driver = std::make_shared<FakeApplyDriver>();
    for (const QString &caption : captions)
        driver->setAnswer(link(caption), FakeApplyDriver::clicked(caption));
    driver->setAnswer(link(QStringLiteral("down")), FakeApplyDriver::notLoaded(QStringLiteral("连接被拒绝")));
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 1; }, fakeDriverSource({driver}));
    pauseAtPass(run, 3);
    QVERIFY(runUntilStopped(run, withoutWatch()));

    for (int row = 0; row < captions.size(); ++row) {
        // The number is that of the pass that was just beginning, though only two passes made
        // visits. The failed row below keeps 2, the number of its last visit.
        QCOMPARE(rows.status(row), QStringLiteral("已暂停(第3次)"));
        QCOMPARE(rows.statusCell(row).color, kStatusGrey);
        QVERIFY(!rows.statusCell(row).bold);
    }
    // What failed says so still; the states stay as the site showed them.
    QCOMPARE(rows.status(captions.size()), QStringLiteral("打开失败(第2次)"));
    QCOMPARE(rows.state(2), QStringLiteral("即将上线"));
}

// The header found in the file decides how many fields are appended. Otherwise an older file would
// get lines with one field more than its header names.
void TestRushOutcomes::recordKeepsTheColumnsOfAnOlderFile()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("applied.csv"));
    {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        // Five columns, without the caption after the click, and one line that the append must
        // keep.
        older.write("\xEF\xBB\xBF时间,标签页,商品名称,商品链接,按钮文字\r\n\"2026-01-01 "
                    "00:00:00\",\"a\",\"b\",\"c\",\"d\"\r\n");
    }
    // The comma in the name shows that a field is quoted. The last caption has no column in the
    // older file and must be left out there.
    const appliedrecord::Entry entry{QDateTime(QDate(2026, 12, 18), QTime(3, 0)), QStringLiteral("枚举抢购"),
        QStringLiteral("名,称"), link(QStringLiteral("x")), QStringLiteral("我要抢购"), QStringLiteral("抢购成功")};
    QVERIFY(appliedrecord::append(path, entry));
    QStringList lines = recordLines(path);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1),
        QStringLiteral("\"2026-12-18 03:00:00\",\"枚举抢购\",\"名,称\",\"%1\",\"我要抢购\"")
            .arg(link(QStringLiteral("x"))));

    // A new file has the new column.
    const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
    QVERIFY(appliedrecord::append(fresh, entry));
    // Read directly, because recordLines drops the header that is checked here.
    QFile file(fresh);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readLine()).contains(QStringLiteral(",按钮文字,点击后按钮文字")));
    QVERIFY(recordLines(fresh).first().endsWith(QStringLiteral(",\"抢购成功\"")));
}

// Pairs a text with its field in the file. A leading =, +, - or @ gets an apostrophe before it, so
// that a spreadsheet takes the field as text. Inner quotes are doubled and the whole is quoted:
// =HYPERLINK("x") becomes "'=HYPERLINK(""x"")".
void TestRushOutcomes::recordFieldsReachNoFormula_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << "+1"
                          << "\"'+1\"";
    QTest::newRow("minus") << "-2+3"
                           << "\"'-2+3\"";
    QTest::newRow("at") << "@SUM(A1)"
                        << "\"'@SUM(A1)\"";
    // Only the first character matters; an equals sign further on gets no apostrophe.
    QTest::newRow("inside") << "a=b"
                            << "\"a=b\"";
    // Comma and line break stay as they are, since the quotes around the field hold them together.
    QTest::newRow("line break") << "a\r\nb,c"
                                << "\"a\r\nb,c\"";
    // An empty text still becomes a pair of quotes.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void TestRushOutcomes::recordFieldsReachNoFormula()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(appliedrecord::csvField(text), field);
}

// The include below brings in the moc output, needed here because the Q_OBJECT class is defined in
// a .cpp and not in a header.
VANTREL_GUILESS_TEST_MAIN(TestRushOutcomes)
#include "tst_rushoutcomes.moc"
