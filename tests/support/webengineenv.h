#pragma once

#include "browser/engineswitches.h"

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

// Chromium's switches for a test or benchmark: no reach for outside services,
// and drawing in software, since without a GPU it gets no GL context and the
// engine fails to start; hidden pages at full pace, as the program runs them.
// tests/CMakeLists.txt gives the tests the same.
inline QByteArray webEngineTestFlags()
{
    return withFullPaceSwitches("--disable-background-networking --disable-component-update "
                                "--disable-sync --no-first-run --disable-gpu");
}

// Qt WebEngine must be told about its surroundings before the application
// object exists: Chromium refuses to run as root with its sandbox on, needs
// the switches above, and the views share one GL context.
inline void prepareWebEngineTestEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", webEngineTestFlags());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
