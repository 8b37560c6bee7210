#pragma once

#include "browser/webcontrol.h"
#include "core/clocktimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Drives one hosted browser control: signs in through the site's form and
// presses a product page's apply button. Nothing waits on the caller's stack:
// each call starts a chain of steps and returns at once; the steps run from
// the event loop, on timers (the pauses, the polls of a page load) and on the
// page's answers, and the end is reported through a callback or a signal.
// One task at a time: an apply or a sign-in.
class WebBrowserClick final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WebBrowserClick)

public:
    // How an apply ended: a run tells a refused link from a page without an
    // apply button by it.
    enum class ClickOutcome {
        // The apply button was found and clicked.
        Clicked,
        // The first active apply button already read "抢购成功": the site
        // took this session's apply before, and nothing was pressed.
        AlreadyWon,
        // Not an http or https address (isLoadableProductLink): nothing was
        // loaded, and the link was written to the debug log.
        RefusedLink,
        // The page did not load: an error (a refused or cut connection, an
        // HTTP error status), or no end within the limit.
        NotLoaded,
        // The page loaded and holds no active apply button.
        NoButton,
        // The product page sent the browser to the sign-in page: the session
        // has ended (see showsSignInPage).
        SignedOut,
        // Ended before the button was clicked: by cancelApply(), by a sign-in
        // that took the browser over, or by retire() at any point.
        Cancelled,
    };
    Q_ENUM(ClickOutcome)

    // How a sign-in ended.
    enum class SignInResult {
        SignedIn,
        Failed,
        // cancelSignIn(), a newer sign-in or retire() ended it.
        Stopped,
    };
    Q_ENUM(SignInResult)

    // The driver's waits. The defaults are the pacing the site was built
    // against, and what the program uses; tests pass shorter ones.
    struct Timings
    {
        // Before each button of the sign-in form is looked at, so that the
        // form's scripts settle.
        int beforeButtonMs = 2000;
        // Between the two submits of the sign-in form.
        int betweenSubmitsMs = 3000;
        // How long a page load, and the submission of the sign-in form, may
        // take; waited in polls of 250 ms (70 by default).
        int loadLimitMs = 17500;
    };

    // How an apply ended, and what the page said.
    struct ApplyReport
    {
        ClickOutcome outcome = ClickOutcome::NoButton;
        // Clicked: the button's caption just before the click; AlreadyWon:
        // the caption that kept it from being pressed.
        QString caption;
        // Clicked: the caption of the page's first "btn-buy" element (active
        // or disabled) once the wait after the click was over, which is what
        // the site answered to the click. Empty when the wait was cut short
        // or the page then showed none.
        QString captionAfter;
        // NotLoaded: why, in words ("超时(17秒)", "HTTP 503", "连接被拒绝");
        // empty when the browser gave no reason (it was closed).
        QString failure;
        // NotLoaded: the HTTP status of the site's error answer (429 asks
        // the browser to slow down); 0 when the site gave none.
        int httpStatus = 0;
    };
    using ApplyDone = std::function<void(const ApplyReport &report)>;

    explicit WebBrowserClick(QObject *parent = nullptr);
    // A task under way ends silently: neither its done nor a signal is
    // called. Whoever waits on one watches destroyed() (retire() reports).
    ~WebBrowserClick() override;

    // Applies from the next wait on.
    void setTimings(const Timings &timings) { m_timings = timings; }

    // A plain http address is written to the debug log once per run of the
    // program: the password would cross the network readable.
    void setLoginUrl(const QString &address);
    void showBrowser();

    // Loads address and presses its apply button: the first element whose
    // class is exactly "btn-buy" once trimmed, so that a disabled button
    // (which carries a second class) is never pressed, nor one that already
    // reads "抢购成功" (AlreadyWon). After a click it waits 250 ms, then
    // main/waitsec + 1 seconds (none when main/waitsec is below 1), as the
    // site was paced, and reads the button's caption again in the same page.
    // Returns at once: done, then applyFinished(), exactly once, from the
    // event loop, or inside cancelApply(), retire() or a startSignIn() that
    // takes the browser over. False, with nothing started and nothing ever
    // reported, while another apply or a sign-in is under way, or once
    // retired.
    bool startApply(const QString &address, ApplyDone done = {});
    // Loads address as an apply does and tells whether it showed the page or
    // the sign-in page, pressing nothing: SignedOut, NotLoaded (with its
    // failure), else NoButton. Reported and refused as startApply.
    bool startLook(const QString &address, ApplyDone done);
    // Ends the apply under way at once, reporting before it returns: the
    // click's result when the button was clicked (the wait after the click
    // is cut short, and no caption after it is read), else Cancelled.
    // Nothing under way: nothing happens.
    void cancelApply();
    bool isApplying() const { return m_task == Task::Apply; }

    // Signs in through the form at the sign-in address. Fills and submits
    // the form only while the page is on the sign-in address's own site
    // (isSignInSiteHost); on any other host it fills nothing, as for a page
    // without a form. After a submit it waits until the submission has ended
    // (within the load limit), so that nothing loaded next can cut it off,
    // then reads the answer. Returns at once; signInFinished() once, from the
    // event loop or, with Stopped, inside cancelSignIn(), retire() or the
    // next startSignIn(). An apply under way is ended first (see
    // cancelApply). False, starting nothing, once retired.
    bool startSignIn(const QString &user, const QString &password);
    void cancelSignIn();
    bool isSigningIn() const { return m_task == Task::SignIn; }
    // The same sign-in for the panel's "登录": sigLoginSucess() once the form
    // was submitted and the site took it; sigLoginFail() when the sign-in
    // page did not load within the page limit, no form could be submitted,
    // or the site answered with an error or with the sign-in form again.
    // Neither when the sign-in was stopped or the driver retired: a replaced
    // sign-in reports nothing. The window stays usable meanwhile.
    void startLogin(const QString &user, const QString &password);

    // Called when the driver is no longer listed. A sign-in under way is
    // given up and its browser closed at once, so that pressing "登录" again
    // and again never holds more than one browser; an apply under way ends
    // with Cancelled. Both report before retire() returns; then the driver
    // deletes itself from the event loop.
    void retire();
    bool isRetired() const { return m_retired; }

    WebControl *control() const { return m_control; }

Q_SIGNALS:
    void sigLoginSucess();
    void sigLoginFail();
    // After the apply's done, with the same report.
    void applyFinished(const WebBrowserClick::ApplyReport &report);
    void signInFinished(WebBrowserClick::SignInResult result);

private:
    enum class Task { None, Apply, SignIn };

    // Wraps a step's callback so that it runs only while the task that asked
    // for it is still the one under way.
    template <typename Fn>
    auto whileCurrent(Fn fn);
    void begin(Task task);
    // The next step after ms; with endOnLoad, earlier, as soon as the page
    // has loaded.
    void waitThen(int ms, std::function<void()> next, bool endOnLoad = false);
    void onWaitOver();
    void onLoadFinished();
    void stopWaiting();

    void loadPage(const QString &address, std::function<void(bool loaded)> loaded);
    void pollLoad();
    void endLoad(bool loaded);

    void applyLoad();
    void applyLoaded(bool loaded);
    void applyClick();
    void stepAfterClick();
    void readCaptionAfter();
    void finishApply(ClickOutcome outcome);

    void signInLoad();
    void fillLoginForm();
    void fillNextElement();
    void afterInput();
    void pressButton();
    void submitAgain();
    void pollSubmission();
    void submissionGoesOn(bool complete);
    void formFilled(bool submitted);
    void finishSignIn(SignInResult result);

    bool onSignInSite() const;
    void hasPasswordInput(std::function<void(bool)> answer);
    void showsSignInPage(const QString &requested, std::function<void(bool)> answer);

    int maxLoadPolls() const;

    Timings m_timings;
    QString m_loginUrl;
    bool m_shownToUser = false; // showBrowser(): its pages load their pictures
    bool m_lookOnly = false; // startLook(): the apply ends before the click
    QPointer<WebControl> m_control;
    bool m_retired = false;

    Task m_task = Task::None;
    // Counts the tasks' beginnings and ends: a page answer or a wait that
    // belongs to an ended task finds it changed and does nothing.
    quint64 m_generation = 0;
    ClockTimer m_wait;
    std::function<void()> m_afterWait;
    bool m_waitEndsOnLoad = false;

    // The load under way: its polls so far, when it began (on the clock) and
    // what follows it.
    int m_polls = 0;
    qint64 m_loadStartedMs = 0;
    std::function<void(bool)> m_loaded;
    // Why the last load did not end in time, else empty.
    QString m_loadTimeout;

    // The apply under way.
    QString m_address;
    ApplyDone m_applyDone;
    bool m_clicked = false;
    QString m_caption;
    QString m_captionAfter;
    QString m_failure;
    int m_httpStatus = 0;
    qint64 m_stepsLeft = 0; // one-second steps left of the wait after the click

    // The sign-in under way.
    QString m_user;
    QString m_password;
    bool m_reportLogin = false; // started by startLogin
    QList<PageElement> m_form; // the sign-in page's snapshot
    int m_index = 0; // the element of m_form being handled
    bool m_submitted = false;
    int m_loadsBefore = 0; // loads begun before the submit that counts
};
