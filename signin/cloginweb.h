#pragma once

#include "browser/webbrowserclick.h"
#include "core/clocktimer.h"
#include "rush/sessionkeeper.h"

#include <QPointer>

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in panel at the side of the main window. Each press of "登录"
// replaces the process's browser driver with a new one that signs in; a
// failed sign-in is retried twice on its own. When a run finds the session
// ended, the panel says so and, if the user stored a password, signs in again
// for it through the same driver.
class CLoginWeb final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CLoginWeb)

public:
    // The panel's waits. The defaults are the program's; tests pass shorter
    // ones.
    struct Timings
    {
        // For each driver the panel creates.
        WebBrowserClick::Timings driver;
        // After a sign-in, before the status says so.
        int settleAfterSignInMs = 2000;
    };

    // Signs in again for the process's session keeper.
    explicit CLoginWeb(QWidget *parent = nullptr);
    // Signs in again for keeper's runs; keeper must outlive the panel.
    explicit CLoginWeb(SessionKeeper &keeper, QWidget *parent = nullptr);
    // An automatic sign-in under way is reported Stopped to the keeper.
    ~CLoginWeb() override;

    // Each driver takes the driver timings when the panel creates it, so set
    // them before "登录" is pressed.
    void setTimings(const Timings &timings) { m_timings = timings; }

    static QString notSignedInText();
    static QString signingInText();
    static QString signedInText();
    static QString failedText();
    static QString expiredText();

public Q_SLOTS:
    void slotLogin();
    void slotLoginSucess();
    void slotLoginFail();
    void slotShowPasswd(int state);

private:
    void setStatus(const QString &text);
    void onSessionLost();
    void onSettled();
    // The automatic sign-in a run asks for when the session ended: through
    // the signed-in driver, with the stored user name and password only.
    // Returns at once; done hears the outcome from the event loop.
    void signInAgain(SessionKeeper::SignInDone done);
    // The keeper no longer waits for it.
    void cancelSignInAgain();
    void onSignInAgainFinished(WebBrowserClick::SignInResult result);
    void onSignInAgainSettled();
    void endSignInAgain(SessionKeeper::SignInOutcome outcome);

    SessionKeeper &m_keeper;
    Timings m_timings;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwdEdit = nullptr;
    QCheckBox *m_maskBox = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    // Failures since the panel was created; never reset, so the retries are
    // spent once per program run.
    int m_failCount = 0;
    // Counts the presses of "登录": a success that arrives after a newer
    // press began belongs to a sign-in that was replaced.
    int m_attempt = 0;
    // The pause after a sign-in by "登录", and the press it belongs to.
    ClockTimer m_settle;
    int m_settleAttempt = 0;

    // The automatic sign-in under way: whom to tell, through which driver,
    // and its own settling pause.
    SessionKeeper::SignInDone m_againDone;
    QPointer<WebBrowserClick> m_againDriver;
    QMetaObject::Connection m_againFinished;
    QMetaObject::Connection m_againDriverGone;
    ClockTimer m_againSettle;
};
