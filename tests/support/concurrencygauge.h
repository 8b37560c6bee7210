#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// How many requests a fixture server's handlers hold at once, and the most
// they ever held: a handler calls hold() for the time it keeps a request.
class ConcurrencyGauge final
{
public:
    void hold(std::chrono::milliseconds forHowLong)
    {
        const int now = ++m_now;
        int seen = m_most.load();
        while (now > seen && !m_most.compare_exchange_weak(seen, now)) { }
        std::this_thread::sleep_for(forHowLong);
        --m_now;
    }
    int now() const { return m_now.load(); }
    int most() const { return m_most.load(); }
    // Counts the most afresh from here on.
    void restart() { m_most = m_now.load(); }

private:
    std::atomic<int> m_now{0};
    std::atomic<int> m_most{0};
};
