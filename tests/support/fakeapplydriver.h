#pragma once

#include "core/clocktimer.h"
#include "rush/applydriver.h"
#include "rush/rushapplyrun.h"
#include "support/movedclock.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A stand-in for the signed-in browser: answers each product link from a
// table (the address loaded is the link plus "?time=…"), keeps the links in
// the order visited, and can pause a run during a visit. A visit takes
// latencyMs on the monotonic clock (none by default) and answers from the
// event loop, as the browser does. A link without an answer reads as a page
// without an active button.
class FakeApplyDriver final : public ApplyDriver
{
public:
    // What one visit answers.
    struct Answer
    {
        Outcome outcome = Outcome::NoButton;
        QString caption;
        QString captionAfter; // Clicked
        QString failure; // NotLoaded
        int httpStatus = 0; // NotLoaded: the site's error answer
    };
    static Answer clicked(const QString &caption, const QString &after = QString())
    {
        return {Outcome::Clicked, caption, after, QString()};
    }
    static Answer notLoaded(const QString &failure) { return {Outcome::NotLoaded, QString(), QString(), failure}; }
    // The site's "slow down" (429, 503), as the browser reports it.
    static Answer slowDown(int httpStatus)
    {
        return {Outcome::NotLoaded, QString(), QString(), QStringLiteral("HTTP %1").arg(httpStatus), httpStatus};
    }

    FakeApplyDriver()
    {
        QObject::connect(&m_timer, &ClockTimer::timeout, [this] { answer(); });
    }

    // Answers for the link's visits in turn; the last one repeats.
    void setAnswers(const QString &link, const QList<Answer> &answers) { m_answers.insert(link, answers); }
    void setAnswer(const QString &link, const Answer &answer) { setAnswers(link, {answer}); }
    void setLatencyMs(qint64 ms) { m_latencyMs = ms; }

    // Pauses run during the visit'th visit (counted from 1), before it answers.
    void pauseDuring(int visit, RushApplyRun *run)
    {
        m_pauseAt = visit;
        m_run = run;
    }
    // Called as each visit is about to answer: the test acts while the run
    // waits on the driver.
    void setOnVisit(std::function<void(const QString &link, int visitOfLink)> onVisit)
    {
        m_onVisit = std::move(onVisit);
    }
    void setAvailable(bool available) { m_available = available; }

    const QStringList &visited() const { return m_visited; }
    int visits(const QString &link) const { return m_visitsOf.value(link); }
    const QStringList &addresses() const { return m_addresses; }
    // Visits that the run cut short.
    int cancels() const { return m_cancels; }
    bool busy() const { return bool(m_done); }

    bool isAvailable() const override { return m_available; }

    void start(const QString &address, Done done) override
    {
        if (m_done) {
            // One at a time, as the browser.
            ClockTimer::singleShot(0, &m_context, [done] { done({Outcome::NotLoaded, QString(), {}, {}}); });
            ++m_refused;
            return;
        }
        m_addresses << address;
        m_current = address.left(address.lastIndexOf(QStringLiteral("?time=")));
        m_visited << m_current;
        ++m_visitsOf[m_current];
        m_done = std::move(done);
        m_timer.start(m_latencyMs);
    }

    void cancel() override
    {
        if (!m_done)
            return;
        m_timer.stop();
        ++m_cancels;
        const Answer answer = answerFor(m_current);
        Result result;
        result.outcome = answer.outcome == Outcome::Clicked ? Outcome::Clicked : Outcome::Cancelled;
        if (answer.outcome == Outcome::Clicked)
            result.caption = answer.caption;
        std::exchange(m_done, nullptr)(result);
    }

    int refused() const { return m_refused; }

private:
    Answer answerFor(const QString &link) const
    {
        const QList<Answer> answers = m_answers.value(link);
        const int visitOfLink = visits(link);
        return answers.isEmpty() ? Answer{} : answers.value(qMin(visitOfLink, answers.size()) - 1);
    }

    void answer()
    {
        if (!m_done)
            return;
        if (m_onVisit)
            m_onVisit(m_current, visits(m_current));
        if (!m_done)
            return; // the test paused the run meanwhile, which cut the visit short
        if (m_run && int(m_visited.size()) == m_pauseAt) {
            // The run cancels this visit as it pauses.
            m_run->pause();
            if (!m_done)
                return;
        }
        const Answer answer = answerFor(m_current);
        Result result;
        result.outcome = answer.outcome;
        if (answer.outcome == Outcome::Clicked || answer.outcome == Outcome::AlreadyWon)
            result.caption = answer.caption;
        if (answer.outcome == Outcome::Clicked)
            result.captionAfter = answer.captionAfter;
        if (answer.outcome == Outcome::NotLoaded) {
            result.failure = answer.failure;
            result.httpStatus = answer.httpStatus;
        }
        std::exchange(m_done, nullptr)(result);
    }

    QObject m_context;
    ClockTimer m_timer;
    QHash<QString, QList<Answer>> m_answers;
    std::function<void(const QString &, int)> m_onVisit;
    QStringList m_visited;
    QHash<QString, int> m_visitsOf; // kept beside m_visited: a night's run visits 200,000 times
    QStringList m_addresses;
    QString m_current;
    Done m_done;
    qint64 m_latencyMs = 0;
    QPointer<RushApplyRun> m_run;
    int m_pauseAt = 0;
    int m_cancels = 0;
    int m_refused = 0;
    bool m_available = true;
};

// A driver source over the given drivers, as the run asks for them.
inline ApplyDriverSource fakeDriverSource(const QList<std::shared_ptr<FakeApplyDriver>> &drivers)
{
    return [drivers] {
        QList<std::shared_ptr<ApplyDriver>> list;
        for (const std::shared_ptr<FakeApplyDriver> &driver : drivers)
            list << driver;
        return list;
    };
}

// A sign-in the test plays: outcome() is asked as it starts, and its answer
// arrives from the event loop, as a real sign-in's does.
inline SessionKeeper::SignIn playedSignIn(QObject *context, std::function<SessionKeeper::SignInOutcome()> outcome)
{
    return [context, outcome = std::move(outcome)](SessionKeeper::SignInDone done) {
        const SessionKeeper::SignInOutcome result = outcome();
        ClockTimer::singleShot(0, context, [done = std::move(done), result] { done(result); });
    };
}

// Starts run and returns once it stopped, moving the clock over its waits.
inline bool runUntilStopped(RushApplyRun &run, const RunSettings &settings)
{
    run.run(settings);
    return driveUntil([&run] { return !run.isRunning(); });
}
