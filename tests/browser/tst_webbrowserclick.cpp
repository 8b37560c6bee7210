#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/settingsstore.h"

#include "browser/fixtureserver.h"
#include "browser/webenginetestmain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QWidget>

namespace {

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

int countMessages(const QString &prefix)
{
    int n = 0;
    for (const QString &m : std::as_const(g_messages))
        n += m.startsWith(prefix) ? 1 : 0;
    return n;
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
    void applyButton_data();
    void applyButton();
    void waitSecAddsOneStep();
    void imagesLoadOnlyWhenShown();
    void closingMinimises();
    void retiredDriverOutlivesItsRunningCall();
    void stalledSignInPageEmitsNothing();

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
    m_server.server().Get("/error", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
        res.set_content(page("<h1>服务器错误</h1>"), "text/html; charset=utf-8");
    });
    m_server.server().Post("/done", [this](const httplib::Request &req, httplib::Response &res) {
        m_server.record(QStringLiteral("posted ") + QString::fromStdString(req.body));
        res.set_content(page("ok"), "text/html; charset=utf-8");
    });
    m_server.server().Post(
        "/hit", [](const httplib::Request &, httplib::Response &res) { res.set_content("", "text/plain"); });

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
    m_server.server().Get(
        "/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/padded", 302); });
    m_server.server().Get("/pictured", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(
            page("<img src=\"/img.png?" + req.get_param_value("n") + "\" width=10 height=10>"), "text/html");
    });
    m_server.server().Get("/img.png",
        [](const httplib::Request &, httplib::Response &res) { res.set_content("not really a picture", "image/png"); });
    m_server.server().Get("/slow", [](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(page("slow"), "text/html");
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
    g_messages.clear();
    m_server.clearLog();
    appSettings().waitSec = 0;
}

void TestWebBrowserClick::signIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("posted"); // empty: nothing may be posted

    QTest::newRow("field names in capitals, other names left empty")
        << "/caps" << true << QStringLiteral("posted UserName=alice&PassWord=%1&user=").arg(QLatin1String(kPassword));
    QTest::newRow("submit before the fields is clicked with them empty")
        << "/submit-first" << true << QStringLiteral("posted username=&password=");
    QTest::newRow("a button element is no submit input") << "/button-only" << false << QString();
    QTest::newRow("error page without a form") << "/error" << false << QString();
}

void TestWebBrowserClick::signIn()
{
    QFETCH(QString, path);
    QFETCH(bool, succeeds);
    QFETCH(QString, posted);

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
}

void TestWebBrowserClick::applyButton_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hit"); // the one press the server must see, if any

    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("class padded with blanks") << "/padded" << true << "我要抢购"
                                              << "POST /hit?padded";
    QTest::newRow("only the disabled button") << "/disabled" << false << untouched << QString();
    QTest::newRow("first active of several") << "/several" << true << "抢购成功"
                                             << "POST /hit?first";
    QTest::newRow("no apply button") << "/none" << false << untouched << QString();
    QTest::newRow("alerts, confirms and pop-ups") << "/noisy" << true << "抢购中(3)"
                                                  << "POST /hit?noisy";
    QTest::newRow("redirect to a product page") << "/moved" << true << "我要抢购"
                                                << "POST /hit?padded";
    QTest::newRow("nothing listening") << closedPortUrl() << false << untouched << QString();
}

void TestWebBrowserClick::applyButton()
{
    QFETCH(QString, path);
    QFETCH(bool, clicked);
    QFETCH(QString, caption);
    QFETCH(QString, hit);

    const int windowsBefore = QApplication::topLevelWidgets().size();
    QString text = QStringLiteral("untouched");
    const QString address = path.startsWith(QLatin1Char('/')) ? m_server.url(path) : path;
    QCOMPARE(m_driver->startClick(address + QStringLiteral("?time=10:00:000"), text), clicked);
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
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
    QCOMPARE(countMessages(QStringLiteral("cccccccccc")), 2);
    QCOMPARE(countMessages(QStringLiteral("ddddddddd")), 2);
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

void TestWebBrowserClick::stalledSignInPageEmitsNothing()
{
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/stall")));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    QCOMPARE(success.count() + failure.count(), 0);
    QCOMPARE(countMessages(QStringLiteral("waitfinish_second_xx")), 71);
    QCOMPARE(countMessages(QStringLiteral("quit_wait")), 1);
    QCOMPARE(countMessages(QStringLiteral("loginurl_load_finish")), 0);

    // The next page loads as usual.
    QString text;
    QVERIFY(m_driver->startClick(m_server.url(QStringLiteral("/padded")), text));
}

VANTREL_WEBENGINE_TEST_MAIN(TestWebBrowserClick)
#include "tst_webbrowserclick.moc"
