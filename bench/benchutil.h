#pragma once

// What every benchmark program needs before and after it measures.

#include "rush/rushapplyrun.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Call before the application object: no display needed, and the program's
// diagnostic lines stay out of the figures (they would time the terminal).
inline void prepareHeadless()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
}

// Starts a run (start() presses "抢购" or calls run()) and turns the event
// loop until it has stopped, as a benchmark waits on its own stack.
inline void runUntilStopped(RushApplyRun &run, const std::function<void()> &start)
{
    QEventLoop ran;
    QObject::connect(&run, &RushApplyRun::stopped, &ran, &QEventLoop::quit);
    start();
    if (run.isRunning())
        ran.exec();
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
