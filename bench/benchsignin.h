#pragma once

// What the benchmarks that apply need: the tool's start as far as the apply
// goes (the engine warmed up, one driver signed in to the demo site).

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "support/demosettings.h"
#include "support/demosite.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace bench {

// Starts site and sets the tool up against it, as a start from folder would:
// the shared services, and the settings of a settings file pointed at the
// site. Prompts go to standard error and every question is answered yes;
// false, with a line on standard error, when the site did not start.
inline bool startToolOnDemoSite(QCoreApplication &app, DemoSite &site, const QString &folder, const char *name)
{
    if (!site.start()) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(site.errorString()));
        return false;
    }
    appfolders::setProgramFolderOverride(folder);
    new CommonSk(&app);
    appSettings() = loadSettingsFile(writeDemoSettings(folder, site));
    CommonSk::setPromptHandler([](const QString &, const QString &message, QWidget *) {
        std::fprintf(stderr, "prompt: %s\n", qPrintable(message));
        return 0;
    });
    CommonSk::setQuestionHandler([](const QString &, const QString &, QWidget *) { return true; });
    return true;
}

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
