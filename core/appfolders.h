#pragma once

#include <QString>

// The program's own folder and the user's folders, as the rest of the code sees them.
namespace appfolders {

// Folder that holds the executable, with "/" separators. Tests may point it elsewhere.
QString programFolder();
void setProgramFolderOverride(const QString &folder); // empty: back to the real one

// Full path of the running executable, with "/" separators. Tests may point it elsewhere.
QString executablePath();
void setExecutablePathOverride(const QString &path); // empty: back to the real one

// Stand-in for "APPDATA": the variable when set, else the user's data home.
QString dataFolderBase();

// Per-user runtime folder that holds the single-instance lock.
QString runtimeFolder();

} // namespace appfolders
