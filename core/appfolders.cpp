/*
 * Resolves the folders and the executable path the program works with. An override, kept in a
 * function-local static, wins while it is not empty; otherwise Qt or the environment is asked on
 * each call, so nothing is cached.
 */
#include "core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace appfolders {
namespace {
QString &programFolderOverride()
{
    static QString value;
    return value;
}

QString &executablePathOverride()
{
    static QString value;
    return value;
}
} // namespace

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolderOverride(const QString &folder)
{
    // On Windows C:\app\bin is stored as C:/app/bin; an empty string stays empty and so ends the
    // override.
    programFolderOverride() = QDir::fromNativeSeparators(folder);
}

void setExecutablePathOverride(const QString &path)
{
    executablePathOverride() = QDir::fromNativeSeparators(path);
}

QString executablePath()
{
    if (!executablePathOverride().isEmpty())
        return executablePathOverride();
    return QDir::fromNativeSeparators(QCoreApplication::applicationFilePath());
}

QString dataFolderBase()
{
    // The variable is already Unicode here, so no code-page decoding applies.
    const QString fromEnv = qEnvironmentVariable("APPDATA");
    if (!fromEnv.isEmpty())
        return QDir::fromNativeSeparators(fromEnv);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Qt returns an empty string when it can determine no runtime folder.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace appfolders
