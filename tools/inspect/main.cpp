// vantrel-inspect: what the tool reads from the site's pages, for checking a
// changed site layout without the window.

#include "tools/inspect/inspect.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The parsers' diagnostic lines are for the debug log, not for this output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    QCoreApplication app(argc, argv);

    QByteArray out;
    QString error;
    const int status = inspect::run(app.arguments().mid(1), out, error);
    QString writeError;
    // Output that did not arrive whole must not pass for a run that found less.
    const bool written = inspect::writeOutput(stdout, out, writeError);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    if (!written) {
        std::fprintf(stderr, "%s\n", writeError.toLocal8Bit().constData());
        return 2;
    }
    return status;
}
