#pragma once

#include "rush/rushapplyrun.h"

#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>

// What a run told through its signals, in order: "started", "pass N", each
// product's link, "won <name>", "stopped".
class RunEvents final
{
public:
    explicit RunEvents(RushApplyRun &run)
    {
        QObject::connect(&run, &RushApplyRun::started, &run, [this] { m_events << QStringLiteral("started"); });
        QObject::connect(&run, &RushApplyRun::stopped, &run, [this] { m_events << QStringLiteral("stopped"); });
        QObject::connect(&run, &RushApplyRun::passStarted, &run,
            [this](int roundNo) { m_events << QStringLiteral("pass %1").arg(roundNo); });
        QObject::connect(&run, &RushApplyRun::productStarted, &run, [this](const QString &link) { m_events << link; });
        QObject::connect(&run, &RushApplyRun::won, &run,
            [this](const QString &name) { m_events << QStringLiteral("applied ") + name; });
    }

    const QStringList &events() const { return m_events; }
    // Only the entries that start with prefix, such as "applied".
    QStringList only(const QString &prefix) const
    {
        QStringList picked;
        for (const QString &event : m_events) {
            if (event.startsWith(prefix))
                picked << event;
        }
        return picked;
    }

private:
    QStringList m_events;
};

// Waits in an event loop of its own (not in QTRY's polls, whose sleeps slow
// the browser engine's messages down) until run has stopped.
inline bool waitUntilStopped(RushApplyRun *run, int ms = 60000)
{
    if (!run)
        return false;
    if (!run->isRunning())
        return true;
    QEventLoop loop;
    QObject::connect(run, &RushApplyRun::stopped, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !run->isRunning();
}
