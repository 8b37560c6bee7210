#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/productstore.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "enum/enumqiangpage.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "signin/cloginweb.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/loopwait.h"
#include "support/pagefinders.h"
#include "support/runevents.h"
#include "support/scopedanswers.h"
#include "support/webenginetestmain.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Demo products of category 1 come in a cycle of ten kinds, ids 100001 on.
int demoProductId(int kind)
{
    return 100001 + kind;
}

const QString kPending = QStringLiteral("待申请");

// The site holds an apply to its rushing product for longer than any test
// runs: its page reads "抢购中…" to the session on every later pass.
DemoSite::Options holdingSite()
{
    DemoSite::Options options;
    options.holdApplySeconds = 600;
    return options;
}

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
    void bothTabsRunTogether();
    void siteThatSaysSlowDownIsWaitedOut();
    void signingInAgainDuringARun(); // last: it replaces the shared driver

private:
    void addRow(EnumQiangPage &page, const QString &link, bool checked);
    QString cell(EnumQiangPage &page, int row, int column) const;
    RushApplyRun *runOf(EnumQiangPage &page);
    int appliesOf(int productId) const;

    QTemporaryDir m_dir;
    DemoSite m_site{holdingSite()};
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
    LOOP_TRY_VERIFY(m_site.stats().value(QStringLiteral("sessions")).toInt() >= 1);
    LOOP_TRY_COMPARE(driver->control()->readyState(), int(WebControl::kReadyStateComplete));
}

void TestRushApply::cleanupTestCase()
{
    clearBrowserDrivers();
    QTest::qWait(50);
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
    SiteReadBudget::forgetAll();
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
    connect(run, &RushApplyRun::won, this, [this](const QString &name) { m_notified << name; });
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

    // The apply browser loads no picture: a product page is one request.
    const int picturesBefore = m_site.stats().value(QStringLiteral("images")).toInt();
    int passes = 0;
    connect(runOf(page), &RushApplyRun::passStarted, &page, [&](int roundNo) {
        passes = roundNo;
        // The user confirms the pause as the third pass begins.
        if (roundNo == 3)
            page.slotPause();
    });
    page.slotQiangGou();
    QVERIFY(waitUntilStopped(page.findChild<RushApplyRun *>(QStringLiteral("enumRun"))));

    QCOMPARE(passes, 3);
    QCOMPARE(m_site.stats().value(QStringLiteral("images")).toInt(), picturesBefore);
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
    // What a pass left under way reads as paused once the run stopped.
    const QString paused = QStringLiteral("已暂停(第3次)");
    const QList<Expected> expected{
        // Open products: the site confirms the click at once ("抢购成功"
        // after it), and the run leaves them alone from then on.
        {QStringLiteral("抢购成功(第1次)"), applied, 1}, // open
        {QStringLiteral("抢购成功(第1次)"), applied, 1}, // open
        {paused, applied, 2}, // "抢购中…" after the click, still held on pass 2
        {paused, QStringLiteral("即将上线"), 2}, // opens on visit 3
        {QStringLiteral("抢购成功(第1次)"), applied, 1}, // open
        {kPending, QStringLiteral("我要抢购"), 2}, // "还有机会", option off
        {kPending, QStringLiteral("我要抢购"), 2}, // "还有机会", option off
        {paused, QStringLiteral("即将上线"), 2},
        {paused, QStringLiteral("活动结束"), 3}, // also row 10's product, pass 1
        {kPending, QStringLiteral("我要抢购"), 0}, // disabled button: never clicked
    };
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(cell(page, row, EnumQiangPage::ApplyStatusColumn), expected[row].status);
        QCOMPARE(cell(page, row, EnumQiangPage::StateColumn), expected[row].state);
    }
    QCOMPARE(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->foreground().color(), QColor(255, 0, 0));
    QVERIFY(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->font().bold());
    // The narrow column elides it; hovering shows it whole, with what the
    // button said before and after the click.
    QCOMPARE(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->toolTip(),
        QStringLiteral("抢购成功(第1次)\n点击前: 我要抢购\n点击后: 抢购成功"));
    QCOMPARE(tableOf(page)->item(2, EnumQiangPage::ApplyStatusColumn)->foreground().color(), kStatusGrey);
    // The "^^" link is applied to its own row in both passes.
    QCOMPARE(cell(page, 10, EnumQiangPage::ApplyStatusColumn), paused);
    QCOMPARE(cell(page, 11, EnumQiangPage::ApplyStatusColumn), kPending);

    // The site saw every active button pressed once a pass, and nothing after the pause.
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(appliesOf(demoProductId(row)), expected[row].applies + (row == 8 ? 1 : 0));
    QCOMPARE(appliesOf(demoProductId(10)), 0);

    // Each product the site confirmed is announced once in the run, as its
    // click is confirmed; the held one is not.
    QCOMPARE(m_notified, (QStringList{QStringLiteral("商品0"), QStringLiteral("商品1"), QStringLiteral("商品4")}));
}

void TestRushApply::siteThatSaysSlowDownIsWaitedOut()
{
    // The site answers the signed-in browser 429 for two seconds: the run
    // loads nothing more from it until its hold (5 s, as the browser cannot
    // read the Retry-After) is over, then goes on with the same product.
    EnumQiangPage page;
    addRow(page, m_site.productUrl(demoProductId(0)).toString(), true);
    RushApplyRun *run = runOf(page);
    QStringList lines;
    connect(run, &RushApplyRun::lineChanged, &page, [&lines](const QString &line) { lines << line; });
    QList<PassSummary> summaries;
    connect(run, &RushApplyRun::passEnded, &page, [&summaries](const PassSummary &summary) { summaries << summary; });
    connect(run, &RushApplyRun::passStarted, &page, [&page](int roundNo) {
        if (roundNo == 2)
            page.slotPause();
    });
    QVERIFY(m_site.throttleBrowser(2));
    page.slotQiangGou();
    QVERIFY(waitUntilStopped(run));

    const QJsonObject throttled = m_site.stats().value(QStringLiteral("browser_throttled")).toObject();
    QCOMPARE(throttled.value(QStringLiteral("count")).toInt(), 1);
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
        [](const QString &line) { return line.endsWith(QStringLiteral("网站限流,稍后重试")); }));
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().notLoaded, 0);
    QCOMPARE(summaries.first().applied, 1);
    QCOMPARE(cell(page, 0, EnumQiangPage::ApplyStatusColumn), QStringLiteral("抢购成功(第1次)"));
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
        // While the first product loads, the user presses "抢购" again (it is
        // off, and a run going is left as it is), clears the table and pauses.
        QTimer::singleShot(0, &page, [&page] {
            page.slotQiangGou();
            page.slotClear();
            page.slotPause();
        });
    });
    page.slotQiangGou();
    QVERIFY(waitUntilStopped(page.findChild<RushApplyRun *>(QStringLiteral("enumRun"))));

    QVERIFY(acted);
    QCOMPARE(tableOf(page)->rowCount(), 0);
    QCOMPARE(m_answers->prompts(), QStringList());
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
    // The second row was gone before its turn.
    QCOMPARE(appliesOf(demoProductId(1)), 0);
}

void TestRushApply::bothTabsRunTogether()
{
    // Both tabs run at once over the one signed-in driver; pausing one
    // leaves the other applying.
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

    auto *customRun = custom.findChild<RushApplyRun *>(QStringLiteral("ziRun"));
    auto *enumRun = enumerated.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    QVERIFY(customRun && enumRun);
    QList<bool> buttonsDuringRun;
    connect(customRun, &RushApplyRun::productStarted, &custom, [&] {
        for (const char *caption : {"增加", "删除", "清空所有", "抢购"})
            buttonsDuringRun << buttonOf(custom, caption)->isEnabled();
    });
    bool enumRanWhenCustomStopped = false;
    connect(customRun, &RushApplyRun::passStarted, &custom, [&](int roundNo) {
        if (roundNo == 2)
            enumerated.slotQiangGou();
        if (roundNo == 4) {
            // Cleared under the run, the run still stops.
            custom.slotClearAllZiLink();
            custom.slotPause();
        }
    });
    connect(customRun, &RushApplyRun::stopped, &custom, [&] { enumRanWhenCustomStopped = enumRun->isRunning(); });
    int enumPasses = 0;
    connect(enumRun, &RushApplyRun::passStarted, &enumerated, [&](int roundNo) {
        enumPasses = roundNo;
        if (!customRun->isRunning() && roundNo >= 3)
            enumerated.slotPause();
    });
    custom.slotZiQiangGou();
    QVERIFY(waitUntilStopped(customRun));
    QVERIFY(waitUntilStopped(enumRun));

    QVERIFY(enumRanWhenCustomStopped);
    QVERIFY(enumPasses >= 3);
    QVERIFY(!buttonsDuringRun.contains(true));
    for (const char *caption : {"增加", "删除", "清空所有", "抢购"})
        QVERIFY(buttonOf(custom, caption)->isEnabled());
    QVERIFY(buttonOf(enumerated, "抢购")->isEnabled());
    QCOMPARE(m_answers->prompts(), QStringList());
    // Each open product pressed once: from then on it reads "抢购成功".
    QCOMPARE(appliesOf(demoProductId(0)), 1);
    QCOMPARE(appliesOf(demoProductId(9)), 0);
    QCOMPARE(appliesOf(demoProductId(1)), 1);
    productstore::closeDatabase();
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
    QVERIFY(waitUntilStopped(run));

    QVERIFY(pressed);
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    QVERIFY(drivers.first() && drivers.first() != first);
    // The dropped driver gave its product up at once and went; the next
    // product waited for the new sign-in and went through the new driver.
    LOOP_TRY_VERIFY(first.isNull());
    QCOMPARE(cell(page, 0, EnumQiangPage::ApplyStatusColumn), kPending);
    QCOMPARE(cell(page, 1, EnumQiangPage::ApplyStatusColumn), QStringLiteral("抢购成功(第1次)"));
    QCOMPARE(appliesOf(demoProductId(0)), 0);
    QCOMPARE(appliesOf(demoProductId(1)), 1);
}

VANTREL_WEBENGINE_TEST_MAIN(TestRushApply)
#include "tst_rushapply.moc"
