/*
 * Routes Qt's messages to the earlier handler, to a dated file, to both or to neither.
 * Installation reads the marker files once into a shared state, which logMessage consults for each
 * message; formatting and file naming are separate functions that depend only on their arguments.
 */
#include "core/debuglog.h"

#include "core/appfolders.h"
#include "core/clock.h"

#include <QFile>
#include <QMutex>

namespace {

struct DebugLogState
{
    bool installed = false;
    bool forward = false;
    bool write = false;
    QtMessageHandler previous = nullptr;
    QString path;
};

DebugLogState &debugLog()
{
    static DebugLogState state;
    return state;
}

} // namespace

QString logFilePathFor(const QString &executablePath, const QDateTime &when)
{
    QString base = executablePath;
    if (base.endsWith(QLatin1String(".exe")))
        base.chop(4);
    return base + when.toString(QStringLiteral(".yyMMdd")) + QStringLiteral(".log");
}

QString logFilePath()
{
    return logFilePathFor(appfolders::executablePath(), Clock::now());
}

QByteArray formatLogLine(QtMsgType type, const QString &message, const QDateTime &when)
{
    const char *tag = nullptr;
    switch (type) {
    case QtDebugMsg:
        tag = "[debug] ";
        break;
    case QtWarningMsg:
        tag = "[warn-] ";
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        tag = "[Fatal]";
        break;
    // Info messages end here: logMessage takes the empty line as nothing to write, though it may
    // already have forwarded the message.
    default:
        return {};
    }
    QByteArray line = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toLatin1();
    line += tag;
    line += message.toUtf8();
    line += "\r\n";
    return line;
}

void logMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DebugLogState &state = debugLog();
    if (state.forward && state.previous)
        state.previous(type, context, message);
    if (!state.write)
        return;
    // Qt's worker threads log too; one line at a time keeps lines whole.
    static QBasicMutex mutex;
    const QMutexLocker lock(&mutex);
    // One reading serves both the stamp and the file name, so the two agree even at midnight.
    const QDateTime when = Clock::now();
    const QByteArray line = formatLogLine(type, message, when);
    if (line.isEmpty())
        return;
    // Computed for every line, so a line after midnight goes to the new day's file.
    state.path = logFilePathFor(appfolders::executablePath(), when);
    // Opened and closed for each line; if opening fails, that line is dropped without a report.
    QFile file(state.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line);
}

void installDebugLog()
{
    DebugLogState &state = debugLog();
    if (state.installed)
        return;
    const QString folder = appfolders::programFolder();
    // A marker added or removed later has no effect until the state is reset and installed again.
    state.forward = QFile::exists(folder + QStringLiteral("/dbgview"));
    state.write = QFile::exists(folder + QStringLiteral("/debug"));
    state.previous = qInstallMessageHandler(logMessage);
    state.installed = true;
}

void resetDebugLogForTesting()
{
    DebugLogState &state = debugLog();
    // The earlier handler goes back before the state that holds its pointer is cleared.
    if (state.installed)
        qInstallMessageHandler(state.previous);
    state = DebugLogState{};
}
