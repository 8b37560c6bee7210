#pragma once

// What the benchmarks that apply need: the tool's start as far as the apply
// goes (the engine warmed up, one driver signed in to the demo site).

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "support/demosite.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <functional>

namespace bench {

// Lets the event loop run for ms: a benchmark waits on its own stack, as the
// program never does.
inline void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        processEventsFor(20);
    }
    return true;
}

// Warms the engine up and signs one listed driver in, as the tool does at
// start and on "登录"; the driver, or null when the sign-in did not complete.
// Both run from the event loop, which waitUntil turns.
inline WebBrowserClick *signInToDemoSite(const DemoSite &site)
{
    warmUpBrowserEngine();
    auto *driver = new WebBrowserClick;
    addBrowserDriver(driver);
    driver->setLoginUrl(site.loginUrl().toString());
    driver->startLogin(QStringLiteral("bench"), site.password());
    if (!waitUntil([&] { return site.stats().value(QStringLiteral("sessions")).toInt() >= 1; }, 20000)
        || !waitUntil([&] { return driver->control()->readyState() == WebControl::kReadyStateComplete; }, 20000))
        return nullptr;
    setSignedIn(true);
    return driver;
}

} // namespace bench
