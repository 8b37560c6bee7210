#include "app/singleinstance.h"

#include "core/appfolders.h"

#include <QDir>
#include <QLockFile>

SingleInstance::SingleInstance(const QString &key)
    : m_path(appfolders::runtimeFolder() + QLatin1Char('/') + key + QStringLiteral(".lock"))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Result SingleInstance::acquire()
{
    QDir().mkpath(appfolders::runtimeFolder());
    m_lock = std::make_unique<QLockFile>(m_path);
    // Stale time 0: only a dead owner (or a lock no process holds) frees it.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Acquired;
    if (m_lock->error() == QLockFile::LockFailedError)
        return Result::OtherRunning;
    return Result::Failed;
}

QString SingleInstance::failurePrompt(const QString &lockFilePath)
{
    // The path comes from the environment; it is shown as text, not markup.
    return QStringLiteral("<font color=red size=4><B>程序无法创建运行标记文件，不能启动。<br>"
                          "请检查此文件所在的文件夹是否可写：</B></font><br>%1")
        .arg(lockFilePath.toHtmlEscaped());
}
