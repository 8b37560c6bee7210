#pragma once

#include <QCoreApplication>

#include <unistd.h>

// Qt WebEngine must be told about its surroundings before the application
// object exists: Chromium refuses to run as root with its sandbox on, must not
// reach out to services, and the views share one GL context.
inline void prepareWebEngineTestEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update "
            "--disable-sync --no-first-run --disable-gpu");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
