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
    // Called by the keeper's own sign-in too: only the user's hand is told.
    if (m_lost && !m_reportingSignIn)
        Q_EMIT signedInByHand();
    m_failuresInRow = 0;
    m_lost = false;
    // Signed in by the user's hand while runs waited for the minute to pass.
    if (!m_signingIn && !m_waiting.isEmpty()) {
        m_gap.stop();
        answerAll(Verdict::Resume);
    }
}

quint64 SessionKeeper::sessionEnded(VerdictDone done)
{
    if (!m_lost) {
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
        Q_EMIT signInEnded(SignInOutcome::Stopped);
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
    Q_EMIT signInEnded(outcome);
    switch (outcome) {
    case SignInOutcome::SignedIn:
        m_reportingSignIn = true;
        signedIn();
        m_reportingSignIn = false;
        answerAll(Verdict::Resume);
        return;
    case SignInOutcome::NoStoredPassword:
        answerAll(Verdict::StopNoStoredPassword);
        return;
    case SignInOutcome::Failed:
        ++m_failuresInRow;
        next();
        return;
    case SignInOutcome::Stopped:
        // The driver went away under the sign-in (the user pressed "登录"
        // again): no failure of the account; the next try decides.
        next();
        return;
    }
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
    QObject::connect(&keeper, &SessionKeeper::signInEnded, &history, [note](SessionKeeper::SignInOutcome outcome) {
        if (outcome == SessionKeeper::SignInOutcome::SignedIn)
            note(runhistory::Kind::SignedInAgain, QStringLiteral("自动"));
        else if (outcome == SessionKeeper::SignInOutcome::Failed)
            note(runhistory::Kind::SignInFailed, QString());
    });
}
