#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/settingsstore.h"

#include "support/demosite.h"
#include "support/fixtureserver.h"
#include "support/loopwait.h"
#include "support/movedclock.h"
#include "support/shorttimings.h"
#include "support/webenginetestmain.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <QWidget>
#include <chrono>
#include <limits>
#include <memory>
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

// A click handler that tells the server which element was pressed, after
// running script (the page's own answer to the click).
std::string hit(const std::string &id, const std::string &script = std::string())
{
    return "onclick=\"" + script + "fetch('/hit?" + id + "', {method: 'POST', keepalive: true})\"";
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

// The demo site holds an apply to a rushing product far longer than a test.
DemoSite::Options holdingDemoSite()
{
    DemoSite::Options options;
    options.holdApplySeconds = 600;
    return options;
}

using Outcome = WebBrowserClick::ClickOutcome;
using SignInResult = WebBrowserClick::SignInResult;

// What an apply reported. On the heap, shared with its done: an apply still
// under way when a test fails must not write into a stack that has gone.
struct Applied
{
    int reports = 0;
    Outcome outcome = Outcome::NoButton;
    QString caption;
    QString captionAfter;
    QString failure;
    int httpStatus = 0;
    int signalled = 0; // applyFinished with the same report
};

bool operator==(const WebBrowserClick::ApplyReport &report, const Applied &applied)
{
    return report.outcome == applied.outcome && report.caption == applied.caption
        && report.captionAfter == applied.captionAfter && report.failure == applied.failure
        && report.httpStatus == applied.httpStatus;
}

// The apply started, or null when the driver refused it.
std::shared_ptr<Applied> startApply(WebBrowserClick *driver, const QString &address)
{
    auto applied = std::make_shared<Applied>();
    auto *receiver = new QObject(driver);
    QObject::connect(driver, &WebBrowserClick::applyFinished, receiver,
        [applied, receiver](const WebBrowserClick::ApplyReport &report) {
            applied->signalled += applied->reports == 1 && report == *applied;
            receiver->deleteLater();
        });
    const bool started = driver->startApply(address, [applied](const WebBrowserClick::ApplyReport &report) {
        ++applied->reports;
        applied->outcome = report.outcome;
        applied->caption = report.caption;
        applied->captionAfter = report.captionAfter;
        applied->failure = report.failure;
        applied->httpStatus = report.httpStatus;
    });
    if (!started) {
        delete receiver;
        return nullptr;
    }
    return applied;
}

// Applies and waits for the end; reports stays 0 when none came in time.
Applied apply(WebBrowserClick *driver, const QString &address, int timeoutMs = 30000)
{
    const std::shared_ptr<Applied> applied = startApply(driver, address);
    if (!applied)
        return {};
    if (!waitInLoop([&applied] { return applied->reports > 0; }, timeoutMs))
        return {};
    return *applied;
}

// How often tag was logged since the log was cleared.
int logged(const QString &tag)
{
    return int(std::count_if(
        g_messages.cbegin(), g_messages.cend(), [&tag](const QString &line) { return line.startsWith(tag); }));
}

// The log lines of the driver's apply and sign-in steps.
bool isStepLine(const QString &line)
{
    static const QStringList tags{QStringLiteral("loadurl"), QStringLiteral("waitfinish_second_xx"),
        QStringLiteral("clickurl_"), QStringLiteral("startClick_"), QStringLiteral("cccccccccc"),
        QStringLiteral("getname"), QStringLiteral("成功"), QStringLiteral("waitsubmit_xx"), QStringLiteral("login_")};
    return std::any_of(tags.cbegin(), tags.cend(), [&line](const QString &tag) { return line.startsWith(tag); });
}

} // namespace

class TestWebBrowserClick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void signInWaitsForTheAnswer();
    void applyButton_data();
    void applyButton();
    void notLoadedSaysWhy_data();
    void notLoadedSaysWhy();
    void stalledApplyPageTimesOut();
    void demoSiteAnswersTheClick();
    void waitSecAddsOneStep_data();
    void waitSecAddsOneStep();
    void imagesLoadOnlyWhenShown();
    void lookPressesNothing_data();
    void lookPressesNothing();
    void closingMinimises();
    void retireEndsTheApplyUnderWay();
    void stalledSignInPageFails();
    void replacedSignInEmitsNothing();
    void signInEndsWhenCancelled();
    void oneTaskAtATime();
    void refusedLinkIsNeverLoaded_data();
    void refusedLinkIsNeverLoaded();
    void cancelEndsTheApplyAtOnce_data();
    void cancelEndsTheApplyAtOnce();
    void heartbeatKeepsFiring();
    void warmUpReturnsAtOnce();
    void plainHttpSignInAddressWarnsOnce();

private:
    FixtureServer m_server;
    DemoSite m_site{holdingDemoSite()};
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
    // A sign-in page with a picture, as a picture check would show.
    m_server.addPage("/pictured-login",
        page("<img src=\"/img.png?login\" width=10 height=10><form method=\"post\" action=\"/done\">"
             "<input type=\"text\" name=\"UserName\"><input type=\"password\" name=\"PassWord\">"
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
    m_server.addAnswer("/gone", 404, page("<h1>页面不存在</h1>"), "text/html; charset=utf-8");
    m_server.get("/slow-down", [](const FixtureRequest &, FixtureResponse &res) {
        res.status = 429;
        res.setHeader("Retry-After", "30");
        res.setContent(page("<h1>请求过于频繁</h1>"), "text/html; charset=utf-8");
    });
    m_server.get("/unavailable", [](const FixtureRequest &, FixtureResponse &res) {
        res.status = 503;
        res.setContent(page("<a class=\"btn-buy\">我要抢购</a>"), "text/html; charset=utf-8");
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
            + ">我要抢购</a>"
              "<a class=\"btn-buy\" "
            + hit("second") + ">还有机会</a>"));
    m_server.addPage("/won",
        page("<a class=\"btn-buy\" " + hit("won") + ">抢购成功</a><a class=\"btn-buy\" " + hit("next")
            + ">我要抢购</a>"));
    // The page answers the click on its button, as the site's script does
    // with the apply's answer.
    m_server.addPage(
        "/answers", page("<a class=\"btn-buy\" " + hit("answers", "this.textContent='抢购中…';") + ">我要抢购</a>"));
    m_server.addPage("/ends",
        page("<a class=\"btn-buy\" "
            + hit("ends", "this.className='btn-buy btn-buy-disable'; this.textContent='活动结束';") + ">我要抢购</a>"));
    m_server.addPage("/vanishes", page("<a class=\"btn-buy\" " + hit("vanishes", "this.remove();") + ">我要抢购</a>"));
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
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));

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

void TestWebBrowserClick::cleanup()
{
    // A test that failed half-way leaves nothing running into the next.
    m_driver->cancelApply();
    m_driver->cancelSignIn();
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
    QSignalSpy finished(m_driver.data(), &WebBrowserClick::signInFinished);
    m_driver->setLoginUrl(m_server.url(path));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    // Nothing is reported inside the call.
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_driver->isSigningIn());

    LOOP_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().value<SignInResult>(), succeeds ? SignInResult::SignedIn : SignInResult::Failed);
    QCOMPARE(success.count(), succeeds ? 1 : 0);
    QCOMPARE(failure.count(), succeeds ? 0 : 1);
    QVERIFY(!m_driver->isSigningIn());
    if (posted.isEmpty()) {
        QCOMPARE(m_server.count(QStringLiteral("POST")), 0);
    } else {
        LOOP_TRY_VERIFY2(m_server.requests().contains(posted), qPrintable(m_server.requests().join(QLatin1Char('\n'))));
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
    LOOP_TRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 30000);
    // The answer is shown: a page loaded next cannot cut the sign-in off.
    QCOMPARE(m_driver->control()->url().path(), QStringLiteral("/welcome"));
    QCOMPARE(m_server.count(QStringLiteral("GET /welcome")), 1);
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
}

void TestWebBrowserClick::applyButton_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption"); // empty: no active button read
    QTest::addColumn<QString>("hit"); // the one press the server must see, if any
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("captionAfter");

    const QString applyNow = QStringLiteral("我要抢购");
    QTest::newRow("class padded with blanks")
        << "/padded" << applyNow << "POST /hit?padded" << Outcome::Clicked << applyNow;
    QTest::newRow("only the disabled button")
        << "/disabled" << QString() << QString() << Outcome::NoButton << QString();
    // Read after the click: the first of any kind, the disabled one here.
    QTest::newRow("first active of several")
        << "/several" << applyNow << "POST /hit?first" << Outcome::Clicked << QStringLiteral("活动结束");
    QTest::newRow("already won: nothing pressed, not the next either")
        << "/won" << QStringLiteral("抢购成功") << QString() << Outcome::AlreadyWon << QString();
    QTest::newRow("no apply button") << "/none" << QString() << QString() << Outcome::NoButton << QString();
    QTest::newRow("alerts, confirms and pop-ups") << "/noisy" << QStringLiteral("抢购中(3)") << "POST /hit?noisy"
                                                  << Outcome::Clicked << QStringLiteral("抢购中(3)");
    QTest::newRow("redirect to a product page")
        << "/moved" << applyNow << "POST /hit?padded" << Outcome::Clicked << applyNow;
    // What the page made of the click is read from the page itself.
    QTest::newRow("the page answers the click")
        << "/answers" << applyNow << "POST /hit?answers" << Outcome::Clicked << QStringLiteral("抢购中…");
    QTest::newRow("the click disables the button")
        << "/ends" << applyNow << "POST /hit?ends" << Outcome::Clicked << QStringLiteral("活动结束");
    QTest::newRow("the click removes the button")
        << "/vanishes" << applyNow << "POST /hit?vanishes" << Outcome::Clicked << QString();
    // The session ended: the site sends the product page to its sign-in
    // form, or shows a form in its place. A form on another host is no
    // word about the session.
    QTest::newRow("sent to the sign-in page")
        << "/to-caps" << QString() << QString() << Outcome::SignedOut << QString();
    QTest::newRow("sign-in form again, with an error")
        << "/form-again" << QString() << QString() << Outcome::SignedOut << QString();
    QTest::newRow("sign-in form on another host")
        << "/to-localhost" << QString() << QString() << Outcome::NoButton << QString();
}

void TestWebBrowserClick::applyButton()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QFETCH(QString, hit);
    QFETCH(Outcome, outcome);
    QFETCH(QString, captionAfter);

    const int windowsBefore = QApplication::topLevelWidgets().size();
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    const std::shared_ptr<Applied> applied
        = startApply(m_driver, m_server.url(path) + QStringLiteral("?time=10:00:000"));
    QVERIFY(applied);
    // Nothing is reported inside the call.
    QCOMPARE(applied->reports, 0);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(applied->reports, 1, 30000);
    QCOMPARE(applied->outcome, outcome);
    QCOMPARE(applied->caption, caption);
    QCOMPARE(applied->captionAfter, captionAfter);
    QCOMPARE(applied->failure, QString());
    QCOMPARE(applied->signalled, 1);
    QVERIFY(!m_driver->isApplying());
    if (!hit.isEmpty())
        LOOP_TRY_COMPARE(m_server.count(hit), 1);
    // A press that must not happen would have reached the server by now.
    QTest::qWait(300);
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), hit.isEmpty() ? 0 : 1);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QCOMPARE(applied->reports, 1);
}

void TestWebBrowserClick::notLoadedSaysWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("httpStatus");

    // Told apart from a page without a button, and from each other; the
    // site's own status goes with them, so that a run hears "slow down".
    QTest::newRow("nothing listening") << closedPortUrl() << QStringLiteral("连接被拒绝") << 0;
    QTest::newRow("the site's error page, button and all")
        << m_server.url(QStringLiteral("/unavailable")) << QStringLiteral("HTTP 503") << 503;
    QTest::newRow("not found") << m_server.url(QStringLiteral("/gone")) << QStringLiteral("HTTP 404") << 404;
    QTest::newRow("slow down") << m_server.url(QStringLiteral("/slow-down")) << QStringLiteral("HTTP 429") << 429;
}

void TestWebBrowserClick::notLoadedSaysWhy()
{
    QFETCH(QString, address);
    QFETCH(QString, failure);
    QFETCH(int, httpStatus);

    const Applied applied = apply(m_driver, address);
    QCOMPARE(applied.outcome, Outcome::NotLoaded);
    QCOMPARE(applied.failure, failure);
    QCOMPARE(applied.httpStatus, httpStatus);
    QCOMPARE(applied.signalled, 1);
    QCOMPARE(applied.caption, QString());
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), 0);
}

void TestWebBrowserClick::stalledApplyPageTimesOut()
{
    // The program's own page limit, waited out on the moved clock: the
    // seconds it gave the page.
    m_driver->setTimings(WebBrowserClick::Timings());
    const std::shared_ptr<Applied> applied = startApply(m_driver, m_server.url(QStringLiteral("/stall")));
    QVERIFY(applied);
    LOOP_TRY_COMPARE(m_server.count(QStringLiteral("GET /stall")), 1);
    QVERIFY(driveUntil([&applied] { return applied->reports == 1; }));
    QCOMPARE(applied->outcome, Outcome::NotLoaded);
    QCOMPARE(applied->failure, QStringLiteral("超时(17秒)"));
    QCOMPARE(applied->signalled, 1);
}

void TestWebBrowserClick::waitSecAddsOneStep_data()
{
    QTest::addColumn<int>("waitSec");
    QTest::addColumn<int>("steps");

    QTest::newRow("no interval: no steps") << 0 << 0;
    QTest::newRow("below one second: no steps") << -1 << 0;
    QTest::newRow("one second: two steps") << 1 << 2;
}

void TestWebBrowserClick::waitSecAddsOneStep()
{
    QFETCH(int, waitSec);
    QFETCH(int, steps);

    appSettings().waitSec = waitSec;
    const Applied applied = apply(m_driver, m_server.url(QStringLiteral("/padded")));
    QCOMPARE(applied.outcome, Outcome::Clicked);
    QCOMPARE(logged(QStringLiteral("cccccccccc")), steps);
    QCOMPARE(logged(QStringLiteral("ddddddddd")), steps);
    QCOMPARE(logged(QStringLiteral("clickurl_load_finish__end")), 1);
}

void TestWebBrowserClick::lookPressesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("a product page with its button") << "/padded" << Outcome::NoButton;
    QTest::newRow("sent to the sign-in page") << "/to-caps" << Outcome::SignedOut;
    QTest::newRow("a page that is gone") << "/gone" << Outcome::NotLoaded;
}

void TestWebBrowserClick::lookPressesNothing()
{
    QFETCH(QString, path);
    QFETCH(Outcome, outcome);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    std::optional<Outcome> seen;
    QVERIFY(m_driver->startLook(
        m_server.url(path), [&seen](const WebBrowserClick::ApplyReport &report) { seen = report.outcome; }));
    QVERIFY(!seen);
    LOOP_TRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 30000);
    QCOMPARE(*seen, outcome);
    QTest::qWait(300);
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), 0);
    // The next apply presses again.
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
    LOOP_TRY_COMPARE(m_server.count(QStringLiteral("POST /hit?padded")), 1);
}

void TestWebBrowserClick::imagesLoadOnlyWhenShown()
{
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/pictured?n=1"))).outcome, Outcome::NoButton);
    QCOMPARE(m_server.count(QStringLiteral("GET /img.png?1")), 0);

    // A sign-in shows its page with its pictures; the applies after it still
    // load none.
    QSignalSpy finished(m_driver.data(), &WebBrowserClick::signInFinished);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/pictured-login")));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    LOOP_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(m_server.count(QStringLiteral("GET /img.png?login")), 1);
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/pictured?n=3"))).outcome, Outcome::NoButton);
    QCOMPARE(m_server.count(QStringLiteral("GET /img.png?3")), 0);

    m_driver->showBrowser();
    BrowserWindow *window = m_driver->control()->window();
    QVERIFY(window->isVisible());
    QVERIFY(!window->size().isEmpty()); // also where no window manager maximises it
    QCOMPARE(window->windowTitle(), QStringLiteral("软件后台申请画面(便于查看，一般最小化)"));
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/pictured?n=2"))).outcome, Outcome::NoButton);
    LOOP_TRY_COMPARE(m_server.count(QStringLiteral("GET /img.png?2")), 1);
}

void TestWebBrowserClick::closingMinimises()
{
    QPointer<BrowserWindow> window = m_driver->control()->window();
    window->show();
    QVERIFY(!window->close());
    QVERIFY(window);
    QVERIFY(window->isMinimized());
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
}

void TestWebBrowserClick::retireEndsTheApplyUnderWay()
{
    QPointer<WebBrowserClick> driver = new WebBrowserClick;
    driver->setTimings(shortDriverTimings());
    QPointer<BrowserWindow> window = driver->control()->window();
    const std::shared_ptr<Applied> applied = startApply(driver, m_server.url(QStringLiteral("/slow")));
    QVERIFY(applied);
    // Dropped while its page is still on the way.
    LOOP_TRY_COMPARE(logged(QStringLiteral("waitfinish_second_xx")), 1);
    driver->retire();
    QCOMPARE(applied->reports, 1);
    QCOMPARE(applied->outcome, Outcome::Cancelled);
    QVERIFY(driver->isRetired());
    QVERIFY(!driver->startApply(m_server.url(QStringLiteral("/padded"))));
    QVERIFY(!driver->startSignIn(QStringLiteral("alice"), QString::fromLatin1(kPassword)));
    LOOP_TRY_VERIFY(driver.isNull());
    QVERIFY(window.isNull());
    const int linesAfter = int(g_messages.size());
    // The slow page's end, had anything waited for it, would have come by now.
    QTest::qWait(1800);
    QCOMPARE(applied->reports, 1);
    QVERIFY2(std::none_of(g_messages.cbegin() + linesAfter, g_messages.cend(), isStepLine),
        qPrintable(g_messages.mid(linesAfter).join(QLatin1Char('\n'))));

    QPointer<WebBrowserClick> idle = new WebBrowserClick;
    idle->retire();
    LOOP_TRY_VERIFY(idle.isNull());
}

void TestWebBrowserClick::stalledSignInPageFails()
{
    // The program's own page limit, waited out.
    m_driver->setTimings(WebBrowserClick::Timings());
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/stall")));
    m_driver->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    LOOP_TRY_COMPARE(m_server.count(QStringLiteral("GET /stall")), 1);
    // Past the page limit the sign-in has failed; it is not still under way.
    // The polls wait on the clock, which moves on over the 17.5 s.
    QVERIFY(driveUntil([&failure] { return failure.count() == 1; }));
    QCOMPARE(success.count(), 0);
    QCOMPARE(logged(QStringLiteral("quit_wait")), 1);
    QCOMPARE(m_server.count(QStringLiteral("GET /stall")), 1);
    QCOMPARE(m_server.count(QStringLiteral("POST")), 0);

    // The next page loads as usual.
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
}

void TestWebBrowserClick::replacedSignInEmitsNothing()
{
    // Its own driver: a retired one goes away.
    QPointer<WebBrowserClick> replaced = new WebBrowserClick;
    QPointer<BrowserWindow> window = replaced->control()->window();
    QSignalSpy success(replaced.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(replaced.data(), &WebBrowserClick::sigLoginFail);
    QSignalSpy finished(replaced.data(), &WebBrowserClick::signInFinished);
    replaced->setLoginUrl(m_server.url(QStringLiteral("/stall")));
    replaced->startLogin(QStringLiteral("alice"), QString::fromLatin1(kPassword));
    // A new "登录" drops the driver while its page is still on the way.
    LOOP_TRY_COMPARE(logged(QStringLiteral("waitfinish_second_xx")), 1);
    replaced->retire();
    // Given up at once: the browser is gone, and the sign-in reported
    // Stopped, without a word to the panel.
    QVERIFY(window.isNull());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<SignInResult>(), SignInResult::Stopped);
    QCOMPARE(success.count() + failure.count(), 0);
    LOOP_TRY_VERIFY(replaced.isNull());
    QCOMPARE(finished.count(), 1);
}

void TestWebBrowserClick::signInEndsWhenCancelled()
{
    // A pause during an automatic sign-in: the slow answer is not waited for,
    // and nothing is emitted. The cancel comes during the pause before the
    // submit button, which must end at once; held for its minute, the
    // sign-in would post.
    WebBrowserClick::Timings timings = shortDriverTimings();
    timings.beforeButtonMs = 60000;
    m_driver->setTimings(timings);
    QSignalSpy success(m_driver.data(), &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(m_driver.data(), &WebBrowserClick::sigLoginFail);
    QSignalSpy finished(m_driver.data(), &WebBrowserClick::signInFinished);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/form-slow")));
    QVERIFY(m_driver->startSignIn(QStringLiteral("alice"), QString::fromLatin1(kPassword)));
    LOOP_TRY_COMPARE(logged(QStringLiteral("成功写入密码")), 1);
    m_driver->cancelSignIn();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<SignInResult>(), SignInResult::Stopped);
    QVERIFY(!m_driver->isSigningIn());
    const int linesAfter = int(g_messages.size());
    QTest::qWait(300);
    QCOMPARE(m_server.count(QStringLiteral("POST")), 0);
    QCOMPARE(success.count() + failure.count(), 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY2(std::none_of(g_messages.cbegin() + linesAfter, g_messages.cend(), isStepLine),
        qPrintable(g_messages.mid(linesAfter).join(QLatin1Char('\n'))));
}

void TestWebBrowserClick::oneTaskAtATime()
{
    // A second apply is refused while one is under way, and reports nothing.
    const std::shared_ptr<Applied> first = startApply(m_driver, m_server.url(QStringLiteral("/slow")));
    QVERIFY(first);
    QVERIFY(!startApply(m_driver, m_server.url(QStringLiteral("/padded"))));

    // A sign-in takes the browser over: the apply ends first, inside the call.
    QSignalSpy finished(m_driver.data(), &WebBrowserClick::signInFinished);
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    QVERIFY(m_driver->startSignIn(QStringLiteral("alice"), QString::fromLatin1(kPassword)));
    QCOMPARE(first->reports, 1);
    QCOMPARE(first->outcome, Outcome::Cancelled);
    QVERIFY(!startApply(m_driver, m_server.url(QStringLiteral("/padded"))));

    // A newer sign-in replaces it, which reports Stopped inside the call.
    QVERIFY(m_driver->startSignIn(QStringLiteral("alice"), QString::fromLatin1(kPassword)));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<SignInResult>(), SignInResult::Stopped);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    QCOMPARE(finished.last().first().value<SignInResult>(), SignInResult::SignedIn);
    // The apply ended before its first step: it loaded nothing.
    QCOMPARE(m_server.count(QStringLiteral("GET /slow")), 0);
    QCOMPARE(first->reports, 1);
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
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
    const QUrl before = m_driver->control()->url();
    m_server.clearLog();

    const std::shared_ptr<Applied> applied = startApply(m_driver, link);
    QVERIFY(applied);
    // Reported from the event loop, as every end is.
    QCOMPARE(applied->reports, 0);
    LOOP_TRY_COMPARE(applied->reports, 1);
    QCOMPARE(applied->outcome, Outcome::RefusedLink);
    QCOMPARE(applied->caption, QString());
    QVERIFY(!m_driver->control()->navigate(link));

    // Whatever the link would have done had time to happen by now.
    QTest::qWait(500);
    QCOMPARE(m_server.count(QStringLiteral("GET")), 0);
    QCOMPARE(m_server.count(QStringLiteral("POST /hit")), 0);
    QCOMPARE(m_driver->control()->url(), before);
    QCOMPARE(m_driver->control()->window()->page()->title(), QStringLiteral("t"));
}

void TestWebBrowserClick::cancelEndsTheApplyAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("waitSec");
    QTest::addColumn<QString>("cancelAfter"); // the log line; empty: at once, before any step
    QTest::addColumn<QString>("caption"); // empty: Cancelled

    QTest::newRow("before the first step") << "/padded" << 5 << QString() << QString();
    QTest::newRow("during the load") << "/slow" << 5 << "waitfinish_second_xx" << QString();
    QTest::newRow("during the quarter second after the click") << "/padded" << 30 << "startClick_"
                                                               << "我要抢购";
    QTest::newRow("during the seconds after the click") << "/padded" << std::numeric_limits<int>::max() << "cccccccccc"
                                                        << "我要抢购";
}

void TestWebBrowserClick::cancelEndsTheApplyAtOnce()
{
    QFETCH(QString, path);
    QFETCH(int, waitSec);
    QFETCH(QString, cancelAfter);
    QFETCH(QString, caption);

    appSettings().waitSec = waitSec;
    const std::shared_ptr<Applied> applied = startApply(m_driver, m_server.url(path));
    QVERIFY(applied);
    if (!cancelAfter.isEmpty())
        LOOP_TRY_VERIFY(logged(cancelAfter) > 0);
    QCOMPARE(applied->reports, 0);
    m_driver->cancelApply();
    // Reported before cancelApply() returned: the click's result once the
    // button was pressed, else Cancelled.
    QCOMPARE(applied->reports, 1);
    QCOMPARE(applied->outcome, caption.isEmpty() ? Outcome::Cancelled : Outcome::Clicked);
    QCOMPARE(applied->caption, caption);
    // Nothing is read after a wait that was cut short (the page's button
    // would read "我要抢购").
    QCOMPARE(applied->captionAfter, QString());
    QCOMPARE(applied->signalled, 1);
    QCOMPARE(logged(QStringLiteral("wait_after_click_stopped")), caption.isEmpty() ? 0 : 1);
    QVERIFY(!m_driver->isApplying());
    if (cancelAfter.isEmpty())
        QCOMPARE(logged(QStringLiteral("loadurl")), 0);

    // Nothing of it runs on: not when the page ends loading, nor when its
    // next step of the wait would have come.
    const int linesAfter = int(g_messages.size());
    LOOP_TRY_COMPARE_WITH_TIMEOUT(m_driver->control()->readyState(), int(WebControl::kReadyStateComplete), 10000);
    QTest::qWait(1300);
    QCOMPARE(applied->reports, 1);
    QVERIFY2(std::none_of(g_messages.cbegin() + linesAfter, g_messages.cend(), isStepLine),
        qPrintable(g_messages.mid(linesAfter).join(QLatin1Char('\n'))));
    // The driver is free for the next apply.
    appSettings().waitSec = 0;
    QCOMPARE(apply(m_driver, m_server.url(QStringLiteral("/padded"))).outcome, Outcome::Clicked);
}

void TestWebBrowserClick::demoSiteAnswersTheClick()
{
    // The site's page puts the apply's answer on its button: an apply the
    // site holds, one it took at once; a button that reads the latter is
    // not pressed again.
    QVERIFY(m_site.resetStats());
    QPointer<WebBrowserClick> driver = new WebBrowserClick;
    driver->setTimings(shortDriverTimings());
    driver->setLoginUrl(m_site.loginUrl().toString());
    QSignalSpy signedIn(driver.data(), &WebBrowserClick::signInFinished);
    QVERIFY(driver->startSignIn(QStringLiteral("kim"), m_site.password()));
    LOOP_TRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 20000);
    QCOMPARE(signedIn.first().first().value<SignInResult>(), SignInResult::SignedIn);

    // A second after the click: time for the site's answer to reach the page.
    appSettings().waitSec = 1;
    const Applied held = apply(driver, m_site.productUrl(100003).toString());
    QCOMPARE(held.outcome, Outcome::Clicked);
    QCOMPARE(held.caption, QStringLiteral("我要抢购"));
    QCOMPARE(held.captionAfter, QStringLiteral("抢购中…"));
    const Applied taken = apply(driver, m_site.productUrl(100001).toString());
    QCOMPARE(taken.outcome, Outcome::Clicked);
    QCOMPARE(taken.captionAfter, QStringLiteral("抢购成功"));
    const Applied again = apply(driver, m_site.productUrl(100001).toString());
    QCOMPARE(again.outcome, Outcome::AlreadyWon);
    QCOMPARE(again.caption, QStringLiteral("抢购成功"));

    const QJsonObject applies = m_site.stats().value(QStringLiteral("applies")).toObject();
    QCOMPARE(applies.value(QStringLiteral("ok")).toInt(), 2);
    QCOMPARE(applies.value(QStringLiteral("pending")).toInt(), 1);
    driver->retire();
}

void TestWebBrowserClick::heartbeatKeepsFiring()
{
    // Against the demo site: a sign-in with pauses long enough to be seen,
    // then an apply with a three-second interval after the click. A timer
    // of the window's keeps firing throughout: every beat is written to the
    // log between the driver's lines.
    QVERIFY(m_site.resetStats());
    auto *driver = new WebBrowserClick;
    WebBrowserClick::Timings timings = shortDriverTimings();
    timings.beforeButtonMs = 300;
    timings.betweenSubmitsMs = 300;
    driver->setTimings(timings);
    driver->setLoginUrl(m_site.loginUrl().toString());
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [] { g_messages.append(QStringLiteral("heartbeat")); });
    heartbeat.start();
    const auto beatsBetween = [](const QString &from, const QString &to) {
        const auto begin = std::find_if(
            g_messages.cbegin(), g_messages.cend(), [&from](const QString &line) { return line.startsWith(from); });
        const auto end
            = std::find_if(begin, g_messages.cend(), [&to](const QString &line) { return line.startsWith(to); });
        return std::count(begin, end, QStringLiteral("heartbeat"));
    };

    QSignalSpy finished(driver, &WebBrowserClick::signInFinished);
    QObject::connect(driver, &WebBrowserClick::signInFinished, [] { g_messages.append(QStringLiteral("signed_in")); });
    QVERIFY(driver->startSignIn(QStringLiteral("alice"), m_site.password()));
    LOOP_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().value<SignInResult>(), SignInResult::SignedIn);
    // During the pause before the submit button, and from the first submit
    // on: between the submits and while the submission ends.
    QVERIFY(beatsBetween(QStringLiteral("成功写入密码"), QStringLiteral("成功点击登录")) > 0);
    QVERIFY(beatsBetween(QStringLiteral("成功点击登录"), QStringLiteral("signed_in")) > 0);

    g_messages.clear();
    appSettings().waitSec = 3;
    const Applied applied = apply(driver, m_site.productUrl(100001).toString());
    QCOMPARE(applied.outcome, Outcome::Clicked);
    // Between the click and the first step's line, and between each step's
    // last line and the next step's first: a wait that held the event loop
    // within each step would let no beat in there.
    int gaps = 0;
    int gapsWithBeats = 0;
    bool inGap = false;
    bool beat = false;
    for (const QString &line : std::as_const(g_messages)) {
        if (line.startsWith(QLatin1String("startClick_")) || line == QLatin1String("ddddddddd")) {
            inGap = true;
            beat = false;
        } else if (line == QLatin1String("heartbeat")) {
            beat = true;
        } else if (inGap && line == QLatin1String("cccccccccc")) {
            inGap = false;
            ++gaps;
            gapsWithBeats += beat ? 1 : 0;
        }
    }
    QCOMPARE(gaps, 4);
    QCOMPARE(gapsWithBeats, gaps);
    LOOP_TRY_COMPARE(m_site.stats().value(QStringLiteral("applies")).toObject().value(QStringLiteral("ok")).toInt(), 1);
    driver->retire();
}

void TestWebBrowserClick::warmUpReturnsAtOnce()
{
    // The engine's warm-up browser is up while its blank page loads, and goes
    // by itself once the page has loaded.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    warmUpBrowserEngine();
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore + 1);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(QApplication::topLevelWidgets().size(), windowsBefore, 20000);
    QCOMPARE(logged(QStringLiteral("quit_wait")), 0);
}

void TestWebBrowserClick::plainHttpSignInAddressWarnsOnce()
{
    // Every sign-in above used a plain http address.
    m_driver->setLoginUrl(m_server.url(QStringLiteral("/caps")));
    QCOMPARE(g_plainHttpWarnings, 1);
}

VANTREL_WEBENGINE_TEST_MAIN(TestWebBrowserClick)
#include "tst_webbrowserclick.moc"
