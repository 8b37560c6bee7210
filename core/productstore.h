#pragma once

#include <QString>
#include <QStringList>

// The local SQLite database on Qt's default connection and the statements on
// tbProduct, the user's own product links. Links are always bound parameters.
namespace productstore {

inline constexpr char kDatabaseFileName[] = "mlautarnex.dll";
inline constexpr char kTable[] = "tbProduct";

// Data folder: base + "/Tarnex"; the database file in it. Creates the folder
// (one level) when missing and opens the file. Returns whether it opened.
bool openDataFolderDatabase(const QString &base);

// The database file in the given folder. Returns whether it opened.
bool openProgramFolderDatabase(const QString &folder);

// Adds the default connection, opens the data-folder file or else the one in
// programFolder, and creates the table when missing. False when neither opened.
bool initDatabase(const QString &dataBase, const QString &programFolder);

// Path of the file that is open, empty when none.
QString openDatabasePath();

QStringList listLinks();
bool addLink(const QString &link);
bool removeLink(const QString &link);
bool removeAllLinks();

// Closes and removes the default connection (tests).
void closeDatabase();

} // namespace productstore
