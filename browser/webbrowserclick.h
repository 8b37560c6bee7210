#pragma once

#include "browser/webcontrol.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Drives one hosted browser control: signs in through the site's form and
// presses a product page's apply button. Every call blocks its caller; its
// waits keep events flowing (page loads, the pauses around the sign-in
// submit, which the site was paced against), except the one-second steps of
// the pause after an apply click, which stand still between events.
class WebBrowserClick final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WebBrowserClick)

public:
    // What startClick did: a run tells a refused link from a page without an
    // apply button by it.
    enum class ClickOutcome {
        // The apply button was found and clicked.
        Clicked,
        // Not an http or https address (isLoadableProductLink): nothing was
        // loaded, and the link was written to the debug log.
        RefusedLink,
        // The page did not load: an error (a refused or cut connection), or
        // no end within the limit.
        NotLoaded,
        // The page loaded and holds no active apply button.
        NoButton,
        // The product page sent the browser to the sign-in page: the session
        // has ended (see showsSignInPage).
        SignedOut,
    };

    // How a sign-in through signIn() ended.
    enum class SignInResult {
        SignedIn,
        Failed,
        // stop() said so, the driver was retired or the program is quitting.
        Stopped,
    };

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

    explicit WebBrowserClick(QObject *parent = nullptr);
    ~WebBrowserClick() override;

    // Applies from the next wait on.
    void setTimings(const Timings &timings) { m_timings = timings; }

    // A plain http address is written to the debug log once per run of the
    // program: the password would cross the network readable.
    void setLoginUrl(const QString &address);
    void showBrowser();
    // False without loading anything for an address that is not http or https.
    bool loadUrl(const QString &address);
    // Fills and submits the form only while the page is on the sign-in
    // address's own site (isSignInSiteHost); on any other host it fills
    // nothing and returns false, as for a page without a form. After a
    // submit it returns once the submission has ended (within the load
    // limit), so that nothing loaded next can cut it off.
    bool fillLoginForm(const QString &user, const QString &password);
    // sigLoginSucess() once the form was submitted and the site took it;
    // sigLoginFail() when the sign-in page did not load within the page
    // limit, no form could be submitted, or the site answered with an error
    // or with the sign-in form again (signInRefused). Neither once retire()
    // was called: a replaced sign-in reports nothing. The window stays usable
    // during its waits.
    void startLogin(const QString &user, const QString &password);
    // The same sign-in, reporting its end through the result instead of the
    // signals. stop, when set, is asked during every wait; true ends the
    // sign-in at once, wherever it is.
    SignInResult signIn(const QString &user, const QString &password, std::function<bool()> stop = {});
    // caption is written only when the apply button was found and clicked.
    // outcome, when given, tells why the result is false.
    bool startClick(const QString &address, QString &caption, ClickOutcome *outcome = nullptr);
    // Asked before each one-second step of the pause after an apply click
    // (main/waitsec); true ends the pause at once. The run sets its pause
    // request here, so that pausing does not wait for the whole interval; the
    // function must stay callable until it is replaced or the driver goes.
    void setStopWaiting(std::function<bool()> stopWaiting);

    // Called when the driver is no longer listed: it destroys itself, with its
    // window, as soon as no call is running inside it.
    void retire();

    WebControl *control() const { return m_control; }

Q_SIGNALS:
    void sigLoginSucess();
    void sigLoginFail();

private:
    class BusyScope;
    void destroyIfIdle();
    std::optional<QList<PageElement>> documentElements();
    bool onSignInSite() const;
    void waitForSubmission(int loadsBefore);
    bool signInRefused();
    bool hasPasswordInput();
    bool showsSignInPage(const QString &requested);
    bool waitDuringSignIn(int ms);
    bool signInStopped() const;
    void waitAfterClick();

    int maxLoadPolls() const;

    Timings m_timings;
    QString m_loginUrl;
    std::function<bool()> m_stopWaiting;
    std::function<bool()> m_stopSignIn; // during signIn() only
    QPointer<WebControl> m_control;
    int m_busy = 0;
    bool m_retired = false;
    bool m_signingIn = false; // inside startLogin
};
