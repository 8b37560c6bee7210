#include "app/cshowmainwin.h"
#include "app/instanceactivation.h"
#include "app/singleinstance.h"
#include "browser/engineswitches.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/debuglog.h"
#include "core/settingsstore.h"
#include "kit/programicon.h"
#include "rush/notifier.h"
#include "rush/traymenu.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The browser engine's views share one GL context; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Read once, as the engine starts: hidden and minimised pages keep their
    // timers and drawing at full pace.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withFullPaceSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    auto *app = new QApplication(argc, argv);
    // Every window's, the prompts' included.
    QApplication::setWindowIcon(programIcon());
    const bool translated = CommonSk::installQtTranslation(app);

    const QString instanceKey = QStringLiteral("corvanta");
    installDebugLog();
    if (!translated)
        qDebug() << "qt_translation_missing";

    // The lock and the socket live in this folder alone. Were they in a shared
    // one, another user holding them would make every start give way unseen.
    const appfolders::RuntimeFolder runtime = appfolders::runtimeFolder();
    if (runtime.path.isEmpty()) {
        std::fprintf(stderr, "vantrel: %s\n", runtime.error.toLocal8Bit().constData());
        qCritical() << "runtime_folder_refused:" << runtime.error;
        CommonSk::instance()->showPrompt(kPromptTitle, SingleInstance::refusedFolderPrompt(runtime.error), nullptr);
        delete app;
        return 1;
    }
    SingleInstance marker(instanceKey);

    switch (marker.acquire()) {
    case SingleInstance::Result::OtherRunning:
        // The user wanted the window: bring the running one forward.
        if (!InstanceActivation(instanceKey).requestShow())
            qDebug() << "running_instance_not_answering";
        delete app;
        return 0;
    case SingleInstance::Result::Failed:
        // Without the marker two instances could drive one account at once.
        qCritical() << "instance marker unavailable:" << marker.lockFilePath();
        CommonSk::instance()->showPrompt(kPromptTitle, SingleInstance::failurePrompt(marker.lockFilePath()), nullptr);
        delete app;
        return 1;
    case SingleInstance::Result::Acquired:
        break;
    }
    // No other instance can be writing now: what is left was left by a crash.
    removeStaleSettingsHelpers(settingsFilePath());

    QFile styleFile(appfolders::programFolder() + QStringLiteral("/jie.qss"));
    if (styleFile.open(QIODevice::ReadOnly))
        app->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
    styleFile.close();

    // It opens where it was last closed.
    auto *window = new CShowMainWin;
    window->show();
    qDebug() << "main_window_shown";

    // Goes with the window.
    auto *activation = new InstanceActivation(instanceKey, window);
    QObject::connect(activation, &InstanceActivation::showRequested, window, [window] {
        qDebug() << "instance_show_requested";
        bringWindowBack(window);
    });
    if (!activation->listen())
        qDebug() << "instance_activation_unavailable" << activation->socketPath();
    const int status = app->exec();

    // Messages still queued for the user's phone go out, 2 s at most: the
    // event loop runs once more for them.
    Notifier &notifier = Notifier::instance();
    notifier.sendWhatWaits();
    if (notifier.pending() > 0) {
        QObject::connect(&notifier, &Notifier::idle, app, &QCoreApplication::quit);
        QTimer::singleShot(2000, app, &QCoreApplication::quit);
        app->exec();
    }
    delete window;
    delete app;
    return status;
}
