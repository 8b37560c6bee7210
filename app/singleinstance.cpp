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
