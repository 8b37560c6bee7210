#include "rush/sessionkeeper.h"

#include "browser/webcontrol.h"
#include "core/clock.h"

#include <QDebug>

namespace {
constexpr int kWaitStepMs = 100;
} // namespace

SessionKeeper::SessionKeeper(QObject *parent)
    : QObject(parent)
{
}

SessionKeeper &SessionKeeper::instance()
{
    static SessionKeeper keeper;
    return keeper;
}

void SessionKeeper::signedIn()
{
    m_failuresInRow = 0;
    m_lost = false;
}

bool SessionKeeper::waitUntil(qint64 dueMs, const std::function<bool()> &stop)
{
    while (Clock::monotonicMs() < dueMs) {
        if (!processEventsUnlessStopped(int(qMin<qint64>(kWaitStepMs, dueMs - Clock::monotonicMs())), stop))
            return false;
    }
    return !(stop && stop()) && !applicationQuitting();
}

SessionKeeper::Verdict SessionKeeper::sessionEnded(const std::function<bool()> &stop)
{
    if (!m_lost) {
        m_lost = true;
        qDebug() << "session_ended";
        Q_EMIT sessionLost();
    }
    // Runs wait with events flowing, so a run that finds a sign-in under way
    // was started inside that sign-in's waits: the sign-in cannot go on
    // before this run returns, so it must not wait for it.
    if (m_signingIn)
        return Verdict::StopSignInUnderWay;
    for (;;) {
        if (!m_lost)
            return Verdict::Resume;
        if (!m_signIn)
            return Verdict::StopNoStoredPassword;
        if (m_failuresInRow >= kMaxFailuresInRow)
            return Verdict::StopSignInFailed;
        if (m_lastSignInMs >= 0 && !waitUntil(m_lastSignInMs + m_minGapMs, stop))
            return Verdict::Stopped;
        if (!m_lost)
            return Verdict::Resume; // signed in by another run during the wait
        m_signingIn = true;
        m_lastSignInMs = Clock::monotonicMs();
        qDebug() << "session_sign_in_again";
        Q_EMIT signInStarted();
        const SignInOutcome outcome = m_signIn(stop);
        m_signingIn = false;
        qDebug() << "session_sign_in_outcome" << int(outcome);
        Q_EMIT signInEnded(outcome);
        switch (outcome) {
        case SignInOutcome::SignedIn:
            signedIn();
            return Verdict::Resume;
        case SignInOutcome::NoStoredPassword:
            return Verdict::StopNoStoredPassword;
        case SignInOutcome::Stopped:
            return Verdict::Stopped;
        case SignInOutcome::Failed:
            ++m_failuresInRow;
            break;
        }
    }
}
