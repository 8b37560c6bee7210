#pragma once

#include <QList>
#include <QString>

#include <optional>

// The local SQLite database on Qt's default connection and the statements on
// tbProduct, the user's own product links. Links are always bound parameters.
//
// The user's links matter more than a working save: a file that another
// program locks, that is marked read-only, that is not a database or whose
// pages fail SQLite's quick check (or whose check does not end within 2 s) is
// kept where it is and never rewritten. The store then lists what it can read and
// reports, through linksWritable() and storeProblem(), that links cannot be
// saved; only a data-folder file that cannot be created at all sends the store
// to the program folder.
namespace productstore {

inline constexpr char kDatabaseFileName[] = "mlautarnex.dll";
inline constexpr char kTable[] = "tbProduct";

// One stored row: mid and murl.
struct StoredLink
{
    qint64 id = 0;
    QString link;
};

// Data folder: base + "/Tarnex"; the database file in it. Creates the folder
// (one level) when missing and opens the file. Returns whether a file is open,
// writable or not.
bool openDataFolderDatabase(const QString &base);

// The database file in the given folder. Returns whether a file is open,
// writable or not.
bool openProgramFolderDatabase(const QString &folder);

// Adds the default connection, opens the data-folder file or, when that file
// can be neither found nor created, the one in programFolder, and creates the
// table when missing. False when no file could be opened in either place.
bool initDatabase(const QString &dataBase, const QString &programFolder);

// Path of the file that is open, empty when none.
QString openDatabasePath();

// Whether the last open or write found that links can be saved.
bool linksWritable();
// Why links cannot be saved, in words for the user (with the file's path);
// empty when they can. Set by opening and by every failed write, cleared by
// every successful one.
QString storeProblem();

// How far one reading of the list got.
enum class ListRead {
    Complete,
    // A statement failed for a reason other than damage (another program
    // holds the file, it is busy): reading again later can give every row.
    Interrupted,
    // A damaged page hides its rows: reading again gives no more.
    Damaged,
};

struct LinkList
{
    QList<StoredLink> links;
    ListRead read = ListRead::Complete;
};

// Every row that can be read, in mid order, and whether that was all of them.
LinkList readLinkList();
// Every row that can be read, in mid order. ok (when given) is false when not
// every row could be read; a damaged page then hides only its own rows.
QList<StoredLink> storedLinks(bool *ok = nullptr);
// The writes below refuse, and say so in storeProblem(), while the file is
// kept read-only.
// Stores one link; returns its new mid, or nothing when it was not saved.
std::optional<qint64> insertLink(const QString &link);
// Deletes the row with that mid only. True when the statement ran, also when
// no row had that mid.
bool removeLinkById(qint64 id);
// Changes the link of the row with that mid. False when it was not saved or
// no row has that mid.
bool updateLinkById(qint64 id, const QString &link);
// Deletes the rows with those mids and no other, all of them or none. True
// when the deletion ran, also when some mids had no row; an empty list writes
// nothing. There is no deleting of every row: a row the user never saw (a
// list not read in full, a row another program added since) stays.
bool removeLinksByIds(const QList<qint64> &ids);

// Closes and removes the default connection (tests).
void closeDatabase();

} // namespace productstore
