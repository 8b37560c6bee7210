#pragma once

#include <QString>

#include <sys/types.h>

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

// The per-user runtime folder that holds the single-instance lock and the
// activation socket, or why there is none.
struct RuntimeFolder
{
    QString path; // empty when refused
    QString error; // why it was refused, in the user's words
};

// The lock and the socket decide whether a start runs at all, so they live only
// where no other user can reach: xdgRuntimeDir when it is an absolute path of a
// real folder (not a symbolic link) owned by uid with mode 0700, else fallback,
// made with mode 0700 (a fallback of uid's with another mode is set back to
// 0700). A fallback that is a link, a file or another user's is refused;
// nothing else is tried then.
RuntimeFolder pickRuntimeFolder(const QString &xdgRuntimeDir, const QString &fallback, uid_t uid);

// pickRuntimeFolder over XDG_RUNTIME_DIR and <temp folder>/vantrel-<uid> for
// this process's user.
RuntimeFolder runtimeFolder();

} // namespace appfolders
