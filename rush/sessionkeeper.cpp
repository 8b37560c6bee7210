#include "rush/sessionkeeper.h"

#include "core/clock.h"
#include "core/runhistory.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

SessionKeeper::SessionKeeper(QObject *parent)
    : QObject(parent)
{
    connect(&m_gap, &ClockTimer::timeout, this, &SessionKeeper::next);
}

SessionKeeper::~SessionKeeper()
{
    // Whoever signs in must not call back into a keeper that is gone.
    ++m_attempt;
    if (m_signingIn && m_cancelSignIn)
        m_cancelSignIn();
}

SessionKeeper &SessionKeeper::instance()
{
    static SessionKeeper keeper;
    return keeper;
}

void SessionKeeper::setSignIn(SignIn signIn, CancelSignIn cancel)
{
    m_signIn = std::move(signIn);
    m_cancelSignIn = std::move(cancel);
}

void SessionKeeper::signedIn()
{
    if (m_lost)
        Q_EMIT signedInByHand();
    m_failuresInRow = 0;
    m_lost = false;
    // The user's sign-in replaces whatever the keeper's gave.
    m_unconfirmed = false;
    // Signed in by the user's hand while runs waited for the minute to pass.
    if (!m_signingIn && !m_waiting.isEmpty()) {
        m_gap.stop();
        answerAll(Verdict::Resume);
    }
}

quint64 SessionKeeper::sessionEnded(VerdictDone done)
{
    if (m_unconfirmed) {
        // The sign-in page again, right after a sign-in the site took: that
        // sign-in gave no session. It failed, and the session it was to mend
        // is still the one that ended (announced once already).
        m_unconfirmed = false;
        m_lost = true;
        ++m_failuresInRow;
        qDebug() << "session_sign_in_gave_no_session";
        Q_EMIT signInEnded(SignInOutcome::Failed, QStringLiteral("登录后仍未登录"));
    } else if (!m_lost) {
        m_lost = true;
        qDebug() << "session_ended";
        Q_EMIT sessionLost();
    }
    const quint64 ticket = m_nextTicket++;
    m_waiting.insert(ticket, std::move(done));
    // A sign-in under way, or the wait before one, serves this run too.
    if (!m_signingIn && !m_gap.isActive()) {
        // From the event loop: the run asking is still inside its own step.
        QTimer::singleShot(0, this, [this] {
            if (!m_signingIn && !m_gap.isActive() && !m_waiting.isEmpty())
                next();
        });
    }
    return ticket;
}

void SessionKeeper::withdraw(quint64 ticket)
{
    m_waiting.remove(ticket);
    if (!m_waiting.isEmpty())
        return;
    // Nobody waits: no sign-in is made for no one.
    m_gap.stop();
    if (m_signingIn) {
        ++m_attempt;
        m_signingIn = false;
        qDebug() << "session_sign_in_cancelled";
        if (m_cancelSignIn)
            m_cancelSignIn();
        Q_EMIT signInEnded(SignInOutcome::Stopped, QString());
    }
}

void SessionKeeper::next()
{
    if (m_waiting.isEmpty())
        return;
    if (!m_lost)
        return answerAll(Verdict::Resume); // signed in meanwhile
    if (!m_signIn)
        return answerAll(Verdict::StopNoStoredPassword);
    if (m_failuresInRow >= kMaxFailuresInRow)
        return answerAll(Verdict::StopSignInFailed);
    const qint64 now = Clock::monotonicMs();
    if (m_lastSignInMs >= 0 && now < m_lastSignInMs + m_minGapMs) {
        m_gap.start(m_lastSignInMs + m_minGapMs - now);
        return;
    }
    startSignIn();
}

void SessionKeeper::startSignIn()
{
    m_signingIn = true;
    m_lastSignInMs = Clock::monotonicMs();
    const quint64 attempt = ++m_attempt;
    qDebug() << "session_sign_in_again";
    Q_EMIT signInStarted();
    m_signIn([self = QPointer<SessionKeeper>(this), attempt](SignInOutcome outcome) {
        if (self)
            self->onSignInDone(attempt, outcome);
    });
}

void SessionKeeper::onSignInDone(quint64 attempt, SignInOutcome outcome)
{
    // A sign-in cancelled (nobody waited any more) reports nothing.
    if (attempt != m_attempt || !m_signingIn)
        return;
    m_signingIn = false;
    qDebug() << "session_sign_in_outcome" << int(outcome);
    switch (outcome) {
    case SignInOutcome::SignedIn:
        // The runs go on; whether the session came back, and so whether the
        // failures in a row end, the next product page tells (confirmSignIn
        // or sessionEnded).
        m_lost = false;
        m_unconfirmed = true;
        answerAll(Verdict::Resume);
        return;
    case SignInOutcome::NoStoredPassword:
        Q_EMIT signInEnded(outcome, QString());
        answerAll(Verdict::StopNoStoredPassword);
        return;
    case SignInOutcome::Failed:
        Q_EMIT signInEnded(outcome, QString());
        ++m_failuresInRow;
        next();
        return;
    case SignInOutcome::Stopped:
        Q_EMIT signInEnded(outcome, QString());
        // The driver went away under the sign-in (the user pressed "登录"
        // again): no failure of the account; the next try decides.
        next();
        return;
    }
}

void SessionKeeper::confirmSignIn()
{
    m_unconfirmed = false;
    m_failuresInRow = 0;
    qDebug() << "session_sign_in_confirmed";
    Q_EMIT signInEnded(SignInOutcome::SignedIn, QString());
}

void SessionKeeper::answerAll(Verdict verdict)
{
    const QMap<quint64, VerdictDone> waiting = std::exchange(m_waiting, {});
    for (const VerdictDone &done : waiting) {
        if (done)
            done(verdict);
    }
}

void recordSessionEvents(SessionKeeper &keeper, RunHistory &history)
{
    const QPointer<RunHistory> guard(&history);
    const auto note = [guard](runhistory::Kind kind, const QString &detail) {
        if (!guard)
            return;
        runhistory::Event event;
        event.kind = kind;
        event.detail = detail;
        guard->record(event);
    };
    QObject::connect(
        &keeper, &SessionKeeper::sessionLost, &history, [note] { note(runhistory::Kind::SessionEnded, QString()); });
    QObject::connect(&keeper, &SessionKeeper::signedInByHand, &history,
        [note] { note(runhistory::Kind::SignedInAgain, QStringLiteral("手动")); });
    QObject::connect(&keeper, &SessionKeeper::signInEnded, &history,
        [note](SessionKeeper::SignInOutcome outcome, const QString &detail) {
            if (outcome == SessionKeeper::SignInOutcome::SignedIn)
                note(runhistory::Kind::SignedInAgain, QStringLiteral("自动"));
            else if (outcome == SessionKeeper::SignInOutcome::Failed)
                note(runhistory::Kind::SignInFailed, detail);
        });
}
