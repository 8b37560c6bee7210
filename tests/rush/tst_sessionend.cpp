// The signed-in session ends in the middle of a run, against the demo site
// that sends product pages of a request without a session to its sign-in
// page: the run notices it, the panel says so, and the run signs in again by
// itself when the user stored a password, or stops and asks. A site that
// takes each sign-in without starting a session stops the run after three.

#include "browser/browserdrivers.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/clock.h"
#include "core/runhistory.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "kit/elidedlabel.h"
#include "rush/runschedule.h"
#include "rush/rushapplyrun.h"
#include "rush/sessionkeeper.h"
#include "rush/tabrun.h"
#include "signin/cloginweb.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/logcapture.h"
#include "support/loopwait.h"
#include "support/pagefinders.h"
#include "support/runevents.h"
#include "support/scopedanswers.h"
#include "support/shorttimings.h"
#include "support/webenginetestmain.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

DemoSite::Options sessionSite()
{
    DemoSite::Options options;
    options.pages = 1;
    options.perPage = 4;
    options.requireSession = true;
    // Applies stay held for the whole test: nothing is won.
    options.holdApplySeconds = 600;
    // Distinct, so that a log line holding it is found.
    options.password = QStringLiteral("pw-7Rk2-night");
    return options;
}

// Signs in through the panel's fields and "登录", as the user does; the
// panel's status label, once it says so (null when it did not).
QLabel *signInThroughPanel(CLoginWeb &panel, const QString &password)
{
    panel.setTimings(shortSignInTimings());
    panel.findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(QStringLiteral("alice"));
    panel.findChild<QLineEdit *>(QStringLiteral("passwdEdit"))->setText(password);
    auto *status = panel.findChild<QLabel *>(QStringLiteral("statusLabel"));
    buttonOf(panel, "登录")->click();
    if (!waitInLoop([status] { return status->text() == CLoginWeb::signedInText(); }, 30000))
        return nullptr;
    return status;
}

// One product row of the page, ticked.
void addTickedRow(EnumQiangPage &page, const DemoSite &site, int productId)
{
    ShangPinInfo info;
    info.title = QStringLiteral("商品%1").arg(productId);
    info.url = site.productUrl(productId).toString();
    info.state = QStringLiteral("我要抢购");
    page.appendProducts({info});
    tableOf(page)->item(tableOf(page)->rowCount() - 1, EnumQiangPage::NameColumn)->setCheckState(Qt::Checked);
}

} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sessionEndsDuringARun_data();
    void sessionEndsDuringARun();
    void signInsThatGiveNoSessionStopTheRun();
    void scheduledStartMendsTheSessionAMinuteBefore();

private:
    QTemporaryDir m_dir;
    DemoSite m_site{sessionSite()};
};

void TestSessionEnd::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
}

void TestSessionEnd::init()
{
    failOnUnexpectedWarnings();
    const QString path = writeDemoSettings(m_dir.path(), m_site);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
    appSettings().waitSec = 0;
    appSettings().watch = 0;
    QVERIFY(m_site.resetStats());
}

void TestSessionEnd::cleanup()
{
    clearBrowserDrivers();
    QTest::qWait(50);
}

void TestSessionEnd::sessionEndsDuringARun_data()
{
    QTest::addColumn<bool>("passwordStored");
    QTest::newRow("password stored") << true;
    QTest::newRow("no password stored") << false;
}

void TestSessionEnd::sessionEndsDuringARun()
{
    QFETCH(bool, passwordStored);
    if (passwordStored) {
        appSettings().autoLogin = 1;
        appSettings().lgUser = QStringLiteral("alice");
        appSettings().lgPasswd = m_site.password();
    }
    ScopedAnswers answers;
    const LogCapture log;
    // A keeper of its own: the process's would carry the minute since the
    // last row's sign-in over into this one.
    SessionKeeper keeper;
    CLoginWeb panel(keeper);
    EnumQiangPage page;
    // Short sign-in pauses: the program's own are run by the driver's and
    // the panel's tests.
    QLabel *status = signInThroughPanel(panel, m_site.password());
    QVERIFY(status);

    // Products the run goes on clicking (an apply the site holds, "即将上线"
    // for two visits): a won one would be left alone, and its page never
    // show the ended session.
    for (int id : {100003, 100004}) {
        ShangPinInfo info;
        info.title = QStringLiteral("商品%1").arg(id);
        info.url = m_site.productUrl(id).toString();
        info.state = QStringLiteral("我要抢购");
        page.appendProducts({info});
        tableOf(page)->item(tableOf(page)->rowCount() - 1, EnumQiangPage::NameColumn)->setCheckState(Qt::Checked);
    }
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    run->setSessionKeeper(&keeper);
    QList<PassSummary> summaries;
    connect(run, &RushApplyRun::passEnded, &page, [&](const PassSummary &summary) {
        summaries << summary;
        if (summaries.size() == 1) {
            // The site ends every session after the first pass.
            QVERIFY(m_site.expireSessions());
        } else if (!summaries.last().signedOut) {
            page.slotPause(); // answered by the default "是"
        }
    });
    page.slotQiangGou();
    QVERIFY(waitUntilStopped(run, 90000));
    QVERIFY(summaries.size() >= 2);
    // The automatic sign-in logs as "登录" does, never the password.
    QVERIFY(!log.mentions(m_site.password()));
    QCOMPARE(log.mentions(QStringLiteral("auto_sign_in")), passwordStored);
    // Each product counts once, under its last outcome: signed in again,
    // the product is counted by what its page then showed.
    QCOMPARE(summaries.at(1).signedOut, passwordStored ? 0 : 1);
    const QJsonObject stats = m_site.stats();
    // The sign-in page once, not a flood.
    QCOMPARE(stats.value(QStringLiteral("signed_out_redirects")).toInt(), 1);
    QCOMPARE(tableOf(page)->item(0, EnumQiangPage::ApplyStatusColumn)->text().startsWith(QStringLiteral("未登录")),
        !passwordStored);
    if (passwordStored) {
        // Signed in again through the same driver; the product it was on
        // and the next are applied to again.
        QCOMPARE(status->text(), CLoginWeb::signedInText());
        QVERIFY(signedIn());
        // Applies went through in two sessions: before the end and after.
        const QJsonObject applies = stats.value(QStringLiteral("applies")).toObject();
        QCOMPARE(applies.value(QStringLiteral("per_session")).toObject().size(), 2);
        // Paused afterwards: nothing says a run is under way.
        QCOMPARE(tableOf(page)->item(1, EnumQiangPage::ApplyStatusColumn)->text().left(3), QStringLiteral("已暂停"));
        QVERIFY(!answers.prompts().join(QString()).contains(QStringLiteral("登录已失效")));
    } else {
        QCOMPARE(status->text(), CLoginWeb::expiredText());
        QVERIFY(!signedIn());
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(answers.prompts(), QStringList{QStringLiteral("提示|") + signedOutPrompt()});
        // The second product was not visited once the session had ended,
        // and its status no longer says a run is under way.
        QCOMPARE(tableOf(page)->item(1, EnumQiangPage::ApplyStatusColumn)->text(), QStringLiteral("已暂停(第2次)"));
    }
}

void TestSessionEnd::signInsThatGiveNoSessionStopTheRun()
{
    // The site answers every good sign-in as a success but starts no session,
    // so the product page is the sign-in page after each.
    DemoSite::Options options = sessionSite();
    options.signInNoSession = true;
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    const QString path = writeDemoSettings(m_dir.path(), site);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
    appSettings().waitSec = 0;
    appSettings().watch = 0;
    appSettings().autoLogin = 1;
    appSettings().lgUser = QStringLiteral("alice");
    appSettings().lgPasswd = site.password();
    ScopedAnswers answers;
    SessionKeeper keeper;
    keeper.setMinGapMs(0);
    RunHistory history(m_dir.filePath(QStringLiteral("nosession.db")));
    recordSessionEvents(keeper, history);
    CLoginWeb panel(keeper);
    EnumQiangPage page;
    QLabel *status = signInThroughPanel(panel, site.password());
    QVERIFY(status);
    addTickedRow(page, site, 100003);
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    run->setSessionKeeper(&keeper);
    page.slotQiangGou();
    QVERIFY(waitUntilStopped(run, 60000));

    // The user's sign-in and three automatic ones, each followed by the
    // sign-in page where the product should be; then the run stops and asks.
    const QJsonObject stats = site.stats();
    const int signIns = 1 + SessionKeeper::kMaxFailuresInRow;
    QCOMPARE(stats.value(QStringLiteral("signins")).toObject().value(QStringLiteral("ok")).toInt(), signIns);
    QCOMPARE(stats.value(QStringLiteral("signed_out_redirects")).toInt(), signIns);
    QCOMPARE(answers.prompts(), QStringList{QStringLiteral("提示|") + signInAgainFailedPrompt()});
    QCOMPARE(status->text(), CLoginWeb::failedText());
    QVERIFY(!signedIn());
    runhistory::Filter failed;
    failed.kind = runhistory::Kind::SignInFailed;
    QStringList details;
    for (const runhistory::Event &event : history.events(failed))
        details << event.detail;
    QCOMPARE(details, QStringList(SessionKeeper::kMaxFailuresInRow, QStringLiteral("登录后仍未登录")));
    runhistory::Filter again;
    again.kind = runhistory::Kind::SignedInAgain;
    QCOMPARE(history.events(again).size(), 0);
}

void TestSessionEnd::scheduledStartMendsTheSessionAMinuteBefore()
{
    // Armed for five minutes from now, with the session ended meanwhile: a
    // minute before the start the signed-in browser looks at the product
    // (pressing nothing), finds the sign-in page and signs in again, well
    // before the opening.
    appSettings().autoLogin = 1;
    appSettings().lgUser = QStringLiteral("alice");
    appSettings().lgPasswd = m_site.password();
    ScopedAnswers answers;
    SessionKeeper keeper;
    CLoginWeb panel(keeper);
    EnumQiangPage page;
    QLabel *status = signInThroughPanel(panel, m_site.password());
    QVERIFY(status);
    addTickedRow(page, m_site, 100003);
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    run->setSessionKeeper(&keeper);
    auto *schedule = page.findChild<RunSchedule *>(QStringLiteral("enumSchedule"));
    schedule->setSessionKeeper(&keeper);
    QSignalSpy ended(schedule, &RunSchedule::sessionFoundEnded);
    page.findChild<QCheckBox *>(QStringLiteral("scheduleBox"))->setChecked(true);
    page.findChild<QLineEdit *>(QStringLiteral("scheduleTime"))
        ->setText(QTime::currentTime().addSecs(300).toString(QStringLiteral("HH:mm:ss")));
    QVERIFY(m_site.resetStats());
    page.slotQiangGou();
    auto *line = page.findChild<ElidedLabel *>(QStringLiteral("runSummary"));
    // Once the site's clock is read, the start has its moment.
    LOOP_TRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("网站时间比本机")), 10000);
    QVERIFY(m_site.expireSessions());

    Clock::advanceMonotonicMs(4 * 60 * 1000 + 5000);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(
        m_site.stats().value(QStringLiteral("signins")).toObject().value(QStringLiteral("ok")).toInt(), 1, 30000);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(status->text(), CLoginWeb::signedInText(), 30000);
    // Nothing was pressed, and the run waits for its moment.
    const QJsonObject applies = m_site.stats().value(QStringLiteral("applies")).toObject();
    QCOMPARE(applies.value(QStringLiteral("ok")).toInt() + applies.value(QStringLiteral("rejected")).toInt(), 0);
    QVERIFY(schedule->isArmed());
    QVERIFY(!run->isRunning());
    QCOMPARE(answers.prompts(), QStringList());
    schedule->disarm();
}

VANTREL_WEBENGINE_TEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
