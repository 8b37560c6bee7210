#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "signin/cloginweb.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/fixtureserver.h"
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

private:
    void useSettings(const QList<QPair<QString, QString>> &extra = {});
    static void fill(CLoginWeb &panel, const QString &user, const QString &password);
    static QPushButton *loginButton(CLoginWeb &panel);
    static void press(CLoginWeb &panel);
    static QString status(CLoginWeb &panel);

    QTemporaryDir m_dir;
    DemoSite m_site;
    FixtureServer m_fixture;
    CommonSk *m_sk = nullptr;
    std::optional<ScopedAnswers> m_answers; // fresh for each test function
};

void TestCLoginWeb::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    // An error page: it completes loading but holds no form.
    m_fixture.addPage("/noform", "<html><body><h1>502 Bad Gateway</h1></body></html>");
    m_fixture.get("/slow-noform", [](const FixtureRequest &, FixtureResponse &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.setContent("<html><body>busy</body></html>", "text/html");
    });
    QVERIFY(m_fixture.start());
    m_sk = new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
}

void TestCLoginWeb::init()
{
    failOnUnexpectedWarnings();
    useSettings();
    m_answers.emplace();
    m_fixture.clearLog();
    clearBrowserDrivers();
}

void TestCLoginWeb::cleanup()
{
    clearBrowserDrivers();
}

void TestCLoginWeb::useSettings(const QList<QPair<QString, QString>> &extra)
{
    const QString path = writeDemoSettings(m_dir.path(), m_site, extra);
    QVERIFY(!path.isEmpty());
    QCOMPARE(path, settingsFilePath());
    appSettings() = loadSettingsFile(path);
}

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

void TestCLoginWeb::blankFieldsArePrompted_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("user of blanks only") << "   "
                                         << "demo";
    QTest::newRow("no password") << "alice"
                                 << "";
}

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

void TestCLoginWeb::twoRetriesThenTheFailurePrompt()
{
    appSettings().loginUrl = m_fixture.url(QStringLiteral("/noform"));
    const QString failure = QStringLiteral(
        "提示|<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>");
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), QStringLiteral("wrong"));
    press(panel);
    QCOMPARE(m_fixture.count(QStringLiteral("GET /noform")), 3);
    QCOMPARE(status(panel), CLoginWeb::failedText());
    QCOMPARE(m_answers->prompts(), QStringList{failure});

    // The retries are spent: the next press tries once and reports at once.
    press(panel);
    QCOMPARE(m_fixture.count(QStringLiteral("GET /noform")), 4);
    QCOMPARE(m_answers->prompts(), (QStringList{failure, failure}));
    QVERIFY(!signedIn());
}

void TestCLoginWeb::secondPressDuringSignIn()
{
    appSettings().loginUrl = m_fixture.url(QStringLiteral("/slow-noform"));
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), QStringLiteral("wrong"));
    QPointer<WebBrowserClick> first;
    QPointer<QWidget> firstBrowser;
    bool firstBrowserGone = false;
    std::unique_ptr<QSignalSpy> firstReports;
    QTimer::singleShot(300, &panel, [&] {
        first = browserDrivers().value(0);
        if (first)
            firstReports = std::make_unique<QSignalSpy>(first.data(), &WebBrowserClick::sigLoginFail);
        firstBrowser = first ? first->control()->window() : nullptr;
        // Looked at while the second sign-in is still under way.
        QTimer::singleShot(200, &panel, [&] { firstBrowserGone = firstBrowser.isNull(); });
        press(panel);
    });
    press(panel);

    QVERIFY(first);
    // The replaced sign-in's browser went at once, not when its waits ended.
    QVERIFY(firstBrowserGone);
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    QVERIFY(drivers.first() && drivers.first() != first);
    // The dropped driver goes once its own sign-in has returned, and says
    // nothing the panel would take for the new sign-in's outcome.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(firstReports->count(), 0);
    QCOMPARE(status(panel), CLoginWeb::failedText());
}

void TestCLoginWeb::signsInAgainstTheDemoSite_data()
{
    QTest::addColumn<QString>("shenqing");
    QTest::addColumn<int>("settleMs"); // after the sign-in, before the status says so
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
    fill(panel, QStringLiteral(" alice "), m_site.password());
    press(panel);

    QCOMPARE(status(panel), CLoginWeb::signedInText());
    QVERIFY(signedIn());
    QVERIFY(m_answers->prompts().isEmpty());
    const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
    QCOMPARE(drivers.size(), 1);
    QCOMPARE(drivers.first()->control()->window()->isVisible(), shenqing == QLatin1String("1"));
    QTRY_VERIFY(m_site.stats().value(QStringLiteral("signins")).toObject().value(QStringLiteral("ok")).toInt() >= 1);
}

void TestCLoginWeb::wrongPasswordTakesTheFailurePath()
{
    QVERIFY(m_site.resetStats());
    CLoginWeb panel;
    panel.setTimings(shortSignInTimings());
    fill(panel, QStringLiteral("alice"), m_site.password() + QStringLiteral("-typo"));
    press(panel);

    // Three attempts (two retries, then the prompt), each submitting the
    // form once or twice, and each shown the form again.
    const QJsonObject signIns = m_site.stats().value(QStringLiteral("signins")).toObject();
    QVERIFY(signIns.value(QStringLiteral("failed")).toInt() >= 3);
    QCOMPARE(signIns.value(QStringLiteral("ok")).toInt(), 0);
    QCOMPARE(status(panel), CLoginWeb::failedText());
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。"
                           "</B></font>")});
    QVERIFY(!signedIn());
}

VANTREL_WEBENGINE_TEST_MAIN(TestCLoginWeb)
#include "tst_cloginweb.moc"
