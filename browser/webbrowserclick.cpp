#include "browser/webbrowserclick.h"

#include "browser/webaddress.h"
#include "browser/webcontrol.h"
#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kLoadPollMs = 250;
constexpr int kAfterClickEventsMs = 250;

bool g_plainHttpWarned = false;

} // namespace

// Counts the calls running inside the driver, so that a retired driver is not
// destroyed under one of them.
class WebBrowserClick::BusyScope
{
public:
    explicit BusyScope(WebBrowserClick *driver)
        : m_driver(driver)
    {
        ++m_driver->m_busy;
    }
    ~BusyScope()
    {
        --m_driver->m_busy;
        m_driver->destroyIfIdle();
    }
    Q_DISABLE_COPY(BusyScope)

private:
    WebBrowserClick *m_driver;
};

WebBrowserClick::WebBrowserClick(QObject *parent)
    : QObject(parent)
{
    m_control = new WebControl(this);
    if (BrowserWindow *window = m_control->window())
        window->setWindowTitle(QStringLiteral("软件后台申请画面(便于查看，一般最小化)"));
    // Drivers have no parent: without this the engine would be torn down
    // at exit with their pages still alive.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_busy == 0)
                delete this;
        });
    }
}

WebBrowserClick::~WebBrowserClick() = default;

void WebBrowserClick::setLoginUrl(const QString &address)
{
    m_loginUrl = address;
    if (!g_plainHttpWarned && QUrl::fromUserInput(address).scheme() == QLatin1String("http")) {
        g_plainHttpWarned = true;
        qDebug() << "loginurl_plain_http" << address;
    }
}

int WebBrowserClick::maxLoadPolls() const
{
    // 70 polls of 250 ms by default: a page gets 17.5 s after the navigation
    // request.
    return m_timings.loadLimitMs / kLoadPollMs;
}

void WebBrowserClick::setStopWaiting(std::function<bool()> stopWaiting)
{
    m_stopWaiting = std::move(stopWaiting);
}

void WebBrowserClick::showBrowser()
{
    if (!m_control || !m_control->window())
        return;
    m_control->setLoadImages(true);
    BrowserWindow *window = m_control->window();
    // A view has no size of its own; without a window manager to maximise it
    // the window would stay empty and unmapped, so it starts screen-sized.
    if (QScreen *screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}

bool WebBrowserClick::loadUrl(const QString &address)
{
    BusyScope busy(this);
    qDebug() << "loadurl" << address;
    qDebug() << "waitWebFinish_11";
    if (!m_control || !m_control->window())
        return false;
    if (!m_control->navigate(address)) {
        qDebug() << "loadurl_refused" << address;
        return false;
    }
    int polls = 0;
    while (m_control && m_control->window() && m_control->readyState() != WebControl::kReadyStateComplete) {
        ++polls;
        qDebug() << "waitfinish_second_xx" << polls;
        if (polls > maxLoadPolls()) {
            qDebug() << "quit_wait";
            return false;
        }
        // A sign-in ends at once when stopped; an apply's load runs its course.
        if (m_signingIn && signInStopped())
            return false;
        m_control->waitForComplete(kLoadPollMs);
    }
    return !m_control.isNull();
}

bool WebBrowserClick::fillLoginForm(const QString &user, const QString &password)
{
    BusyScope busy(this);
    if (!m_control || !m_control->window()) {
        qDebug() << "webBrowser_NULL,SOQUIT";
        return false;
    }
    if (!onSignInSite())
        return false;
    const std::optional<QList<PageElement>> elements = documentElements();
    if (!elements)
        return false;
    bool submitted = false;
    for (int i = 0; i < elements->size() && !submitted && m_control; ++i) {
        // The page's scripts may have moved it elsewhere since the last look.
        if (!onSignInSite())
            return false;
        const PageElement &element = elements->at(i);
        if (element.textInput) {
            qDebug() << "getname" << element.name;
            const QString name = element.name.toLower();
            if (name == QLatin1String("username")) {
                m_control->setInputValue(i, user);
                qDebug() << "成功写入用户名";
            } else if (name == QLatin1String("password")) {
                m_control->setInputValue(i, password);
                qDebug() << "成功写入密码";
            }
        }
        if (element.inputButton && m_control) {
            // The site's form scripts are given time to settle before each
            // button is looked at; the window stays usable meanwhile, so a
            // new "登录" may replace this sign-in during the wait.
            if (!waitDuringSignIn(m_timings.beforeButtonMs) || !m_control)
                return false;
            if (element.type == QLatin1String("submit")) {
                qDebug() << "成功点击登录";
                int loadsBefore = m_control->loadsStarted();
                m_control->click(i);
                submitted = true;
                if (!waitDuringSignIn(m_timings.betweenSubmitsMs))
                    return false;
                // The form is submitted a second time on purpose: a first
                // submit swallowed by the page's scripts still signs in. A
                // click that reached the form replaces the first submission.
                if (m_control) {
                    const int loadsBeforeSecond = m_control->loadsStarted();
                    if (m_control->click(i))
                        loadsBefore = loadsBeforeSecond;
                }
                waitForSubmission(loadsBefore);
            }
        }
    }
    return submitted;
}

void WebBrowserClick::waitForSubmission(int loadsBefore)
{
    // The submission runs on after the click. Until it has ended the next
    // navigation would race it: the form's load, begun later, replaces ours
    // or ends in its place, and the site may never see the submission.
    // Without an error page a failed load leaves the form in place, so its
    // end is told by a failure after a load that began since the click.
    for (int polls = 1; m_control; ++polls) {
        const bool complete = m_control->readyState() == WebControl::kReadyStateComplete;
        if (complete
            && (m_control->lastLoadFailed() ? m_control->loadsStarted() > loadsBefore
                                            : !m_control->showsSnapshotDocument()))
            return;
        qDebug() << "waitsubmit_xx" << polls;
        if (polls > maxLoadPolls()) {
            qDebug() << "submit_quit_wait";
            return;
        }
        // Complete with the form still shown: the submission's load has not
        // begun yet, and no report will end the wait early.
        if (signInStopped())
            return;
        if (!m_control || complete)
            processEventsFor(kLoadPollMs);
        else
            m_control->waitForComplete(kLoadPollMs);
    }
}

bool WebBrowserClick::signInRefused()
{
    if (!m_control)
        return true;
    // An HTTP error, or no answer at all.
    if (m_control->lastLoadFailed()) {
        qDebug() << "login_answer_failed";
        return true;
    }
    // The form came back, as sites answer a wrong password. Elsewhere (a
    // member page, another host) the site took the sign-in.
    if (!isSignInSiteHost(m_control->url().host(), QUrl::fromUserInput(m_loginUrl).host()))
        return false;
    const bool formBack = hasPasswordInput();
    if (formBack)
        qDebug() << "login_form_again";
    return formBack;
}

bool WebBrowserClick::hasPasswordInput()
{
    const std::optional<QList<PageElement>> elements = m_control ? m_control->elements() : std::nullopt;
    return elements && std::any_of(elements->cbegin(), elements->cend(), [](const PageElement &e) {
        return e.tag == QLatin1String("input") && e.type == QLatin1String("password");
    });
}

bool WebBrowserClick::showsSignInPage(const QString &requested)
{
    // Only the sign-in site's own hosts count: a sign-in form elsewhere is no
    // word about this session, and no form there is ever filled.
    const QUrl signIn = QUrl::fromUserInput(m_loginUrl);
    const QUrl shown = m_control->url();
    if (m_loginUrl.isEmpty() || !isSignInSiteHost(shown.host(), signIn.host()))
        return false;
    // Sent to the sign-in address itself, from a product page elsewhere.
    const bool redirected = signIn.path().length() > 1 && shown.host() == signIn.host() && shown.path() == signIn.path()
        && QUrl(requested).adjusted(QUrl::RemoveQuery) != shown.adjusted(QUrl::RemoveQuery);
    return redirected || hasPasswordInput();
}

void WebBrowserClick::startLogin(const QString &user, const QString &password)
{
    BusyScope busy(this);
    const SignInResult result = signIn(user, password);
    // A sign-in that a new "登录" replaced reports nothing: the panel now
    // follows the new driver, and a failure from this one would be taken
    // for the new sign-in's.
    if (m_retired || result == SignInResult::Stopped)
        return;
    if (result == SignInResult::SignedIn)
        Q_EMIT sigLoginSucess();
    else
        Q_EMIT sigLoginFail();
}

WebBrowserClick::SignInResult WebBrowserClick::signIn(
    const QString &user, const QString &password, std::function<bool()> stop)
{
    BusyScope busy(this);
    const QScopedValueRollback<bool> signingIn(m_signingIn, true);
    const QScopedValueRollback<std::function<bool()>> stopSignIn(m_stopSignIn, std::move(stop));
    qDebug() << "startLoginstartLogin";
    const bool loaded = loadUrl(m_loginUrl);
    if (signInStopped())
        return SignInResult::Stopped;
    // No answer within the page limit is a failed sign-in, not one that is
    // still under way.
    if (!loaded)
        return SignInResult::Failed;
    qDebug() << "loginurl_load_finish";
    const bool succeeded = fillLoginForm(user, password) && !signInStopped() && !signInRefused();
    if (signInStopped())
        return SignInResult::Stopped;
    return succeeded ? SignInResult::SignedIn : SignInResult::Failed;
}

bool WebBrowserClick::signInStopped() const
{
    return m_retired || applicationQuitting() || (m_stopSignIn && m_stopSignIn());
}

bool WebBrowserClick::waitDuringSignIn(int ms)
{
    // The window stays usable meanwhile, so a new "登录" may replace this
    // sign-in, or a pause end it, during the wait.
    return processEventsUnlessStopped(ms, [this] { return signInStopped(); });
}

bool WebBrowserClick::startClick(const QString &address, QString &caption, ClickOutcome *outcome)
{
    BusyScope busy(this);
    ClickOutcome ignored;
    ClickOutcome &result = outcome ? *outcome : ignored;
    // Product links are cut from pages: a javascript: link would run in the
    // signed-in browser and could read the session.
    if (!isLoadableProductLink(address)) {
        qDebug() << "clickurl_refused" << address;
        result = ClickOutcome::RefusedLink;
        return false;
    }
    result = ClickOutcome::NotLoaded;
    if (!loadUrl(address))
        return false;
    qDebug() << "clickurl_load_finish" << address;
    if (!m_control) {
        qDebug() << "get_Document_error";
        return false;
    }
    if (m_control->lastLoadFailed()) {
        qDebug() << "clickurl_load_failed" << address;
        return false;
    }
    if (showsSignInPage(address)) {
        qDebug() << "clickurl_signed_out" << m_control->url().toString();
        result = ClickOutcome::SignedOut;
        return false;
    }
    // Exact match after trimming: the disabled button carries a second class
    // and must never be pressed. One round trip walks, reads and clicks.
    result = ClickOutcome::NoButton;
    bool clicked = false;
    if (const std::optional<QString> text = m_control->clickFirstWithClass(QStringLiteral("btn-buy"))) {
        caption = *text;
        qDebug() << "startClick_" << caption;
        clicked = true;
        result = ClickOutcome::Clicked;
        processEventsFor(kAfterClickEventsMs);
        waitAfterClick();
    }
    qDebug() << "clickurl_load_finish__end";
    return clicked;
}

void WebBrowserClick::waitAfterClick()
{
    // N + 1 steps for an interval of N seconds, as the site was paced; wide
    // enough that no interval overflows the count.
    const qint64 waitSec = appSettings().waitSec;
    for (qint64 step = 0; waitSec >= 1 && step < waitSec + 1; ++step) {
        // A pause requested during the last step's events ends the wait.
        if (m_stopWaiting && m_stopWaiting()) {
            qDebug() << "wait_after_click_stopped";
            return;
        }
        QThread::msleep(1000);
        qDebug() << "cccccccccc";
        QCoreApplication::processEvents();
        qDebug() << "ddddddddd";
    }
}

bool WebBrowserClick::onSignInSite() const
{
    // A sign-in address that redirects elsewhere must not hand the password
    // to whatever host it lands on.
    const QString host = m_control ? m_control->url().host() : QString();
    if (isSignInSiteHost(host, QUrl::fromUserInput(m_loginUrl).host()))
        return true;
    qDebug() << "signin_host_refused" << host;
    return false;
}

std::optional<QList<PageElement>> WebBrowserClick::documentElements()
{
    std::optional<QList<PageElement>> elements;
    if (m_control)
        elements = m_control->elements();
    if (!elements)
        qDebug() << "get_Document_error";
    return elements;
}

void WebBrowserClick::retire()
{
    m_retired = true;
    // A sign-in that a new one replaces is given up at once: its browser goes
    // now rather than when its waits end, so pressing "登录" again and again
    // never holds more than one browser. An apply under way finishes first.
    if (m_signingIn && m_control)
        m_control->release();
    destroyIfIdle();
}

void WebBrowserClick::destroyIfIdle()
{
    if (!m_retired || m_busy > 0)
        return;
    // Deferred through a timer rather than deleteLater(): a timer fires in the
    // nested loops the waits run, deferred deletes do not.
    QTimer::singleShot(0, this, [this] {
        if (m_busy == 0)
            delete this;
    });
}
