#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/settingsstore.h"

#include "support/fixtureserver.h"
#include "support/shorttimings.h"
#include "support/webenginetestmain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <QWidget>
#include <chrono>
#include <limits>
#include <thread>

namespace {

// The log is read only for what it must (the plain http note) or must never
// (the password) hold; what a call did is read from its outcome, its signals
// and the fixture server's request log.
QStringList g_messages;
int g_plainHttpWarnings = 0; // over the whole run
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    g_plainHttpWarnings += message.startsWith(QLatin1String("loginurl_plain_http")) ? 1 : 0;
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

std::string page(const std::string &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body + "</body></html>";
}

// A click handler that tells the server which element was pressed.
std::string hit(const std::string &id)
{
    return "onclick=\"fetch('/hit?" + id + "', {method: 'POST', keepalive: true})\"";
}

const char kPassword[] = "s3cret-Pw";

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

} // namespace

class TestWebBrowserClick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void signIn_data();
    void signIn();
    void signInWaitsForTheAnswer();
    void applyButton_data();
    void applyButton();
    void waitSecAddsOneStep();
    void imagesLoadOnlyWhenShown();
    void closingMinimises();
    void retiredDriverOutlivesItsRunningCall();
    void stalledSignInPageFails();
    void replacedSignInEmitsNothing();
    void signInEndsWhenStopped();
    void refusedLinkIsNeverLoaded_data();
    void refusedLinkIsNeverLoaded();
    void stopWaitingEndsThePauseAfterAClick_data();
    void stopWaitingEndsThePauseAfterAClick();
    void plainHttpSignInAddressWarnsOnce();

private:
    FixtureServer m_server;
    QPointer<WebBrowserClick> m_driver;
};

void TestWebBrowserClick::initTestCase()
{
    const std::string form_end = "<input type=\"submit\" value=\"登录\"></form>";
    m_server.addPage("/caps",
        page("<form method=\"post\" action=\"/done\">"
             "<input type=\"text\" name=\"UserName\"><input type=\"password\" name=\"PassWord\">"
             "<input type=\"text\" name=\"user\">"
            + form_end));
    m_server.addPage("/submit-first",
        page("<form method=\"post\" action=\"/done\"><input type=\"submit\" value=\"go\">"
             "<input name=\"username\"><input type=\"password\" name=\"password\">"
             "</form>"));
    m_server.addPage("/button-only",
        page("<form method=\"post\" action=\"/done\"><input name=\"username\">"
             "<input type=\"password\" name=\"password\">"
             "<button type=\"submit\">登录</button></form>"));
    m_server.get("/error", [](const FixtureRequest &, FixtureResponse &res) {
        res.status = 500;
        res.setContent(page("<h1>服务器错误</h1>"), "text/html; charset=utf-8");
    });
    m_server.post("/done", [this](const FixtureRequest &req, FixtureResponse &res) {
        m_server.record(QStringLiteral("posted ") + QString::fromStdString(req.body));
        res.setContent(page("ok"), "text/html; charset=utf-8");
    });
    // Sign-in pages whose site refuses the account: it shows the form again
    // with an error, as after a wrong password, or answers with an error.
    const auto refusingForm = [](const std::string &action) {
        return page("<form method=\"post\" action=\"" + action
            + "\"><input name=\"username\"><input type=\"password\" name=\"password\">"
              "<input type=\"submit\" value=\"登录\"></form>");
    };
    m_server.get("/form-again", [refusingForm](const FixtureRequest &req, FixtureResponse &res) {
        const std::string error = req.hasParam("error") ? "<p>用户名或密码错误</p>" : "";
        res.setContent(page(error) + refusingForm("/refused"), "text/html; charset=utf-8");
    });
    m_server.post("/refused", [this](const FixtureRequest &req, FixtureResponse &res) {
        m_server.record(QStringLiteral("posted ") + QString::fromStdString(req.body));
        res.redirect("/form-again?error=1", 302);
    });
    m_server.addPage("/form-error", refusingForm("/broken"));
    m_server.post("/broken", [this](const FixtureRequest &req, FixtureResponse &res) {
        m_server.record(QStringLiteral("posted ") + QString::fromStdString(req.body));
        res.status = 503;
        res.setContent(page("<h1>服务暂不可用</h1>"), "text/html; charset=utf-8");
    });
    // The answer takes longer than the pauses around the two submits.
    m_server.addPage("/form-slow", refusingForm("/slow-answer"));
    m_server.post("/slow-answer", [this](const FixtureRequest &req, FixtureResponse &res) {
        m_server.record(QStringLiteral("posted ") + QString::fromStdString(req.body));
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        res.redirect("/welcome", 302);
    });
    m_server.addPage("/welcome", page("欢迎"));
    m_server.post("/hit", [](const FixtureRequest &, FixtureResponse &res) { res.setContent("", "text/plain"); });

    // The sign-in page moves to another host name of the same server.
    m_server.get("/to-localhost", [this](const FixtureRequest &, FixtureResponse &res) {
        res.redirect(m_server.url(QStringLiteral("/caps"))
                         .replace(QLatin1String("127.0.0.1"), QLatin1String("localhost"))
                         .toStdString(),
            302);
    });
    m_server.get("/to-caps", [](const FixtureRequest &, FixtureResponse &res) { res.redirect("/caps", 302); });

    m_server.addPage("/padded", page("<a class=\"  btn-buy  \" " + hit("padded") + ">我要抢购</a>"));
    m_server.addPage("/disabled", page("<a class=\"btn-buy btn-buy-disable\" " + hit("disabled") + ">活动结束</a>"));
    m_server.addPage("/several",
        page("<a class=\"btn-buy btn-buy-disable\" " + hit("off")
            + ">活动结束</a>"
              "<a class=\"btn-buy\" "
            + hit("first")
            + ">抢购成功</a>"
              "<a class=\"btn-buy\" "
            + hit("second") + ">还有机会</a>"));
    m_server.addPage("/none", page("<a class=\"btn-sell\" " + hit("none") + ">我要抢购</a>"));
    m_server.addPage("/noisy",
        page("<script>alert('a'); confirm('c'); prompt('p'); window.open('/none');"
             "window.onbeforeunload = function () { return 'stay'; };</script>"
             "<a class=\"btn-buy\" onclick=\"alert('x'); window.open('/none'); "
             "fetch('/hit?noisy', {method: 'POST', keepalive: true})\">抢购中(3)</a>"));
    m_server.get("/moved", [](const FixtureRequest &, FixtureResponse &res) { res.redirect("/padded", 302); });
    m_server.get("/pictured", [](const FixtureRequest &req, FixtureResponse &res) {
        res.setContent(page("<img src=\"/img.png?" + req.param("n") + "\" width=10 height=10>"), "text/html");
    });
    m_server.get("/img.png",
        [](const FixtureRequest &, FixtureResponse &res) { res.setContent("not really a picture", "image/png"); });
    m_server.get("/slow", [](const FixtureRequest &, FixtureResponse &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.setContent(page("slow"), "text/html");
    });
    m_server.addStall("/stall");
    QVERIFY(m_server.start());

    g_previousHandler = qInstallMessageHandler(captureMessage);
    m_driver = new WebBrowserClick;
}

void TestWebBrowserClick::cleanupTestCase()
{
    delete m_driver.data();
    qInstallMessageHandler(g_previousHandler);
}

void TestWebBrowserClick::init()
{
    failOnUnexpectedWarnings();
    g_messages.clear();
    m_server.clearLog();
    appSettings().waitSec = 0;
    m_driver->setTimings(shortDriverTimings());
}

void TestWebBrowserClick::signIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("posted"); // empty: nothing may be posted
    QTest::addColumn<bool>("otherHost"); // the form was on a host it must not be given to

    QTest::newRow("field names in capitals, other names left empty")
        << "/caps" << true << QStringLiteral("posted UserName=alice&PassWord=%1&user=").arg(QLatin1String(kPassword))
        << false;
    QTest::newRow("submit before the fields is clicked with them empty")
        << "/submit-first" << true << QStringLiteral("posted username=&password=") << false;
    QTest::newRow("redirect on the same host")
        << "/to-caps" << true << QStringLiteral("posted UserName=alice&PassWord=%1&user=").arg(QLatin1String(kPassword))
        << false;
    QTest::newRow("a button element is no submit input") << "/button-only" << false << QString() << false;
    QTest::newRow("error page without a form") << "/error" << false << QString() << false;
    QTest::newRow("redirect to another host is not filled") << "/to-localhost" << false << QString() << true;
    QTest::newRow("the form comes back with an error")
        << "/form-again" << false << QStringLiteral("posted username=alice&password=%1").arg(QLatin1String(kPassword))
        << false;
    QTest::newRow("the form is answered with an HTTP error")
        << "/form-error" << false << QStringLiteral("posted username=alice&password=%1").arg(QLatin1String(kPassword))
        << false;
}

void TestWebBrowserClick::signIn()
{
    QFETCH(QString, path);
    QFETCH(bool, succeeds);
    QFETCH(QString, posted);
    QFETCH(bool, otherHost);

    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    m_driver->setLoginUrl(m_server.url(path));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));

    QCOMPARE(success.count(), succeeds ? 1 : 0);
    QCOMPARE(failure.count(), succeeds ? 0 : 1);
    if (posted.isEmpty()) {
        QCOMPARE(m_server.count(QStringLiteral("POST")), 0);
    } else {
        QTRY_VERIFY2(m_server.requests().contains(posted), qPrintable(m_server.requests().join(QLatin1Char('\n'))));
    }
    for (const QString &line : std::as_const(g_messages))
        QVERIFY2(!line.contains(QLatin1String(kPassword)), qPrintable(line));
    if (otherHost) {
        // The form was there to fill, on a host that is not the sign-in site's.
        QCOMPARE(m_driver->control()->url().host(), QStringLiteral("localhost"));
        QCOMPARE(m_server.count(QStringLiteral("GET /caps")), 1);
    }
}

void TestWebBrowserClick::signInWaitsForTheAnswer()
{
    // The program's own pauses around the two submits, which the answer
    // outlasts.
    m_driver->setTimings(WebBrowserClick::Timings());
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/form-slow")));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    QCOMPARE(success.count(), 1);
    // The answer is shown: a page loaded next cannot cut the sign-in off.
    QCOMPARE(m_driver->control()->url().path(), QStringLiteral("/welcome"));
    QCOMPARE(m_server.count(QStringLiteral("GET /welcome")), 1);
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
}

void TestWebBrowserClick::applyButton_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hit"); // the one press the server must see, if any
    QTest::addColumn<int>("outcome");

    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("class padded with blanks") << "/padded" << true << "我要抢购"
                                              << "POST /hit?padded" << int(WebBrowserClick::ClickOutcome::Clicked);
    QTest::newRow("only the disabled button")
        << "/disabled" << false << untouched << QString() << int(WebBrowserClick::ClickOutcome::NoButton);
    QTest::newRow("first active of several") << "/several" << true << "抢购成功"
                                             << "POST /hit?first" << int(WebBrowserClick::ClickOutcome::Clicked);
    QTest::newRow("no apply button") << "/none" << false << untouched << QString()
                                     << int(WebBrowserClick::ClickOutcome::NoButton);
    QTest::newRow("alerts, confirms and pop-ups") << "/noisy" << true << "抢购中(3)"
                                                  << "POST /hit?noisy" << int(WebBrowserClick::ClickOutcome::Clicked);
    QTest::newRow("redirect to a product page") << "/moved" << true << "我要抢购"
                                                << "POST /hit?padded" << int(WebBrowserClick::ClickOutcome::Clicked);
    // The session ended: the site sends the product page to its sign-in
    // form, or shows a form in its place. A form on another host is no
    // word about the session.
    const int out = int(WebBrowserClick::ClickOutcome::SignedOut);
    QTest::newRow("sent to the sign-in page") << "/to-caps" << false << untouched << QString() << out;
    QTest::newRow("sign-in form again, with an error") << "/form-again" << false << untouched << QString() << out;
    QTest::newRow("sign-in form on another host")
        << "/to-localhost" << false << untouched << QString() << int(WebBrowserClick::ClickOutcome::NoButton);
    // A page that did not load is told apart from one without a button.
    QTest::newRow("nothing listening") << closedPortUrl() << false << untouched << QString()
                                       << int(WebBrowserClick::ClickOutcome::NotLoaded);
}

void TestWebBrowserClick::applyButton()
{
    QFETCH(QString, path);
    QFETCH(bool, clicked);
    QFETCH(QString, caption);
    QFETCH(QString, hit);
    QFETCH(int, outcome);

    const int windowsBefore = QApplication::topLevelWidgets().size();
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    QString text = QStringLiteral("untouched");
    const QString address = path.startsWith(QLatin1Char('/')) ? m_server.url(path) : path;
    auto result = WebBrowserClick::ClickOutcome::RefusedLink;
    QCOMPARE(m_driver->startClick(address + QStringLiteral("?time=10:00:000"), text, &result), clicked);
    QCOMPARE(int(result), outcome);
    QCOMPARE(text, caption);
    if (!hit.isEmpty())
        QTRY_COMPARE(m_server.count(hit), 1);
    // A press that must not happen would have reached the server by now.
    processEventsFor(300);
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), hit.isEmpty() ? 0 : 1);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
}

void TestWebBrowserClick::waitSecAddsOneStep()
{
    appSettings().waitSec = 1;
    // The stop check is asked once before each step and never ends the pause.
    int asked = 0;
    m_driver->setStopWaiting([&asked] {
        ++asked;
        return false;
    });
    QString text;
    const bool clicked = m_driver->startClick(m_server.url(QStringLiteral("/padded")), text);
    m_driver->setStopWaiting({});
    QVERIFY(clicked);
    QCOMPARE(asked, 2);
}

void TestWebBrowserClick::imagesLoadOnlyWhenShown()
{
    QVERIFY(m_driver->loadUrl(m_server.url(QStringLiteral("/pictured?n=1"))));
    QCOMPARE(m_server.count(QStringLiteral("GET /img.png?1")), 0);

    m_driver->showBrowser();
    BrowserWindow *window = m_driver->control()->window();
    QVERIFY(window->isVisible());
    QVERIFY(!window->size().isEmpty()); // also where no window manager maximises it
    QCOMPARE(window->windowTitle(), QStringLiteral("软件后台申请画面(便于查看，一般最小化)"));
    QVERIFY(m_driver->loadUrl(m_server.url(QStringLiteral("/pictured?n=2"))));
    QTRY_COMPARE(m_server.count(QStringLiteral("GET /img.png?2")), 1);
}

void TestWebBrowserClick::closingMinimises()
{
    QPointer<BrowserWindow> window = m_driver->control()->window();
    window->show();
    QVERIFY(!window->close());
    QVERIFY(window);
    QVERIFY(window->isMinimized());
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
}

void TestWebBrowserClick::retiredDriverOutlivesItsRunningCall()
{
    QPointer<WebBrowserClick> driver = new WebBrowserClick;
    QPointer<BrowserWindow> window = driver->control()->window();
    bool aliveAfterRetire = false;
    QTimer::singleShot(300, driver, [&] {
        driver->retire();
        processEventsFor(50);
        aliveAfterRetire = !driver.isNull();
    });
    QVERIFY(driver->loadUrl(m_server.url(QStringLiteral("/slow"))));
    QVERIFY(aliveAfterRetire);
    QTRY_VERIFY(driver.isNull());
    QVERIFY(window.isNull());

    QPointer<WebBrowserClick> idle = new WebBrowserClick;
    idle->retire();
    QTRY_VERIFY(idle.isNull());
}

void TestWebBrowserClick::stalledSignInPageFails()
{
    // The program's own page limit, waited out.
    m_driver->setTimings(WebBrowserClick::Timings());
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/stall")));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    // Past the page limit the sign-in has failed; it is not still under way.
    QCOMPARE(success.count(), 0);
    QCOMPARE(failure.count(), 1);
    QCOMPARE(m_server.count(QStringLiteral("GET /stall")), 1);
    QCOMPARE(m_server.count(QStringLiteral("POST")), 0);

    // The next page loads as usual.
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
}

void TestWebBrowserClick::replacedSignInEmitsNothing()
{
    // Its own driver: a retired one goes away.
    QPointer<WebBrowserClick> replaced = new WebBrowserClick;
    QSignalSpy success(replaced.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(replaced.data(), &WebBrowserClick::sigLoginFail);
    replaced->setLoginUrl(m_server.url(QStringLiteral("/stall")));
    // A new "登录" drops the driver while its page is still on the way.
    QTimer::singleShot(500, replaced.data(), [&replaced] { replaced->retire(); });
    replaced->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    QCOMPARE(success.count() + failure.count(), 0);
    QTRY_VERIFY(replaced.isNull());
}

void TestWebBrowserClick::signInEndsWhenStopped()
{
    // A pause during an automatic sign-in: the slow answer is not waited for,
    // and nothing is emitted. The stop comes during the pause before the
    // submit button, which must end at once; held for its minute, the
    // sign-in would post.
    WebBrowserClick::Timings timings = shortDriverTimings();
    timings.beforeButtonMs = 60000;
    m_driver->setTimings(timings);
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/form-slow")));
    bool stop = false;
    QTimer::singleShot(500, [&stop] { stop = true; });
    const WebBrowserClick::SignInResult result
        = m_driver->signIn(QStringLiteral("alice"), QString::fromLatin1(kPassword), [&stop] { return stop; });
    QCOMPARE(result, WebBrowserClick::SignInResult::Stopped);
    QCOMPARE(m_server.count(QStringLiteral("POST")), 0);
    QCOMPARE(success.count() + failure.count(), 0);
}

void TestWebBrowserClick::refusedLinkIsNeverLoaded_data()
{
    QTest::addColumn<QString>("link");

    // Each would reach the fixture server or change the page's title if run.
    const QString beacon = m_server.url(QStringLiteral("/hit?refused"));
    QTest::newRow("javascript:") << QStringLiteral(
        "javascript:document.title='ran';fetch('/hit?refused',{method:'POST',keepalive:true})");
    QTest::newRow("javascript: in capitals, after blanks") << QStringLiteral("  JavaScript:document.title='ran'");
    QTest::newRow("data:") << QStringLiteral("data:text/html,<script>fetch('%1',{method:'POST'})</script>").arg(beacon);
    QTest::newRow("file:") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("about:") << QStringLiteral("about:blank");
    QTest::newRow("empty") << QString();
}

void TestWebBrowserClick::refusedLinkIsNeverLoaded()
{
    QFETCH(QString, link);

    // The signed-in page a javascript: link would run in.
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
    const QUrl before = m_driver->control()->url();
    m_server.clearLog();

    text = QStringLiteral("untouched");
    auto outcome = WebBrowserClick::ClickOutcome::Clicked;
    QVERIFY(!m_driver->startClick(link, text, &outcome));
    QCOMPARE(outcome, WebBrowserClick::ClickOutcome::RefusedLink);
    QCOMPARE(text, QStringLiteral("untouched"));
    QVERIFY(!m_driver->loadUrl(link));

    // Whatever the link would have done had time to happen by now.
    processEventsFor(500);
    QCOMPARE(m_server.count(QStringLiteral("GET")), 0);
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), 0);
    QCOMPARE(m_driver->control()->url(), before);
    QCOMPARE(m_driver->control()->window()->page()->title(), QStringLiteral("t"));
}

void TestWebBrowserClick::stopWaitingEndsThePauseAfterAClick_data()
{
    QTest::addColumn<int>("waitSec");
    QTest::addColumn<int>("stepsBeforeStop");

    QTest::newRow("30 s, paused after two steps") << 30 << 2;
    QTest::newRow("INT_MAX s, paused after one step") << std::numeric_limits<int>::max() << 1;
    QTest::newRow("paused before the first step") << 5 << 0;
}

void TestWebBrowserClick::stopWaitingEndsThePauseAfterAClick()
{
    QFETCH(int, waitSec);
    QFETCH(int, stepsBeforeStop);

    appSettings().waitSec = waitSec;
    // Turns true the way the run's pause flag does: during a step's events,
    // seen when the check is next asked.
    int asked = 0;
    m_driver->setStopWaiting([&asked, stepsBeforeStop] { return ++asked > stepsBeforeStop; });
    QString text;
    auto outcome = WebBrowserClick::ClickOutcome::NoButton;
    const bool clicked = m_driver->startClick(m_server.url(QStringLiteral("/padded")), text, &outcome);
    m_driver->setStopWaiting({});
    QVERIFY(clicked);
    QCOMPARE(outcome, WebBrowserClick::ClickOutcome::Clicked);
    // Asked once before each step taken and once more, when it ended the pause.
    QCOMPARE(asked, stepsBeforeStop + 1);
}

void TestWebBrowserClick::plainHttpSignInAddressWarnsOnce()
{
    // Every sign-in above used a plain http address.
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    QCOMPARE(g_plainHttpWarnings, 1);
}

VANTREL_WEBENGINE_TEST_MAIN(TestWebBrowserClick)
#include "tst_webbrowserclick.moc"
