#pragma once

#include "rush/applydriver.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A stand-in for the signed-in browser: answers each product link from a
// table (the address loaded is the link plus "?time=…"), keeps the links in
// the order visited, and can set a run's pause flag after a number of visits.
// A link without an answer reads as a page without an active button.
class FakeApplyDriver final : public ApplyDriver
{
public:
    // What one visit answers.
    struct Answer
    {
        Outcome outcome = Outcome::NoButton;
        QString caption;
    };
    static Answer clicked(const QString &caption) { return {Outcome::Clicked, caption}; }

    // Answers for the link's visits in turn; the last one repeats.
    void setAnswers(const QString &link, const QList<Answer> &answers) { m_answers.insert(link, answers); }
    void setAnswer(const QString &link, const Answer &answer) { setAnswers(link, {answer}); }

    // Sets *pauseRequested as the visit'th visit (counted from 1) ends.
    void pauseAfter(int visit, bool *pauseRequested)
    {
        m_pauseAt = visit;
        m_pauseRequested = pauseRequested;
    }
    // Called during each visit, before its answer: the test acts while the
    // run waits on the driver.
    void setOnVisit(std::function<void(const QString &link, int visitOfLink)> onVisit)
    {
        m_onVisit = std::move(onVisit);
    }
    void setAvailable(bool available) { m_available = available; }

    const QStringList &visited() const { return m_visited; }
    int visits(const QString &link) const { return int(m_visited.count(link)); }
    const QStringList &addresses() const { return m_addresses; }
    // What the run's stop-waiting check said after each visit.
    const QList<bool> &stopWaitingAfterVisits() const { return m_stopWaiting; }

    bool isAvailable() const override { return m_available; }

    Result apply(const QString &address, std::function<bool()> stopWaiting) override
    {
        m_addresses << address;
        const QString link = address.left(address.lastIndexOf(QStringLiteral("?time=")));
        m_visited << link;
        const int visitOfLink = visits(link);
        if (m_onVisit)
            m_onVisit(link, visitOfLink);
        const QList<Answer> answers = m_answers.value(link);
        const Answer answer = answers.isEmpty() ? Answer{} : answers.value(qMin(visitOfLink, answers.size()) - 1);
        if (m_pauseRequested && int(m_visited.size()) == m_pauseAt)
            *m_pauseRequested = true;
        m_stopWaiting << (stopWaiting && stopWaiting());
        Result result;
        result.outcome = answer.outcome;
        if (answer.outcome == Outcome::Clicked)
            result.caption = answer.caption;
        return result;
    }

private:
    QHash<QString, QList<Answer>> m_answers;
    std::function<void(const QString &, int)> m_onVisit;
    QStringList m_visited;
    QStringList m_addresses;
    QList<bool> m_stopWaiting;
    bool *m_pauseRequested = nullptr;
    int m_pauseAt = 0;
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
