#pragma once

#include "core/productstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

// The soundness check of an existing database file, and reading tbProduct past
// a damaged page, for productstore.
namespace productstore {

// A check that takes longer than this counts as not done: the file is then
// kept read-only, as a damaged one would be.
inline constexpr qint64 kCheckLimitMs = 2000;

// SQLite's primary result codes that the check tells apart.
inline constexpr int kSqliteBusy = 5;
inline constexpr int kSqliteLocked = 6;
inline constexpr int kSqliteCorrupt = 11;
inline constexpr int kSqliteNotADatabase = 26;

// The primary code of a driver error: the driver reports SQLite's extended
// codes, whose low byte is the primary one.
int sqliteCode(const QSqlError &error);

// Busy: another program holds the file, so the check could not run yet.
enum class FileCheck { Sound, Damaged, Unchecked, Busy };

// What an answer of "pragma quick_check" says: its rows ("ok" alone for a
// sound file), the SQLite result code the check failed with (0 when it ran
// to the end) and how long it took.
FileCheck judgeQuickCheck(const QStringList &rows, int failureCode, qint64 elapsedMs);

// Runs the check on db and judges it.
FileCheck checkFile(const QSqlDatabase &db);

// Every row of tbProduct that can be read, in mid order. A damaged page hides
// only its own rows: the reading goes on at the next mid that can be read.
LinkList readableLinks(const QSqlDatabase &db);

} // namespace productstore
