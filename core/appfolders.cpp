#include "core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why path cannot hold uid's lock and socket; empty when it can. With fixMode
// a folder of uid's whose mode is not 0700 is set to 0700 (the program's own
// fallback), otherwise it is passed over.
QString privateFolderProblem(const QString &path, uid_t uid, bool fixMode)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("无法读取运行文件夹 %1：%2").arg(path, systemError(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("运行文件夹 %1 是一个符号链接").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("运行文件夹 %1 不是文件夹").arg(path);
    if (info.st_uid != uid)
        return QStringLiteral("运行文件夹 %1 属于另一个用户（uid %2）").arg(path).arg(info.st_uid);
    if ((info.st_mode & 07777) == 0700)
        return {};
    if (!fixMode)
        return QStringLiteral("运行文件夹 %1 的权限不是 0700").arg(path);
    // Through a descriptor of the folder just checked, so that an entry swapped
    // in meanwhile is never the one changed.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("无法打开运行文件夹 %1：%2").arg(path, systemError(errno));
    struct stat opened = {};
    QString problem;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino
        || opened.st_uid != uid)
        problem = QStringLiteral("运行文件夹 %1 在检查时被替换").arg(path);
    else if (::fchmod(fd, 0700) != 0)
        problem = QStringLiteral("无法设置运行文件夹 %1 的权限：%2").arg(path, systemError(errno));
    ::close(fd);
    return problem;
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

RuntimeFolder pickRuntimeFolder(const QString &xdgRuntimeDir, const QString &fallback, uid_t uid)
{
    // The session's folder is the system's to make right; one that is not
    // private is passed over, not changed. A relative one would name another
    // folder, and so another lock, from each working folder.
    if (QDir::isAbsolutePath(xdgRuntimeDir) && privateFolderProblem(xdgRuntimeDir, uid, false).isEmpty())
        return {xdgRuntimeDir, {}};
    // An entry that is already there is checked like a new one: another user
    // may have made it first, to hold the lock for every start of ours.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return {{}, QStringLiteral("无法创建运行文件夹 %1：%2").arg(fallback, systemError(errno))};
    const QString problem = privateFolderProblem(fallback, uid, true);
    if (!problem.isEmpty())
        return {{}, problem};
    return {fallback, {}};
}

RuntimeFolder runtimeFolder()
{
    const uid_t uid = ::geteuid();
    return pickRuntimeFolder(QDir::fromNativeSeparators(qEnvironmentVariable("XDG_RUNTIME_DIR")),
        QDir::tempPath() + QStringLiteral("/vantrel-%1").arg(uid), uid);
}

} // namespace appfolders
