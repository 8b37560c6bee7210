#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/productstore.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "enum/enumqiangpage.h"
#include "rush/openingwatcher.h"
#include "rush/pauseflags.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "signin/cloginweb.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/pagefinders.h"
#include "support/scopedanswers.h"
#include "support/webenginetestmain.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Demo products of category 1 come in a cycle of ten kinds, ids 100001 on.
int demoProductId(int kind)
{
    return 100001 + kind;
}

const QString kPending = QStringLiteral("待申请");

} // namespace

class TestRushApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void refusedWithoutSelectionOrSignIn();
    void twoPassesThenPause();
    void clearedTableDuringARunCanStillBePaused();
    void customRunOverABareTable_data();
    void customRunOverABareTable();
    void customPageRunAndTheOtherTab();
    void openingRowIsAppliedNext_data();
    void openingRowIsAppliedNext();
    void pauseWhileWatchingStopsTheReads();
    void signingInAgainDuringARun(); // last: it replaces the shared driver

private:
    void addRow(EnumQiangPage &page, const QString &link, bool checked);
    QString cell(EnumQiangPage &page, int row, int column) const;
    RushApplyRun *runOf(EnumQiangPage &page);
    int appliesOf(int productId) const;

    QTemporaryDir m_dir;
    DemoSite m_site;
    std::optional<ScopedAnswers> m_answers; // fresh for each test function
    QStringList m_notified;
};

void TestRushApply::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
    const QString path = writeDemoSettings(m_dir.path(), m_site);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
    appSettings().waitSec = 0;

    // One signed-in driver for the whole program, as the sign-in panel leaves it.
    auto *driver = new WebBrowserClick;
    addBrowserDriver(driver);
    driver->setLoginUrl(m_site.loginUrl().toString());
    driver->startLogin(QStringLiteral("alice"), m_site.password());
    // The form is submitted twice on purpose; either answer may leave a session.
    QTRY_VERIFY(m_site.stats().value(QStringLiteral("sessions")).toInt() >= 1);
    QTRY_COMPARE(driver->control()->readyState(), int(WebControl::kReadyStateComplete));
}

void TestRushApply::cleanupTestCase()
{
    clearBrowserDrivers();
    processEventsFor(50);
}

void TestRushApply::init()
{
    failOnUnexpectedWarnings();
    setSignedIn(true);
    // The runs as the tool was first made: the watch has tests of its own.
    appSettings().watch = 0;
    appSettings().watchMs = kMinWatchMs;
    m_answers.emplace();
    m_notified.clear();
    QVERIFY(m_site.resetStats());
}

void TestRushApply::addRow(EnumQiangPage &page, const QString &link, bool checked)
{
    ShangPinInfo info;
    info.title = QStringLiteral("商品") + QString::number(tableOf(page)->rowCount());
    info.url = link;
    info.state = QStringLiteral("我要抢购");
    page.appendProducts({info});
    if (checked)
        tableOf(page)->item(tableOf(page)->rowCount() - 1, EnumQiangPage::NameColumn)->setCheckState(Qt::Checked);
}

QString TestRushApply::cell(EnumQiangPage &page, int row, int column) const
{
    const QTableWidgetItem *item = tableOf(page)->item(row, column);
    return item ? item->text() : QString();
}

RushApplyRun *TestRushApply::runOf(EnumQiangPage &page)
{
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    connect(run, &RushApplyRun::firstApplied, this, [this](const QString &name) { m_notified << name; });
    return run;
}

int TestRushApply::appliesOf(int productId) const
{
    const QJsonObject applies = m_site.stats().value(QStringLiteral("applies")).toObject();
    return applies.value(QStringLiteral("per_product")).toObject().value(QString::number(productId)).toInt();
}

void TestRushApply::refusedWithoutSelectionOrSignIn()
{
    EnumQiangPage page;
    addRow(page, m_site.productUrl(demoProductId(0)).toString(), false);
    setSignedIn(false);
    page.slotQiangGou();
    // No selection is reported first; the sign-in is not even looked at.
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color='red'><B>请检查是否采集到或是否选择商品</B></font>")});

    tableOf(page)->item(0, EnumQiangPage::NameColumn)->setCheckState(Qt::Checked);
    page.slotQiangGou();
    QCOMPARE(m_answers->prompts().value(1),
        QStringLiteral("提示|<font size=5 color='red'><B>请先登录，再抢购。</B></font>"));
    QCOMPARE(m_answers->prompts().size(), 2);
    QCOMPARE(cell(page, 0, EnumQiangPage::ApplyStatusColumn), kPending);
    QCOMPARE(m_site.stats().value(QStringLiteral("applies")).toObject().value(QStringLiteral("ok")).toInt(), 0);
}

void TestRushApply::twoPassesThenPause()
{
    EnumQiangPage page;
    // Rows 0-9: one product of every kind the site has; row 10: a link with
    // "^^" in it; row 11: unchecked.
    for (int kind = 0; kind < 10; ++kind)
        addRow(page, m_site.productUrl(demoProductId(kind)).toString(), true);
    // (A fragment: the demo site's server refuses a second "?" in an address.)
    addRow(page, m_site.productUrl(demoProductId(8)).toString() + QStringLiteral("#a^^b"), true);
    addRow(page, m_site.productUrl(demoProductId(10)).toString(), false);

    int passes = 0;
    connect(runOf(page), &RushApplyRun::passStarted, &page, [&](int roundNo) {
        passes = roundNo;
        // The user confirms the pause as the third pass begins.
        if (roundNo == 3)
            page.slotPause();
    });
    page.slotQiangGou();

    QCOMPARE(passes, 3);
    QVERIFY(!enumPauseRequested);
    QVERIFY(!rushApplyActive());
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
    QVERIFY(m_answers->prompts().isEmpty());

    struct Expected
    {
        QString status;
        QString state;
        int applies;
    };
    const QString applied = QStringLiteral("已抢购");
    const QList<Expected> expected{
        {QStringLiteral("正在抢购(第2次)"), applied, 2}, // open, applied on pass 1
        {QStringLiteral("正在抢购(第2次)"), applied, 2}, // open
        {QStringLiteral("正在抢购(第2次)"), applied, 2}, // "抢购中…"
        {QStringLiteral("即将上线(检测第2次)"), QStringLiteral("即将上线"), 2}, // opens on visit 3
        {QStringLiteral("正在抢购(第2次)"), applied, 2}, // open
        {kPending, QStringLiteral("我要抢购"), 2}, // "还有机会", option off
        {kPending, QStringLiteral("我要抢购"), 2}, // "还有机会", option off
        {QStringLiteral("即将上线(检测第2次)"), QStringLiteral("即将上线"), 2},
        {QStringLiteral("继续抢购(第2次)"), QStringLiteral("活动结束"), 3}, // also row 10's product, pass 1
        {kPending, QStringLiteral("我要抢购"), 0}, // disabled button: never clicked
    };
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(cell(page, row, EnumQiangPage::ApplyStatusColumn), expected[row].status);
        QCOMPARE(cell(page, row, EnumQiangPage::StateColumn), expected[row].state);
    }
    QCOMPARE(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->foreground().color(), QColor(255, 0, 0));
    QVERIFY(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->font().bold());
    // The "^^" link is applied to its own row in both passes.
    QCOMPARE(cell(page, 10, EnumQiangPage::ApplyStatusColumn), QStringLiteral("继续抢购(第2次)"));
    QCOMPARE(cell(page, 11, EnumQiangPage::ApplyStatusColumn), kPending);

    // The site saw every active button pressed once a pass, and nothing after the pause.
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(appliesOf(demoProductId(row)), expected[row].applies + (row == 8 ? 1 : 0));
    QCOMPARE(appliesOf(demoProductId(10)), 0);

    // Each product turning "已抢购" is announced once in the run.
    QCOMPARE(m_notified,
        (QStringList{
            QStringLiteral("商品2"), QStringLiteral("商品0"), QStringLiteral("商品1"), QStringLiteral("商品4")}));
}

void TestRushApply::clearedTableDuringARunCanStillBePaused()
{
    EnumQiangPage page;
    addRow(page, m_site.productUrl(demoProductId(0)).toString(), true);
    addRow(page, m_site.productUrl(demoProductId(1)).toString(), true);

    bool acted = false;
    connect(runOf(page), &RushApplyRun::productStarted, &page, [&] {
        if (acted)
            return;
        acted = true;
        // While the first product loads, the user presses the other tab's
        // "抢购", clears the table and pauses.
        QTimer::singleShot(0, &page, [&page] {
            page.slotQiangGou();
            page.slotClear();
            page.slotPause();
        });
    });
    page.slotQiangGou();

    QVERIFY(acted);
    QCOMPARE(tableOf(page)->rowCount(), 0);
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font size=5 color='red'><B>另一个抢购正在进行，请先暂停它再开始。</B></font>")});
    QVERIFY(!enumPauseRequested);
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
    // The first product's click completed; the second row was gone before its turn.
    QCOMPARE(appliesOf(demoProductId(1)), 0);
}

void TestRushApply::customRunOverABareTable_data()
{
    QTest::addColumn<int>("keepWaiting");
    QTest::addColumn<QStringList>("secondRow");
    // A product whose button says "还有机会" (kind 5), with the option off and on.
    QTest::newRow("option off") << 0 << QStringList{QStringLiteral("失败"), QStringLiteral("活动结束")};
    QTest::newRow("option on") << 1 << QStringList{QStringLiteral("正在申请(第2次)"), QStringLiteral("还有机会")};
}

void TestRushApply::customRunOverABareTable()
{
    QFETCH(int, keepWaiting);
    QFETCH(QStringList, secondRow);
    // No page: the engine sees only a table with the custom tab's columns.
    QTableWidget widget(0, kCustomColumns.count);
    ProductTable table(&widget, kCustomColumns);
    auto addRow = [&](const QString &name, const QString &link) {
        NewProductRow row;
        row.texts = {{kCustomColumns.name, name}, {kCustomColumns.link, link}};
        table.appendRows({row});
    };
    addRow(QStringLiteral("open"), m_site.productUrl(demoProductId(0)).toString());
    // Blanks typed around a link do not reach the browser.
    addRow(QStringLiteral("chance"),
        QStringLiteral(" ") + m_site.productUrl(demoProductId(5)).toString() + QStringLiteral(" "));

    bool pauseRequested = false;
    RushApplyRun run(&table, RunKind::Custom, &pauseRequested, [keepWaiting] { return keepWaiting; });
    QStringList events;
    connect(&run, &RushApplyRun::started, this, [&] { events << QStringLiteral("started"); });
    connect(&run, &RushApplyRun::stopped, this, [&] { events << QStringLiteral("stopped"); });
    connect(&run, &RushApplyRun::productStarted, this, [&](const QString &link) { events << link; });
    connect(&run, &RushApplyRun::firstApplied, this,
        [&](const QString &name) { events << QStringLiteral("applied ") + name; });
    connect(&run, &RushApplyRun::passStarted, this, [&](int roundNo) {
        events << QStringLiteral("pass %1").arg(roundNo);
        if (roundNo == 3)
            pauseRequested = true;
    });
    run.run();

    // The first visit applies; the second sees "抢购成功".
    const QString open = m_site.productUrl(demoProductId(0)).toString();
    const QString chance = m_site.productUrl(demoProductId(5)).toString();
    QCOMPARE(events,
        (QStringList{QStringLiteral("started"), QStringLiteral("pass 1"), open, chance, QStringLiteral("pass 2"), open,
            QStringLiteral("applied open"), chance, QStringLiteral("pass 3"), QStringLiteral("stopped")}));
    QVERIFY(!pauseRequested);
    QVERIFY(!rushApplyActive());
    auto text = [&](int row, int column) { return widget.item(row, column)->text(); };
    QCOMPARE(text(0, kCustomColumns.applyStatus), QStringLiteral("正在抢购(第2次)"));
    QCOMPARE(text(0, kCustomColumns.state), QStringLiteral("已抢购"));
    QCOMPARE(text(1, kCustomColumns.applyStatus), secondRow[0]);
    QCOMPARE(text(1, kCustomColumns.state), secondRow[1]);
    const QColor stateColour = keepWaiting ? QColor(0, 0, 204) : QColor(255, 0, 0);
    QCOMPARE(widget.item(1, kCustomColumns.state)->foreground().color(), stateColour);
    QCOMPARE(widget.item(1, kCustomColumns.state)->font().bold(), !keepWaiting);
    QCOMPARE(appliesOf(demoProductId(0)), 2);
}

void TestRushApply::customPageRunAndTheOtherTab()
{
    QTemporaryDir appData;
    QVERIFY(productstore::initDatabase(appData.path(), appData.path()));
    const QStringList links{m_site.productUrl(demoProductId(0)).toString(),
        m_site.productUrl(demoProductId(9)).toString()}; // open; a disabled button
    for (const QString &link : links)
        QVERIFY(productstore::insertLink(link));
    appSettings().ziJianLou = 0;
    ZiQiangPage custom;
    if (custom.detailsPending() > 0)
        QVERIFY(QSignalSpy(&custom, &ZiQiangPage::detailsIdle).wait(15000));
    EnumQiangPage enumerated;
    addRow(enumerated, m_site.productUrl(demoProductId(1)).toString(), true);

    auto *run = custom.findChild<RushApplyRun *>(QStringLiteral("ziRun"));
    QVERIFY(run);
    QList<bool> buttonsDuringRun;
    int passes = 0;
    connect(run, &RushApplyRun::productStarted, &custom, [&] {
        for (const char *caption : {"增加", "删除", "清空所有", "抢购"})
            buttonsDuringRun << buttonOf(custom, caption)->isEnabled();
    });
    connect(run, &RushApplyRun::passStarted, &custom, [&](int roundNo) {
        passes = roundNo;
        if (roundNo == 2) {
            // The other tab's run is refused while this one runs.
            enumerated.slotQiangGou();
        }
        if (roundNo == 3) {
            // Cleared under the run, the run still stops.
            custom.slotClearAllZiLink();
            custom.slotPause();
        }
    });
    custom.slotZiQiangGou();

    QCOMPARE(passes, 3);
    QVERIFY(!ziPauseRequested);
    QVERIFY(!buttonsDuringRun.contains(true));
    for (const char *caption : {"增加", "删除", "清空所有", "抢购"})
        QVERIFY(buttonOf(custom, caption)->isEnabled());
    QCOMPARE(m_answers->prompts(), QStringList{QStringLiteral("提示|") + otherRunActiveMessage()});
    QCOMPARE(appliesOf(demoProductId(0)), 2);
    QCOMPARE(appliesOf(demoProductId(9)), 0);
    QCOMPARE(appliesOf(demoProductId(1)), 0);
    QCOMPARE(m_notified, QStringList());

    // And the other way round: a custom run is refused while the enumerated one runs.
    for (const QString &link : links) {
        QVERIFY(productstore::insertLink(link));
        custom.addProductRow(link, 0);
    }
    if (custom.detailsPending() > 0)
        QVERIFY(QSignalSpy(&custom, &ZiQiangPage::detailsIdle).wait(15000));
    connect(enumerated.findChild<RushApplyRun *>(QStringLiteral("enumRun")), &RushApplyRun::passStarted, &enumerated,
        [&](int roundNo) {
            if (roundNo == 1)
                custom.slotZiQiangGou();
            else
                enumerated.slotPause();
        });
    m_answers->takePrompts();
    enumerated.slotQiangGou();
    QCOMPARE(m_answers->prompts(), QStringList{QStringLiteral("提示|") + otherRunActiveMessage()});
    productstore::closeDatabase();
}

void TestRushApply::openingRowIsAppliedNext_data()
{
    QTest::addColumn<int>("watch");
    QTest::addColumn<int>("soonRow"); // where the product about to open stands
    QTest::addColumn<int>("openAtRow"); // opened as this row's visit begins
    QTest::addColumn<bool>("reachable"); // its page can be read
    QTest::addColumn<bool>("untick"); // the user unticks it as it opens
    QTest::addColumn<int>("visitsInPass1");
    QTest::newRow("opens before its visit") << 1 << 4 << 0 << true << false << 2;
    QTest::newRow("opens just after its visit") << 1 << 0 << 1 << true << false << 2;
    QTest::newRow("page cannot be read") << 1 << 4 << 0 << false << false << 1;
    QTest::newRow("unticked while watched") << 1 << 4 << 0 << true << true << 0;
    QTest::newRow("watching off") << 0 << 4 << 0 << true << false << 1;
}

void TestRushApply::openingRowIsAppliedNext()
{
    QFETCH(int, watch);
    QFETCH(int, soonRow);
    QFETCH(int, openAtRow);
    QFETCH(bool, reachable);
    QFETCH(bool, untick);
    QFETCH(int, visitsInPass1);
    appSettings().watch = watch;

    // Kind 7 stays "即将上线" until the site is told to open it.
    const int soonId = demoProductId(7) + 10 * soonRow;
    const QString soon = reachable ? m_site.productUrl(soonId).toString()
                                   : QStringLiteral("http://127.0.0.1:1/goods/%1.html").arg(soonId);
    QTableWidget widget(0, kEnumeratedColumns.count);
    ProductTable table(&widget, kEnumeratedColumns);
    QStringList links;
    // Enough rows after the opening that the watch reads it well within the pass.
    for (int row = 0, open = 0; row < 8; ++row) {
        const bool isSoon = row == soonRow;
        const QString link = isSoon ? soon : m_site.productUrl(demoProductId(open++ % 2) + 10 * row).toString();
        NewProductRow cells;
        cells.checkable = true;
        cells.texts = {{kEnumeratedColumns.name, QStringLiteral("p%1").arg(row)}, {kEnumeratedColumns.link, link}};
        cells.styled = {{kEnumeratedColumns.state,
            {isSoon ? QStringLiteral("即将上线") : QStringLiteral("我要抢购"), QColor(0, 0, 204), false}}};
        table.appendRows({cells});
        widget.item(row, 0)->setCheckState(Qt::Checked);
        links << link;
    }

    bool pauseRequested = false;
    RushApplyRun run(&table, RunKind::Enumerated, &pauseRequested, [] { return 0; });
    QStringList pass1;
    int pass = 0;
    connect(&run, &RushApplyRun::passStarted, this, [&](int roundNo) {
        pass = roundNo;
        if (roundNo == 2)
            pauseRequested = true;
    });
    connect(&run, &RushApplyRun::productStarted, this, [&](const QString &link) {
        if (pass != 1)
            return;
        pass1 << link;
        if (link == links[openAtRow] && pass1.count(link) == 1) {
            QVERIFY(m_site.openProduct(soonId));
            if (untick)
                widget.item(soonRow, 0)->setCheckState(Qt::Unchecked);
        }
    });
    run.run();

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
        QVERIFY(served > openAtRow);
        if (soonRow > openAtRow)
            QVERIFY(served < pass1.lastIndexOf(soon));
        QCOMPARE(widget.item(soonRow, kEnumeratedColumns.state)->text(), QStringLiteral("已抢购"));
        const QJsonObject stats = m_site.stats();
        QVERIFY(stats.value(QStringLiteral("first_apply_ms")).toObject().contains(QString::number(soonId)));
    }
    if (!reachable) {
        QCOMPARE(widget.item(soonRow, kEnumeratedColumns.applyStatus)->text(), QStringLiteral("打开失败(第1次)"));
        // The narrow column elides it; hovering shows it whole.
        QCOMPARE(widget.item(soonRow, kEnumeratedColumns.applyStatus)->toolTip(), QStringLiteral("打开失败(第1次)"));
        QCOMPARE(widget.item(soonRow, kEnumeratedColumns.state)->text(), QStringLiteral("即将上线"));
    }
}

void TestRushApply::pauseWhileWatchingStopsTheReads()
{
    appSettings().watch = 1;
    QTableWidget widget(0, kEnumeratedColumns.count);
    ProductTable table(&widget, kEnumeratedColumns);
    const QString open = m_site.productUrl(demoProductId(0)).toString();
    const QString soon = m_site.productUrl(demoProductId(7)).toString();
    for (const QString &link : {open, soon}) {
        NewProductRow cells;
        cells.checkable = true;
        cells.texts = {{kEnumeratedColumns.name, link}, {kEnumeratedColumns.link, link}};
        cells.styled = {{kEnumeratedColumns.state, {QStringLiteral("即将上线"), QColor(0, 0, 204), false}}};
        table.appendRows({cells});
        widget.item(widget.rowCount() - 1, 0)->setCheckState(Qt::Checked);
    }
    bool pauseRequested = false;
    RushApplyRun run(&table, RunKind::Enumerated, &pauseRequested, [] { return 0; });
    QStringList visited;
    connect(&run, &RushApplyRun::productStarted, this, [&](const QString &link) {
        visited << link;
        // Opened and paused while its page is being watched.
        QVERIFY(m_site.openProduct(demoProductId(7)));
        pauseRequested = true;
    });
    run.run();
    QCOMPARE(visited, QStringList{open});
    QVERIFY(!pauseRequested);

    // Nothing is read once the run has stopped.
    const auto detailReads = [this] {
        return m_site.stats().value(QStringLiteral("requests")).toObject().value(QStringLiteral("detail")).toInt();
    };
    processEventsFor(200);
    const int reads = detailReads();
    processEventsFor(1500);
    QCOMPARE(detailReads(), reads);
}

void TestRushApply::signingInAgainDuringARun()
{
    CLoginWeb panel; // (clears the signed-in flag, as at start-up)
    panel.findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(QStringLiteral("bob"));
    panel.findChild<QLineEdit *>(QStringLiteral("passwdEdit"))->setText(m_site.password());
    setSignedIn(true);
    EnumQiangPage page;
    addRow(page, m_site.productUrl(demoProductId(0)).toString(), true);
    addRow(page, m_site.productUrl(demoProductId(1)).toString(), true);

    const QPointer<WebBrowserClick> first = browserDrivers().value(0);
    QVERIFY(first);
    bool pressed = false;
    int passes = 0;
    RushApplyRun *run = runOf(page);
    connect(run, &RushApplyRun::productStarted, &page, [&] {
        if (pressed)
            return;
        pressed = true;
        // While the first product loads, the user signs in again.
        QTimer::singleShot(0, &panel, [&panel] { panel.slotLogin(); });
    });
    connect(run, &RushApplyRun::passStarted, &page, [&] {
        if (++passes == 2)
            page.slotPause();
    });
    page.slotQiangGou();

    QVERIFY(pressed);
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    QVERIFY(drivers.first() && drivers.first() != first);
    // The dropped driver finished its product first, then went.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(cell(page, 0, EnumQiangPage::ApplyStatusColumn), QStringLiteral("正在抢购(第1次)"));
    QCOMPARE(cell(page, 1, EnumQiangPage::ApplyStatusColumn), QStringLiteral("正在抢购(第1次)"));
    QCOMPARE(appliesOf(demoProductId(0)), 1);
    QCOMPARE(appliesOf(demoProductId(1)), 1);
}

VANTREL_WEBENGINE_TEST_MAIN(TestRushApply)
#include "tst_rushapply.moc"
