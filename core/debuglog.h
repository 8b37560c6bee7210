#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The process's message handler. Marker files beside the executable switch it
// on at installation: "debug" writes every line to a dated log file, "dbgview"
// hands it on to the handler that was installed before (standard error here).

void installDebugLog();
void logMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Path of the log file for the current day.
QString logFilePath();

// Path of the log file of the given executable at the given time: the path
// without ".exe" where it ends so, followed by ".yyMMdd.log".
QString logFilePathFor(const QString &executablePath, const QDateTime &when);

// One log line as written: time stamp, tag, text, CRLF. Empty for message types
// that are not written.
QByteArray formatLogLine(QtMsgType type, const QString &message, const QDateTime &when);

// For tests: re-read the marker files and reset the installed state.
void resetDebugLogForTesting();
