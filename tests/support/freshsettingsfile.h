#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

// QSettings keeps a parsed copy of each file in the process and reads the file
// again only when its size or modification time changed. A test that rewrites
// a settings file as text, twice within one tick of the file system's clock
// and with the same length ("show/passwd=1" then "=0"), would load the first
// file's values. Giving each rewritten file a modification time no earlier
// write had makes the next load read it.
inline bool markSettingsFileRewritten(const QString &path)
{
    static qint64 lastStampMs = 0;
    lastStampMs = qMax(QDateTime::currentMSecsSinceEpoch(), lastStampMs + 1);
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(QDateTime::fromMSecsSinceEpoch(lastStampMs), QFileDevice::FileModificationTime);
}
