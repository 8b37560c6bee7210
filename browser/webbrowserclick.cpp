#include "browser/webbrowserclick.h"

#include "browser/loadfailure.h"
#include "browser/webaddress.h"
#include "browser/webcontrol.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "site/sitewords.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kLoadPollMs = 250;
constexpr int kAfterClickEventsMs = 250;
constexpr int kAfterClickStepMs = 1000;

bool g_plainHttpWarned = false;

} // namespace

WebBrowserClick::WebBrowserClick(QObject *parent)
    : QObject(parent)
{
    m_control = new WebControl(this);
    if (BrowserWindow *window = m_control->window())
        window->setWindowTitle(QStringLiteral("软件后台申请画面(便于查看，一般最小化)"));
    connect(&m_wait, &ClockTimer::timeout, this, &WebBrowserClick::onWaitOver);
    connect(m_control, &WebControl::loadFinished, this, &WebBrowserClick::onLoadFinished);
    // Drivers have no parent: without this the engine would be torn down
    // at exit with their pages still alive.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
}

WebBrowserClick::~WebBrowserClick()
{
    // The control goes first, while everything its last reports could reach
    // still stands.
    ++m_generation;
    delete m_control.data();
}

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

void WebBrowserClick::showBrowser()
{
    if (!m_control || !m_control->window())
        return;
    m_shownToUser = true;
    m_control->setLoadImages(true);
    BrowserWindow *window = m_control->window();
    // A view has no size of its own; without a window manager to maximise it
    // the window would stay empty and unmapped, so it starts screen-sized.
    if (QScreen *screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}

template <typename Fn>
auto WebBrowserClick::whileCurrent(Fn fn)
{
    return [this, generation = m_generation, fn = std::move(fn)](auto &&...args) {
        if (generation == m_generation)
            fn(std::forward<decltype(args)>(args)...);
    };
}

void WebBrowserClick::begin(Task task)
{
    stopWaiting();
    m_loaded = {};
    m_task = task;
    ++m_generation;
}

void WebBrowserClick::waitThen(int ms, std::function<void()> next, bool endOnLoad)
{
    m_afterWait = std::move(next);
    m_waitEndsOnLoad = endOnLoad;
    m_wait.start(ms);
}

void WebBrowserClick::onWaitOver()
{
    m_waitEndsOnLoad = false;
    if (const std::function<void()> next = std::exchange(m_afterWait, {}))
        next();
}

void WebBrowserClick::onLoadFinished()
{
    // A poll of a load ends as soon as the page has loaded, not at its 250 ms;
    // the next step runs from the event loop, not inside the page's report.
    if (!m_waitEndsOnLoad || !m_wait.isActive())
        return;
    m_waitEndsOnLoad = false;
    m_wait.start(0);
}

void WebBrowserClick::stopWaiting()
{
    m_wait.stop();
    m_afterWait = {};
    m_waitEndsOnLoad = false;
}

void WebBrowserClick::loadPage(const QString &address, std::function<void(bool loaded)> loaded)
{
    qDebug() << "loadurl" << address;
    qDebug() << "waitWebFinish_11";
    m_loaded = std::move(loaded);
    m_loadTimeout.clear();
    if (!m_control || !m_control->window())
        return endLoad(false);
    if (!m_control->navigate(address)) {
        qDebug() << "loadurl_refused" << address;
        return endLoad(false);
    }
    m_polls = 0;
    m_loadStartedMs = Clock::monotonicMs();
    pollLoad();
}

void WebBrowserClick::pollLoad()
{
    // A closed browser has nothing left to load: the page's failure tells.
    if (!m_control || !m_control->window() || m_control->readyState() == WebControl::kReadyStateComplete)
        return endLoad(!m_control.isNull());
    ++m_polls;
    qDebug() << "waitfinish_second_xx" << m_polls;
    if (m_polls > maxLoadPolls()) {
        qDebug() << "quit_wait";
        // The time the page was given, as it passed, in whole seconds.
        m_loadTimeout = loadTimeoutText(int((Clock::monotonicMs() - m_loadStartedMs) / 1000));
        return endLoad(false);
    }
    waitThen(
        kLoadPollMs, [this] { pollLoad(); }, true);
}

void WebBrowserClick::endLoad(bool loaded)
{
    if (const std::function<void(bool)> next = std::exchange(m_loaded, {}))
        next(loaded);
}

bool WebBrowserClick::startLook(const QString &address, ApplyDone done)
{
    if (!startApply(address, std::move(done)))
        return false;
    m_lookOnly = true;
    return true;
}

bool WebBrowserClick::startApply(const QString &address, ApplyDone done)
{
    if (m_retired || m_task != Task::None)
        return false;
    begin(Task::Apply);
    m_lookOnly = false;
    m_address = address;
    m_applyDone = std::move(done);
    m_clicked = false;
    m_caption.clear();
    m_captionAfter.clear();
    m_failure.clear();
    m_httpStatus = 0;
    // Every step runs from the event loop, the first too: done is never
    // called inside this call.
    waitThen(0, [this] { applyLoad(); });
    return true;
}

void WebBrowserClick::applyLoad()
{
    // Product links are cut from pages: a javascript: link would run in the
    // signed-in browser and could read the session.
    if (!isLoadableProductLink(m_address)) {
        qDebug() << "clickurl_refused" << m_address;
        return finishApply(ClickOutcome::RefusedLink);
    }
    // A product page is one request: its pictures would only share the
    // site's connections with it, unless someone watches the browser.
    if (m_control)
        m_control->setLoadImages(m_shownToUser);
    loadPage(m_address, [this](bool loaded) { applyLoaded(loaded); });
}

void WebBrowserClick::applyLoaded(bool loaded)
{
    if (!loaded) {
        m_failure = m_loadTimeout;
        return finishApply(ClickOutcome::NotLoaded);
    }
    qDebug() << "clickurl_load_finish" << m_address;
    if (!m_control) {
        qDebug() << "get_Document_error";
        return finishApply(ClickOutcome::NotLoaded);
    }
    if (m_control->lastLoadFailed()) {
        m_failure = m_control->lastLoadFailure();
        m_httpStatus = m_control->lastHttpStatus();
        qDebug() << "clickurl_load_failed" << m_address << m_failure;
        return finishApply(ClickOutcome::NotLoaded);
    }
    showsSignInPage(m_address, [this](bool signInPage) {
        if (!signInPage && m_lookOnly)
            return finishApply(ClickOutcome::NoButton);
        if (!signInPage)
            return applyClick();
        qDebug() << "clickurl_signed_out" << (m_control ? m_control->url().toString() : QString());
        finishApply(ClickOutcome::SignedOut);
    });
}

void WebBrowserClick::applyClick()
{
    if (!m_control)
        return finishApply(ClickOutcome::NotLoaded);
    // Exact match after trimming: the disabled button carries a second class
    // and must never be pressed. A button that already reads the site's word
    // for a taken apply is left alone: pressing it again gains nothing. One
    // round trip walks, reads and clicks.
    m_control->clickFirstWithClass(QStringLiteral("btn-buy"), sitewords::kApplied, this,
        whileCurrent([this](const std::optional<WebControl::ClickAnswer> &answer) {
            if (!answer) {
                qDebug() << "clickurl_load_finish__end";
                return finishApply(ClickOutcome::NoButton);
            }
            m_caption = answer->text;
            if (!answer->clicked) {
                qDebug() << "clickurl_already_won" << m_caption;
                return finishApply(ClickOutcome::AlreadyWon);
            }
            m_clicked = true;
            qDebug() << "startClick_" << m_caption;
            // N + 1 steps of a second for an interval of N seconds, as the
            // site was paced, after a quarter second for the click's own
            // events; wide enough that no interval overflows the count.
            const qint64 waitSec = appSettings().waitSec;
            m_stepsLeft = waitSec >= 1 ? waitSec + 1 : 0;
            waitThen(kAfterClickEventsMs, [this] { stepAfterClick(); });
        }));
}

void WebBrowserClick::stepAfterClick()
{
    if (m_stepsLeft <= 0)
        return readCaptionAfter();
    --m_stepsLeft;
    waitThen(kAfterClickStepMs, [this] {
        qDebug() << "cccccccccc";
        qDebug() << "ddddddddd";
        stepAfterClick();
    });
}

void WebBrowserClick::readCaptionAfter()
{
    // The site answers the click on the page itself, by the button's caption
    // ("抢购中…" while it holds the apply): read from the same page, not a
    // reload, so that it is the answer to this click. Active or disabled.
    const auto finish = [this](const QString &captionAfter) {
        m_captionAfter = captionAfter;
        qDebug() << "clickurl_caption_after" << m_captionAfter;
        qDebug() << "clickurl_load_finish__end";
        finishApply(ClickOutcome::Clicked);
    };
    if (!m_control)
        return finish(QString());
    m_control->textOfFirstWithClassToken(QStringLiteral("btn-buy"), this,
        whileCurrent([finish](const std::optional<QString> &text) { finish(text.value_or(QString())); }));
}

void WebBrowserClick::cancelApply()
{
    if (m_task != Task::Apply)
        return;
    if (!m_clicked)
        return finishApply(ClickOutcome::Cancelled);
    // The button was pressed: the product was applied for, whatever is left
    // of the wait.
    qDebug() << "wait_after_click_stopped";
    qDebug() << "clickurl_load_finish__end";
    finishApply(ClickOutcome::Clicked);
}

void WebBrowserClick::finishApply(ClickOutcome outcome)
{
    ApplyReport report;
    report.outcome = outcome;
    if (outcome == ClickOutcome::Clicked || outcome == ClickOutcome::AlreadyWon)
        report.caption = m_caption;
    if (outcome == ClickOutcome::Clicked)
        report.captionAfter = m_captionAfter;
    if (outcome == ClickOutcome::NotLoaded) {
        report.failure = m_failure;
        report.httpStatus = m_httpStatus;
    }
    const ApplyDone done = std::exchange(m_applyDone, {});
    begin(Task::None);
    m_clicked = false;
    // done may start the next apply at once.
    const QPointer<WebBrowserClick> self(this);
    if (done)
        done(report);
    if (self)
        Q_EMIT applyFinished(report);
}

bool WebBrowserClick::startSignIn(const QString &user, const QString &password)
{
    // The sign-in takes the browser over: whatever it did ends first (and
    // whoever heard of that end may have started something new).
    while (m_task != Task::None && !m_retired) {
        cancelApply();
        cancelSignIn();
    }
    if (m_retired)
        return false;
    begin(Task::SignIn);
    m_user = user;
    m_password = password;
    m_reportLogin = false;
    m_form.clear();
    m_index = 0;
    m_submitted = false;
    waitThen(0, [this] { signInLoad(); });
    return true;
}

void WebBrowserClick::startLogin(const QString &user, const QString &password)
{
    if (startSignIn(user, password))
        m_reportLogin = true;
}

void WebBrowserClick::cancelSignIn()
{
    if (m_task == Task::SignIn)
        finishSignIn(SignInResult::Stopped);
}

void WebBrowserClick::signInLoad()
{
    qDebug() << "startLoginstartLogin";
    // The sign-in page is for a person too: a picture check must show.
    if (m_control)
        m_control->setLoadImages(true);
    loadPage(m_loginUrl, [this](bool loaded) {
        // No answer within the page limit is a failed sign-in, not one that
        // is still under way.
        if (!loaded)
            return finishSignIn(SignInResult::Failed);
        qDebug() << "loginurl_load_finish";
        fillLoginForm();
    });
}

void WebBrowserClick::fillLoginForm()
{
    if (!m_control || !m_control->window()) {
        qDebug() << "webBrowser_NULL,SOQUIT";
        return formFilled(false);
    }
    if (!onSignInSite())
        return formFilled(false);
    m_control->elements(this, whileCurrent([this](const std::optional<QList<PageElement>> &elements) {
        if (!elements) {
            qDebug() << "get_Document_error";
            return formFilled(false);
        }
        m_form = *elements;
        m_index = 0;
        m_submitted = false;
        fillNextElement();
    }));
}

void WebBrowserClick::fillNextElement()
{
    // Elements that need no answer from the page are passed in one go.
    for (;; ++m_index) {
        if (m_index >= m_form.size() || m_submitted || !m_control)
            return formFilled(m_submitted);
        // The page's scripts may have moved it elsewhere since the last look.
        if (!onSignInSite())
            return formFilled(false);
        const PageElement &element = m_form.at(m_index);
        if (element.textInput) {
            qDebug() << "getname" << element.name;
            const QString name = element.name.toLower();
            const bool isUser = name == QLatin1String("username");
            if (isUser || name == QLatin1String("password")) {
                m_control->setInputValue(
                    m_index, isUser ? m_user : m_password, this, whileCurrent([this, isUser](bool) {
                        if (isUser)
                            qDebug() << "成功写入用户名";
                        else
                            qDebug() << "成功写入密码";
                        afterInput();
                    }));
                return;
            }
        }
        if (element.inputButton)
            return afterInput();
    }
}

void WebBrowserClick::afterInput()
{
    if (!m_form.at(m_index).inputButton || !m_control) {
        ++m_index;
        return fillNextElement();
    }
    // The site's form scripts are given time to settle before each button is
    // looked at; the window stays usable meanwhile, so a new "登录" may
    // replace this sign-in during the wait.
    waitThen(m_timings.beforeButtonMs, [this] {
        if (!m_control)
            return formFilled(false);
        pressButton();
    });
}

void WebBrowserClick::pressButton()
{
    if (m_form.at(m_index).type != QLatin1String("submit")) {
        ++m_index;
        return fillNextElement();
    }
    qDebug() << "成功点击登录";
    m_loadsBefore = m_control->loadsStarted();
    m_control->click(m_index, this, whileCurrent([this](bool) {
        m_submitted = true;
        waitThen(m_timings.betweenSubmitsMs, [this] { submitAgain(); });
    }));
}

void WebBrowserClick::submitAgain()
{
    m_polls = 1;
    if (!m_control)
        return pollSubmission();
    // The form is submitted a second time on purpose: a first submit
    // swallowed by the page's scripts still signs in. A click that reached
    // the form replaces the first submission.
    const int loadsBeforeSecond = m_control->loadsStarted();
    m_control->click(m_index, this, whileCurrent([this, loadsBeforeSecond](bool clicked) {
        if (clicked)
            m_loadsBefore = loadsBeforeSecond;
        pollSubmission();
    }));
}

void WebBrowserClick::pollSubmission()
{
    // The submission runs on after the click. Until it has ended the next
    // navigation would race it: the form's load, begun later, replaces ours
    // or ends in its place, and the site may never see the submission.
    // Without an error page a failed load leaves the form in place, so its
    // end is told by a failure after a load that began since the click.
    if (!m_control)
        return formFilled(true);
    if (m_control->readyState() != WebControl::kReadyStateComplete)
        return submissionGoesOn(false);
    if (m_control->lastLoadFailed()) {
        if (m_control->loadsStarted() > m_loadsBefore)
            return formFilled(true);
        return submissionGoesOn(true);
    }
    m_control->showsSnapshotDocument(this, whileCurrent([this](bool formShown) {
        if (!formShown)
            return formFilled(true);
        submissionGoesOn(true);
    }));
}

void WebBrowserClick::submissionGoesOn(bool complete)
{
    qDebug() << "waitsubmit_xx" << m_polls;
    if (m_polls > maxLoadPolls()) {
        qDebug() << "submit_quit_wait";
        return formFilled(true);
    }
    ++m_polls;
    // Complete with the form still shown: the submission's load has not
    // begun yet, and no end of a load may cut the poll short.
    waitThen(
        kLoadPollMs, [this] { pollSubmission(); }, !complete);
}

void WebBrowserClick::formFilled(bool submitted)
{
    if (!submitted)
        return finishSignIn(SignInResult::Failed);
    // Whether the site refused the sign-in.
    if (!m_control)
        return finishSignIn(SignInResult::Failed);
    // An HTTP error, or no answer at all.
    if (m_control->lastLoadFailed()) {
        qDebug() << "login_answer_failed";
        return finishSignIn(SignInResult::Failed);
    }
    // The form came back, as sites answer a wrong password. Elsewhere (a
    // member page, another host) the site took the sign-in.
    if (!isSignInSiteHost(m_control->url().host(), QUrl::fromUserInput(m_loginUrl).host()))
        return finishSignIn(SignInResult::SignedIn);
    hasPasswordInput([this](bool formBack) {
        if (formBack)
            qDebug() << "login_form_again";
        finishSignIn(formBack ? SignInResult::Failed : SignInResult::SignedIn);
    });
}

void WebBrowserClick::finishSignIn(SignInResult result)
{
    const bool reportLogin = std::exchange(m_reportLogin, false);
    begin(Task::None);
    m_password.clear();
    m_form.clear();
    const QPointer<WebBrowserClick> self(this);
    Q_EMIT signInFinished(result);
    // A sign-in that a new "登录" replaced reports nothing: the panel now
    // follows the new driver, and a failure from this one would be taken for
    // the new sign-in's.
    if (!self || !reportLogin || m_retired || result == SignInResult::Stopped)
        return;
    if (result == SignInResult::SignedIn)
        Q_EMIT sigLoginSucess();
    else
        Q_EMIT sigLoginFail();
}

void WebBrowserClick::hasPasswordInput(std::function<void(bool)> answer)
{
    if (!m_control)
        return answer(false);
    m_control->elements(
        this, whileCurrent([answer = std::move(answer)](const std::optional<QList<PageElement>> &elements) {
            answer(elements && std::any_of(elements->cbegin(), elements->cend(), [](const PageElement &e) {
                return e.tag == QLatin1String("input") && e.type == QLatin1String("password");
            }));
        }));
}

void WebBrowserClick::showsSignInPage(const QString &requested, std::function<void(bool)> answer)
{
    // Only the sign-in site's own hosts count: a sign-in form elsewhere is no
    // word about this session, and no form there is ever filled.
    const QUrl signIn = QUrl::fromUserInput(m_loginUrl);
    const QUrl shown = m_control ? m_control->url() : QUrl();
    if (m_loginUrl.isEmpty() || !isSignInSiteHost(shown.host(), signIn.host()))
        return answer(false);
    // Sent to the sign-in address itself, from a product page elsewhere.
    const bool redirected = signIn.path().length() > 1 && shown.host() == signIn.host() && shown.path() == signIn.path()
        && QUrl(requested).adjusted(QUrl::RemoveQuery) != shown.adjusted(QUrl::RemoveQuery);
    if (redirected)
        return answer(true);
    hasPasswordInput(std::move(answer));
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

void WebBrowserClick::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    // A sign-in that a new one replaces is given up at once: its browser goes
    // now rather than when its step ends.
    if (m_task == Task::SignIn) {
        if (m_control)
            m_control->release();
        finishSignIn(SignInResult::Stopped);
    } else if (m_task == Task::Apply) {
        finishApply(ClickOutcome::Cancelled);
    }
    deleteLater();
}
