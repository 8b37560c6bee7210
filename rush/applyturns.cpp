/*
 * Lets one requester at a time have the turn, in the order they asked. request() queues a callback
 * and returns its ticket; release() gives the turn back, or withdraws a ticket still waiting. The
 * holder must release its ticket, or nobody behind it is served.
 */
#include "rush/applyturns.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

ApplyTurns::ApplyTurns(QObject *parent)
    : QObject(parent)
{
}

ApplyTurns &ApplyTurns::shared()
{
    static ApplyTurns turns;
    return turns;
}

quint64 ApplyTurns::request(std::function<void()> granted)
{
    const quint64 ticket = m_nextTicket++;
    m_waiting.push_back({ticket, std::move(granted)});
    grantNext();
    return ticket;
}

void ApplyTurns::release(quint64 ticket)
{
    if (ticket == 0)
        return;
    if (ticket != m_holder) {
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                            [ticket](const Request &request) { return request.ticket == ticket; }),
            m_waiting.end());
        return;
    }
    m_holder = 0;
    grantNext();
}

void ApplyTurns::grantNext()
{
    if (m_holder != 0 || m_waiting.empty())
        return;
    Request next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Marked as held before the callback runs, so a request made meanwhile has to wait.
    m_holder = next.ticket;
    // From the event loop: whoever asked, or gave the turn back, is still in
    // its own step.
    QTimer::singleShot(0, this, [this, ticket = next.ticket, granted = std::move(next.granted)] {
        // The ticket may have been released before the timer fired; its callback must then stay
        // silent.
        if (m_holder == ticket)
            granted();
    });
}
