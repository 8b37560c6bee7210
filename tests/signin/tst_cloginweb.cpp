/*
 * Runs the sign-in panel against real browser drivers and two local servers, then reads the
 * outcome from its status label, the recorded prompts, the driver list and the servers' counts. A
 * sign-in starts either from a press of the panel's button or from a SessionKeeper that is told
 * the session ended. DemoSite has a working sign-in form, while FixtureServer gives pages without
 * one, so failures can be produced at will. Settings and the driver list are shared by the whole
 * process, so they are rebuilt before each test row. Outcomes arrive through the event loop, which
 * is why most checks after a press poll with a time limit.
 */
#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "signin/cloginweb.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/fixtureserver.h"
#include "support/loopwait.h"
#include "support/scopedanswers.h"
#include "support/shorttimings.h"
#include "support/webenginetestmain.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

class TestCLoginWeb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void blankFieldsArePrompted_data();
    void blankFieldsArePrompted();
    void fieldsAtStart_data();
    void fieldsAtStart();
    void maskBoxWritesTheFileOnly();
    void loginButtonIsStyledLikeTheOthers();
    void twoRetriesThenTheFailurePrompt();
    void secondPressDuringSignIn();
    void signsInAgainstTheDemoSite_data();
    void signsInAgainstTheDemoSite();
    void wrongPasswordTakesTheFailurePath();
    void keeperSignsInThroughThePanel_data();
    void keeperSignsInThroughThePanel();
    void keeperCancelsTheSignIn();

private:
    void useSettings(const QList<QPair<QString, QString>> &extra = {});
    static void fill(CLoginWeb &panel, const QString &user, const QString &password);
    static QPushButton *loginButton(CLoginWeb &panel);
    static void press(CLoginWeb &panel);
    static QString status(CLoginWeb &panel);
    // A listed driver for the keeper's sign-ins, as "登录" leaves one.
    WebBrowserClick *listDriver();
    int demoSignIns(const QString &which);

    // Holds the settings file. The program folder is pointed here, so the code under test and
    // these tests read and write the same file.
    QTemporaryDir m_dir;
    DemoSite m_site;
    FixtureServer m_fixture;
    CommonSk *m_sk = nullptr;
    std::optional<ScopedAnswers> m_answers; // fresh for each test function
};

// The order matters: the site must be running before init() writes settings that refer to it, and
// the folder override must be in place before useSettings() compares its path with
// settingsFilePath().
void TestCLoginWeb::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    // An error page: it completes loading but holds no form.
    m_fixture.addPage("/noform", "<html><body><h1>502 Bad Gateway</h1></body></html>");
    // The 1.5 second hold gives tests a window in which a sign-in is surely still waiting for its
    // page, so they can press again or cancel in the middle of it.
    m_fixture.get("/slow-noform", [](const FixtureRequest &, FixtureResponse &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.setContent("<html><body>busy</body></html>", "text/html");
    });
    QVERIFY(m_fixture.start());
    m_sk = new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
}

// Qt Test calls this before each data row too, so a row never sees the settings, prompts or
// drivers of the row before it.
void TestCLoginWeb::init()
{
    failOnUnexpectedWarnings();
    useSettings();
    // emplace() destroys the previous object before building the next, so the prompt list starts
    // empty and exact comparisons hold.
    m_answers.emplace();
    // Request counts are compared as totals, for example 3 and then 4, so they have to start from
    // zero.
    m_fixture.clearLog();
    clearBrowserDrivers();
}

void TestCLoginWeb::cleanup()
{
    // Runs after a failed check as well, so a driver left in the middle of a sign-in doesn't reach
    // into the next test.
    clearBrowserDrivers();
}

// Replaces the settings in memory as a whole with what was just written to the file. Direct
// changes to appSettings() are lost by this call, so a test that needs both calls this first and
// sets its fields afterwards.
void TestCLoginWeb::useSettings(const QList<QPair<QString, QString>> &extra)
{
    const QString path = writeDemoSettings(m_dir.path(), m_site, extra);
    QVERIFY(!path.isEmpty());
    // The file written must be the one the program would open; otherwise a panel that saves a
    // setting would change a different file from the one loaded here.
    QCOMPARE(path, settingsFilePath());
    appSettings() = loadSettingsFile(path);
}

// Relies on the object names userEdit and passwdEdit; findChild() returns null for any other name.
void TestCLoginWeb::fill(CLoginWeb &panel, const QString &user, const QString &password)
{
    panel.findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(user);
    panel.findChild<QLineEdit *>(QStringLiteral("passwdEdit"))->setText(password);
}

QPushButton *TestCLoginWeb::loginButton(CLoginWeb &panel)
{
    // Styled buttons share the skin's object name; the caption tells this one apart.
    for (QPushButton *button : panel.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("登录"))
            return button;
    }
    return nullptr;
}

// click() runs directly connected slots before it returns, so callers can look at the status and
// the driver list straight after a press. A failed check here leaves this helper but not the
// calling test.
void TestCLoginWeb::press(CLoginWeb &panel)
{
    QPushButton *button = loginButton(panel);
    QVERIFY(button);
    button->click();
}

QString TestCLoginWeb::status(CLoginWeb &panel)
{
    return panel.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
}

// Address and timings are set before the driver is listed, so whoever takes it from the list finds
// it ready. A test may still change the address through the returned pointer before the sign-in
// begins.
WebBrowserClick *TestCLoginWeb::listDriver()
{
    auto *driver = new WebBrowserClick;
    driver->setTimings(shortDriverTimings());
    driver->setLoginUrl(m_site.loginUrl().toString());
    addBrowserDriver(driver);
    return driver;
}

// Takes "ok" or "failed". A missing key, or a missing "signins" object, reads as 0 because Qt's
// JSON accessors fall back to empty values.
int TestCLoginWeb::demoSignIns(const QString &which)
{
    return m_site.stats().value(QStringLiteral("signins")).toObject().value(which).toInt();
}

void TestCLoginWeb::blankFieldsArePrompted_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("user of blanks only") << "   "
                                         << "demo";
    QTest::newRow("no password") << "alice"
                                 << "";
}

// Both rows must stop before a browser is made: one prompt, no listed driver and an unchanged
// status. Three spaces count as a missing user name although the field is not empty.
void TestCLoginWeb::blankFieldsArePrompted()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    CLoginWeb panel;
    fill(panel, user, password);
    press(panel);
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=4 color='red'><B>请写入用户名和密码！</B></font>")});
    QVERIFY(browserDrivers().isEmpty());
    QCOMPARE(status(panel), CLoginWeb::notSignedInText());
}

// The stored account is bob in both rows. An empty user column means that both fields must stay
// empty, which is what autologin 0 leads to; with 1 the name and its password are filled in.
void TestCLoginWeb::fieldsAtStart_data()
{
    QTest::addColumn<QString>("showPasswd");
    QTest::addColumn<QString>("autoLogin");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("user");

    QTest::newRow("masked, no auto sign-in") << "1"
                                             << "0" << true << "";
    QTest::newRow("plain, stored account filled in") << "0"
                                                     << "1" << false << "bob";
}

void TestCLoginWeb::fieldsAtStart()
{
    QFETCH(QString, showPasswd);
    QFETCH(QString, autoLogin);
    QFETCH(bool, masked);
    QFETCH(QString, user);

    useSettings({{QStringLiteral("show/passwd"), showPasswd}, {QStringLiteral("main/autologin"), autoLogin}});
    // Set after useSettings(), which would overwrite it, and before the panel is built, because
    // the fields are checked right after construction.
    appSettings().lgUser = QStringLiteral("bob");
    appSettings().lgPasswd = QStringLiteral("pw-of-bob");
    CLoginWeb panel;
    auto *passwd = panel.findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    QCOMPARE(passwd->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
    QCOMPARE(panel.findChild<QCheckBox *>(QStringLiteral("maskBox"))->isChecked(), masked);
    QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("userEdit"))->text(), user);
    QCOMPARE(passwd->text(), user.isEmpty() ? QString() : QStringLiteral("pw-of-bob"));
    // Filling the fields never signs in by itself.
    QVERIFY(browserDrivers().isEmpty());
    QCOMPARE(status(panel), CLoginWeb::notSignedInText());
    QVERIFY(!signedIn());
}

// Ticking the box changes the file at once but leaves the running program alone. After unticking,
// the file holds 0 while memory still holds 1 and the password stays masked.
void TestCLoginWeb::maskBoxWritesTheFileOnly()
{
    CLoginWeb panel;
    auto *box = panel.findChild<QCheckBox *>(QStringLiteral("maskBox"));
    auto *passwd = panel.findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    QVERIFY(box->isChecked());
    box->setChecked(false);
    QCOMPARE(loadSettingsFile(settingsFilePath()).showPasswd, 0);
    QCOMPARE(appSettings().showPasswd, 1);
    QCOMPARE(passwd->echoMode(), QLineEdit::Password);

    box->setChecked(true);
    QCOMPARE(loadSettingsFile(settingsFilePath()).showPasswd, 1);
    // File and memory both hold 1 again here, so a newly built panel has to open with the box
    // ticked.
    CLoginWeb restarted;
    QVERIFY(restarted.findChild<QCheckBox *>(QStringLiteral("maskBox"))->isChecked());
}

void TestCLoginWeb::loginButtonIsStyledLikeTheOthers()
{
    CLoginWeb panel;
    QPushButton *button = loginButton(panel);
    QVERIFY(button);
    // The skin's rule for styled buttons matches this name.
    QCOMPARE(button->objectName(), QStringLiteral("okButton"));
    QCOMPARE(button->size(), QSize(75, 25));
}

// A panel has two automatic retries for its lifetime, not for each press. The first press
// therefore loads the page 1 + 2 = 3 times before it prompts, and the second adds a single load,
// making 4, and prompts again.
void TestCLoginWeb::twoRetriesThenTheFailurePrompt()
{
    appSettings().loginUrl = m_fixture.url(QStringLiteral("/noform"));
    const QString failure = QStringLiteral(
        "提示|<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>");
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), QStringLiteral("wrong"));
    press(panel);
    // Nothing is decided inside the press.
    QCOMPARE(status(panel), CLoginWeb::signingInText());
    LOOP_TRY_COMPARE_WITH_TIMEOUT(m_answers->prompts(), QStringList{failure}, 20000);
    // Read as soon as the first prompt is there, so it also shows that the earlier attempts failed
    // without prompting.
    QCOMPARE(m_fixture.count(QStringLiteral("GET /noform")), 3);
    QCOMPARE(status(panel), CLoginWeb::failedText());

    // The retries are spent: the next press tries once and reports then.
    press(panel);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(m_answers->prompts(), (QStringList{failure, failure}), 20000);
    QCOMPARE(m_fixture.count(QStringLiteral("GET /noform")), 4);
    QVERIFY(!signedIn());
}

// A second press replaces the running sign-in instead of queueing behind it or being ignored. The
// old browser window is gone when the press returns, whereas the old driver is deleted a little
// later through the event loop, hence the direct check for one and the polled check for the other.
void TestCLoginWeb::secondPressDuringSignIn()
{
    appSettings().loginUrl = m_fixture.url(QStringLiteral("/slow-noform"));
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), QStringLiteral("wrong"));
    press(panel);
    // value(0) yields a null pointer for an empty list, so the next check fails cleanly where
    // first() would assert. QPointer turns null when its object is deleted, which the later checks
    // rely on.
    const QPointer<WebBrowserClick> first = browserDrivers().value(0);
    QVERIFY(first);
    // Attached before the second press so that a failure reported while the driver is being
    // dropped would be counted.
    QSignalSpy firstReports(first.data(), &WebBrowserClick::sigLoginFail);
    const QPointer<QWidget> firstBrowser = first->control()->window();
    // Pressed again while the slow sign-in page is on the way.
    LOOP_TRY_COMPARE(m_fixture.count(QStringLiteral("GET /slow-noform")), 1);
    press(panel);

    // The replaced sign-in's browser went at once, not when its waits ended.
    QVERIFY(firstBrowser.isNull());
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    QVERIFY(drivers.first() && drivers.first() != first);
    // The dropped driver goes, and says nothing the panel would take for the
    // new sign-in's outcome.
    LOOP_TRY_VERIFY(first.isNull());
    QCOMPARE(firstReports.count(), 0);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(status(panel), CLoginWeb::failedText(), 30000);
    // One prompt for two presses: the replaced sign-in added none of its own.
    QCOMPARE(m_answers->prompts().size(), 1);
}

void TestCLoginWeb::signsInAgainstTheDemoSite_data()
{
    QTest::addColumn<QString>("shenqing");
    QTest::addColumn<int>("settleMs"); // after the sign-in, before the status says so
    // This row waits for the default pause that the panel uses outside tests; the other row uses
    // the short one.
    QTest::newRow("browser hidden, the program's settling pause") << "0" << CLoginWeb::Timings().settleAfterSignInMs;
    QTest::newRow("browser shown") << "1" << shortSignInTimings().settleAfterSignInMs;
}

void TestCLoginWeb::signsInAgainstTheDemoSite()
{
    QFETCH(QString, shenqing);
    QFETCH(int, settleMs);
    useSettings({{QStringLiteral("show/shenqing"), shenqing}});
    QVERIFY(m_site.resetStats());
    CLoginWeb panel;
    CLoginWeb::Timings timings = shortSignInTimings();
    timings.settleAfterSignInMs = settleMs;
    panel.setTimings(timings);
    QVERIFY(!signedIn());
    // The blanks around the name must not keep the sign-in from succeeding.
    fill(panel, QStringLiteral(" alice "), m_site.password());
    press(panel);

    LOOP_TRY_COMPARE_WITH_TIMEOUT(status(panel), CLoginWeb::signedInText(), 20000);
    QVERIFY(signedIn());
    QVERIFY(m_answers->prompts().isEmpty());
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    // The show/shenqing setting decides whether the browser window is visible; the sign-in itself
    // has to work either way.
    QCOMPARE(drivers.first()->control()->window()->isVisible(), shenqing == QLatin1String("1"));
    // At least one rather than exactly one, since a single attempt may submit the form more than
    // once.
    LOOP_TRY_VERIFY(
        m_site.stats().value(QStringLiteral("signins")).toObject().value(QStringLiteral("ok")).toInt() >= 1);
}

void TestCLoginWeb::wrongPasswordTakesTheFailurePath()
{
    QVERIFY(m_site.resetStats());
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), m_site.password() + QStringLiteral("-typo"));
    press(panel);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(status(panel), CLoginWeb::failedText(), 30000);

    // Three attempts (two retries, then the prompt), each submitting the
    // form once or twice, and each shown the form again.
    const QJsonObject signIns = m_site.stats().value(QStringLiteral("signins")).toObject();
    // Three attempts with one or two submissions each give 3 to 6 failures, so only the lower
    // bound is fixed.
    QVERIFY(signIns.value(QStringLiteral("failed")).toInt() >= 3);
    QCOMPARE(signIns.value(QStringLiteral("ok")).toInt(), 0);
    QCOMPARE(status(panel), CLoginWeb::failedText());
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。"
                           "</B></font>")});
    QVERIFY(!signedIn());
}

void TestCLoginWeb::keeperSignsInThroughThePanel_data()
{
    QTest::addColumn<QString>("autoLogin");
    QTest::addColumn<QString>("password"); // the stored one; %1: the site's
    QTest::addColumn<bool>("panelGone");
    QTest::addColumn<int>("verdictNumber"); // a SessionKeeper::Verdict
    QTest::addColumn<QString>("statusAfter");

    const int resume = int(SessionKeeper::Verdict::Resume);
    const int noPassword = int(SessionKeeper::Verdict::StopNoStoredPassword);
    QTest::newRow("stored password") << "1"
                                     << "%1" << false << resume << CLoginWeb::signedInText();
    QTest::newRow("wrong stored password, three times")
        << "1"
        << "%1-typo" << false << int(SessionKeeper::Verdict::StopSignInFailed) << CLoginWeb::failedText();
    // A password is stored in this row, yet the verdict is the one for a missing password: with
    // autologin 0 the stored account is not used for signing in again.
    QTest::newRow("no automatic sign-in") << "0"
                                          << "%1" << false << noPassword << CLoginWeb::expiredText();
    // Without a panel nobody can sign in for the keeper, and it must still answer. The empty
    // status is never compared, as there is no label left to read.
    QTest::newRow("the panel has gone") << "1"
                                        << "%1" << true << noPassword << QString();
}

void TestCLoginWeb::keeperSignsInThroughThePanel()
{
    QFETCH(QString, autoLogin);
    QFETCH(QString, password);
    QFETCH(bool, panelGone);
    QFETCH(int, verdictNumber);
    const auto verdict = SessionKeeper::Verdict(verdictNumber);
    QFETCH(QString, statusAfter);

    useSettings({{QStringLiteral("main/autologin"), autoLogin}});
    appSettings().lgUser = QStringLiteral("carol");
    // arg() puts the site's password in place of %1, so "%1-typo" becomes that password followed
    // by "-typo" and is refused.
    appSettings().lgPasswd = password.arg(m_site.password());
    QVERIFY(m_site.resetStats());
    // Declared before the panel that is built on it, so it is destroyed after the panel.
    SessionKeeper keeper;
    keeper.setMinGapMs(0);
    auto panel = std::make_unique<CLoginWeb>(keeper);
    panel->setTimings(shortSignInTimings());
    listDriver();
    if (panelGone)
        panel.reset();

    // The callback shares ownership of the list. This local goes out of scope before the keeper
    // does, and the list stays valid for as long as the keeper holds the callback.
    auto verdicts = std::make_shared<QList<SessionKeeper::Verdict>>();
    keeper.sessionEnded([verdicts](SessionKeeper::Verdict v) { verdicts->append(v); });
    LOOP_TRY_COMPARE_WITH_TIMEOUT(verdicts->size(), 1, 30000);
    QCOMPARE(int(verdicts->first()), verdictNumber);
    if (panel)
        QCOMPARE(status(*panel), statusAfter);
    QCOMPARE(signedIn(), verdict == SessionKeeper::Verdict::Resume);
    if (verdict == SessionKeeper::Verdict::Resume)
        QCOMPARE(demoSignIns(QStringLiteral("ok")), 1);
    if (verdict == SessionKeeper::Verdict::StopSignInFailed)
        QCOMPARE(demoSignIns(QStringLiteral("ok")), 0);
    // Failed and successful sign-ins add up to zero, so no form was submitted at all.
    if (verdict == SessionKeeper::Verdict::StopNoStoredPassword)
        QCOMPARE(m_site.stats().value(QStringLiteral("signins")).toObject().value(QStringLiteral("failed")).toInt()
                + demoSignIns(QStringLiteral("ok")),
            0);
    QVERIFY(!browserDrivers().first()->isSigningIn());
}

void TestCLoginWeb::keeperCancelsTheSignIn()
{
    // The run that asked is paused while the panel signs in for it: the
    // driver's sign-in ends at once, and the panel says the session is
    // still ended. The keeper hears nothing more.
    useSettings({{QStringLiteral("main/autologin"), QStringLiteral("1")}});
    appSettings().lgUser = QStringLiteral("dave");
    appSettings().lgPasswd = m_site.password();
    appSettings().loginUrl = m_fixture.url(QStringLiteral("/slow-noform"));
    SessionKeeper keeper;
    keeper.setMinGapMs(0);
    CLoginWeb panel(keeper);
    panel.setTimings(shortSignInTimings());
    WebBrowserClick *driver = listDriver();
    // Replaces the demo site's address that listDriver() set, so that the sign-in hangs on the
    // slow page long enough to be withdrawn.
    driver->setLoginUrl(appSettings().loginUrl);
    QSignalSpy ended(&keeper, &SessionKeeper::signInEnded);
    bool answered = false;
    const quint64 ticket = keeper.sessionEnded([&answered](SessionKeeper::Verdict) { answered = true; });
    LOOP_TRY_VERIFY(driver->isSigningIn());
    QCOMPARE(status(panel), CLoginWeb::signingInText());
    // Once the request has arrived, the answer is still up to 1.5 seconds away, so the withdrawal
    // below falls in the middle of the load.
    LOOP_TRY_COMPARE(m_fixture.count(QStringLiteral("GET /slow-noform")), 1);
    keeper.withdraw(ticket);
    // No event loop runs between the withdrawal and these three checks: the driver, the status and
    // the signal must all have changed inside withdraw().
    QVERIFY(!driver->isSigningIn());
    QCOMPARE(status(panel), CLoginWeb::expiredText());
    QCOMPARE(ended.count(), 1);
    // The page's late end, and whatever the panel might still report, have
    // come by now.
    QTest::qWait(1800);
    // The 1800 ms wait is longer than the 1500 ms for which the server holds the page, so a late
    // answer would have shown up as a second signal or a changed status.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!answered);
    QCOMPARE(status(panel), CLoginWeb::expiredText());
    QVERIFY(!signedIn());
}

// The class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to link.
VANTREL_WEBENGINE_TEST_MAIN(TestCLoginWeb)
#include "tst_cloginweb.moc"
