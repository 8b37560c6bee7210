#include "app/singleinstance.h"

#include "core/appfolders.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &key)
{
    // No runtime folder, no lock: a shared folder instead would let another
    // user hold it.
    const QString folder = appfolders::runtimeFolder().path;
    if (!folder.isEmpty())
        m_path = folder + QLatin1Char('/') + key + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance()
{
    // The file stays: removing it would let a starting instance lock a new
    // file while another still waits on the old one.
    if (m_fd >= 0)
        ::close(m_fd);
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_fd >= 0)
        return Result::Acquired;
    if (m_path.isEmpty())
        return Result::Failed;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::OtherRunning : Result::Failed;
    }
    m_fd = fd;
    // For whoever looks at the file; the lock is what counts, not the text.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    const bool noted = ::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
    Q_UNUSED(noted);
    return Result::Acquired;
}

QString SingleInstance::failurePrompt(const QString &lockFilePath)
{
    // The path comes from the environment; it is shown as text, not markup.
    return QStringLiteral("<font color=red size=4><B>程序无法创建运行标记文件，不能启动。<br>"
                          "请检查此文件所在的文件夹是否可写：</B></font><br>%1")
        .arg(lockFilePath.toHtmlEscaped());
}

QString SingleInstance::refusedFolderPrompt(const QString &reason)
{
    // The reason holds a path from the environment: text, not markup.
    return QStringLiteral("<font color=red size=4><B>程序无法使用运行文件夹，不能启动。<br>"
                          "运行文件夹必须是本用户独有的文件夹（权限 0700）：</B></font><br>%1")
        .arg(reason.toHtmlEscaped());
}
