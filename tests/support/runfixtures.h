#pragma once

#include "rush/rushapplyrun.h"

#include <QString>

// What the tests of the run over stand-in drivers share: the links of their
// products, settings without watching, a pause as a given pass begins.
namespace runfixtures {

// A product link on a port nothing listens on: only stand-in drivers visit it.
inline QString link(const QString &name)
{
    return QStringLiteral("http://127.0.0.1:9/goods/%1.html").arg(name);
}

inline RunSettings withoutWatch()
{
    RunSettings settings;
    settings.watch = false;
    return settings;
}

// Pauses the run as the pass numbered pass begins.
inline void pauseAtPass(RushApplyRun &run, int pass)
{
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&run, pass](int roundNo) {
        if (roundNo == pass)
            run.pause();
    });
}

} // namespace runfixtures
