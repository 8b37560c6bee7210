#pragma once

#include "core/clocktimer.h"

#include <QMap>
#include <QObject>

#include <functional>

// What a run does when a product page shows that the signed-in session has
// ended. One keeper serves every run of the process, so that two tabs whose
// runs notice the same ended session sign in once, not twice.
//
// The sign-in itself is done by whoever set it (the sign-in panel, through
// the signed-in driver, as its "登录" does). The keeper adds the rules around
// it: at most one sign-in a minute, and after three failed ones in a row no
// more until the user signs in or starts a run again. Nothing waits on the
// caller's stack: a run asks (sessionEnded) and hears the verdict later; the
// minute between sign-ins is a timer on the clock.
//
// The site's word that it took a sign-in proves little: a picture check, a
// second step or a sign-in that lands on another host all answer like a
// success and give no session. So an automatic sign-in counts as a success
// only once a product page loads signed in after it (pageLoadedSignedIn).
// Until then it is unconfirmed, and should the next product page be the
// sign-in page again, it counts as a failed one.
class SessionKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SessionKeeper)

public:
    enum class SignInOutcome {
        SignedIn,
        Failed,
        // Cancelled, or the driver went away meanwhile.
        Stopped,
        // No user name and password are stored for signing in unasked.
        NoStoredPassword,
    };
    using SignInDone = std::function<void(SignInOutcome outcome)>;
    // Starts a sign-in and returns at once; done is called exactly once,
    // later, from the event loop (or inside cancel, with Stopped).
    using SignIn = std::function<void(SignInDone done)>;
    // Ends the sign-in under way.
    using CancelSignIn = std::function<void()>;

    // What the run does next.
    enum class Verdict {
        // Signed in again: the run goes on with the product it was on.
        Resume,
        // The run stops, as on a pause, and the user is asked to sign in.
        StopNoStoredPassword,
        StopSignInFailed,
    };
    using VerdictDone = std::function<void(Verdict verdict)>;

    static constexpr int kMaxFailuresInRow = 3;
    static constexpr qint64 kMinGapMs = 60 * 1000;

    explicit SessionKeeper(QObject *parent = nullptr);
    ~SessionKeeper() override;

    // The keeper the pages' runs use.
    static SessionKeeper &instance();

    // Without one, no run signs in by itself.
    void setSignIn(SignIn signIn, CancelSignIn cancel = {});
    // The shortest time between two sign-ins.
    void setMinGapMs(qint64 ms) { m_minGapMs = ms; }

    // A run found the sign-in page where a product should be. Announces the
    // ended session once (sessionLost), then signs in again when it may,
    // after the minute since the last sign-in; runs that ask meanwhile wait
    // for the same sign-in. done hears the verdict from the event loop,
    // unless the ticket returned is withdrawn first.
    quint64 sessionEnded(VerdictDone done);
    // The run that asked no longer waits (it was paused): its done is never
    // called. A sign-in nobody waits for any more is cancelled.
    void withdraw(quint64 ticket);

    // The user signed in (or starts a run): the failures so far no longer count.
    void forgiveFailures() { m_failuresInRow = 0; }
    // The user signed in: the runs waiting go on.
    void signedIn();
    // A run's product page loaded, and was no sign-in page: the keeper's
    // last sign-in, if it waits for that, stands. Called for every visit.
    void pageLoadedSignedIn()
    {
        if (m_unconfirmed)
            confirmSignIn();
    }

    bool isLost() const { return m_lost; }
    bool isSigningIn() const { return m_signingIn; }
    // The keeper signed in, and no product page has loaded since.
    bool isUnconfirmed() const { return m_unconfirmed; }

Q_SIGNALS:
    // Once for each ended session, as the first run notices it.
    void sessionLost();
    // An automatic sign-in begins, and its outcome is known: a failure as the
    // sign-in ends; a success only once a product page loaded signed in after
    // it. A sign-in the site took, followed by the sign-in page again, ends
    // Failed, detail saying so in the history's words (empty otherwise).
    void signInStarted();
    void signInEnded(SignInOutcome outcome, const QString &detail);
    // The user signed in after the session had ended.
    void signedInByHand();

private:
    void next();
    void startSignIn();
    void onSignInDone(quint64 attempt, SignInOutcome outcome);
    void confirmSignIn();
    void answerAll(Verdict verdict);

    SignIn m_signIn;
    CancelSignIn m_cancelSignIn;
    qint64 m_minGapMs = kMinGapMs;
    qint64 m_lastSignInMs = -1; // monotonic; -1: none yet
    int m_failuresInRow = 0;
    bool m_lost = false;
    bool m_signingIn = false;
    // The site took the keeper's last sign-in; no product page has told yet
    // whether it gave a session.
    bool m_unconfirmed = false;
    quint64 m_attempt = 0; // counts sign-ins, so a late done of a cancelled one is ignored
    quint64 m_nextTicket = 1;
    QMap<quint64, VerdictDone> m_waiting; // in the order asked
    ClockTimer m_gap; // the minute between two sign-ins
};

class RunHistory;

// Keeps in history what happens to the signed-in session: ended, signed in
// again (by the keeper or by hand), an automatic sign-in that failed.
void recordSessionEvents(SessionKeeper &keeper, RunHistory &history);
