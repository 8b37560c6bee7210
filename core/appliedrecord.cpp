#include "core/appliedrecord.h"

#include "core/appfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace appliedrecord {

namespace {

QString headerLine()
{
    return QStringList{QStringLiteral("时间"), QStringLiteral("标签页"), QStringLiteral("商品名称"),
               QStringLiteral("商品链接"), QStringLiteral("按钮文字")}
               .join(QLatin1Char(','))
        + QStringLiteral("\r\n");
}

} // namespace

QString defaultPath()
{
    return appfolders::dataFolderBase() + QStringLiteral("/Tarnex/applied.csv");
}

QString csvField(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const Entry &entry)
{
    return QStringList{csvField(entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), csvField(entry.tab),
               csvField(entry.productName), csvField(entry.link), csvField(entry.caption)}
               .join(QLatin1Char(','))
        + QStringLiteral("\r\n");
}

bool append(const QString &path, const Entry &entry)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes;
    if (file.size() == 0)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + headerLine().toUtf8();
    bytes += csvLine(entry).toUtf8();
    // One write of the whole line, then a flush that reports a full disk.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace appliedrecord
