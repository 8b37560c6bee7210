#pragma once

#include <QDateTime>
#include <QString>

// The file of the run history: opening it, setting a damaged one aside,
// creating its table and dropping old rows.
namespace runhistory {

inline constexpr char kTable[] = "run_event";
inline constexpr int kKeptDays = 90;

struct FileOpening
{
    bool opened = false;
    QString damagedCopy; // where a damaged file was moved to, empty when none was
    QString problem; // why the file could not be opened, for the debug log
};

// The name a damaged file is moved to: path + ".damaged-yyyyMMdd-hhmmss" at
// when, with "-2", "-3"... after it while that name is taken.
QString damagedCopyPath(const QString &path, const QDateTime &when);

// Opens path on the connection connectionName, which the caller has added.
// A file that is not a database, or that fails SQLite's quick check, is
// moved aside (with its journal files) and a new one begun. Creates the
// folder, the table and its indexes when missing and drops the rows older
// than kKeptDays before now. A file or folder that nobody may write to is
// not used, even by root, for whom the file system would allow it.
FileOpening openHistoryFile(const QString &connectionName, const QString &path, const QDateTime &now);

} // namespace runhistory
