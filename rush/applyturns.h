#pragma once

#include <QObject>

#include <deque>
#include <functional>

// The signed-in browser applies to one product at a time. Runs that share it
// (the two tabs') take turns: a run asks for a turn before each product and
// gives it back after; the runs waiting get it in the order they asked, so
// two busy runs alternate product by product.
class ApplyTurns final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ApplyTurns)

public:
    explicit ApplyTurns(QObject *parent = nullptr);

    // The turns of the process's signed-in drivers.
    static ApplyTurns &shared();

    // Asks for a turn: granted is called once the turn is the caller's, from
    // the event loop, after the turns asked for before. Returns the ticket
    // that gives the turn back (or withdraws the request).
    quint64 request(std::function<void()> granted);
    // Gives the turn back, or withdraws a request not granted yet.
    void release(quint64 ticket);

    bool isHeld() const { return m_holder != 0; }
    int waitingCount() const { return int(m_waiting.size()); }

private:
    struct Request
    {
        quint64 ticket;
        std::function<void()> granted;
    };
    void grantNext();

    quint64 m_nextTicket = 1;
    quint64 m_holder = 0; // 0: free
    std::deque<Request> m_waiting;
};
