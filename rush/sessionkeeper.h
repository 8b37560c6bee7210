#pragma once

#include <QObject>

#include <functional>

// What a run does when a product page shows that the signed-in session has
// ended. One keeper serves every run of the process, so that two tabs whose
// runs notice the same ended session sign in once, not twice.
//
// The sign-in itself is done by whoever set it (the sign-in panel, through
// the signed-in driver, as its "登录" does). The keeper adds the rules around
// it: at most one sign-in a minute, and after three failed ones in a row no
// more until the user signs in or starts a run again.
class SessionKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SessionKeeper)

public:
    enum class SignInOutcome {
        SignedIn,
        Failed,
        // stop() said so, or the program is quitting.
        Stopped,
        // No user name and password are stored for signing in unasked.
        NoStoredPassword,
    };
    // Signs in again; stop is asked during its waits.
    using SignIn = std::function<SignInOutcome(const std::function<bool()> &stop)>;

    // What the run does next.
    enum class Verdict {
        // Signed in again: the run goes on with the product it was on.
        Resume,
        // The run stops, as on a pause, and the user is asked to sign in.
        StopNoStoredPassword,
        StopSignInFailed,
        // Asked from inside a sign-in under way (a run started during it):
        // the run stops and the user is asked to start it again.
        StopSignInUnderWay,
        // A pause (or the end of the program) came first.
        Stopped,
    };

    static constexpr int kMaxFailuresInRow = 3;
    static constexpr qint64 kMinGapMs = 60 * 1000;

    explicit SessionKeeper(QObject *parent = nullptr);

    // The keeper the pages' runs use.
    static SessionKeeper &instance();

    // Without one, no run signs in by itself.
    void setSignIn(SignIn signIn) { m_signIn = std::move(signIn); }
    // The shortest time between two sign-ins (tests shorten it).
    void setMinGapMs(qint64 ms) { m_minGapMs = ms; }

    // A run found the sign-in page where a product should be. Announces the
    // ended session once (sessionEnded), then signs in again when it may,
    // waiting out the minute since the last sign-in with events flowing.
    // stop is the run's pause request: true ends every wait at once.
    Verdict sessionEnded(const std::function<bool()> &stop);

    // The user signed in (or starts a run): the failures so far no longer count.
    void forgiveFailures() { m_failuresInRow = 0; }
    // A sign-in succeeded, by the user's hand or the keeper's.
    void signedIn();

    bool isLost() const { return m_lost; }
    bool isSigningIn() const { return m_signingIn; }

Q_SIGNALS:
    // Once for each ended session, as the first run notices it.
    void sessionLost();
    // An automatic sign-in begins and ends.
    void signInStarted();
    void signInEnded(SignInOutcome outcome);

private:
    bool waitUntil(qint64 dueMs, const std::function<bool()> &stop);

    SignIn m_signIn;
    qint64 m_minGapMs = kMinGapMs;
    qint64 m_lastSignInMs = -1; // monotonic; -1: none yet
    int m_failuresInRow = 0;
    bool m_lost = false;
    bool m_signingIn = false;
};
