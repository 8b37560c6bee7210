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
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return status;
}
