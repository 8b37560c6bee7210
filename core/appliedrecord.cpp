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
               QStringLiteral("商品链接"), QStringLiteral("按钮文字"), QStringLiteral("点击后按钮文字")}
               .join(QLatin1Char(','))
        + QStringLiteral("\r\n");
}

// The fields of an existing file's header (its first line, outside quotes);
// 0 when it has none that can be read.
int headerFields(QFile &file)
{
    if (!file.seek(0))
        return 0;
    QByteArray first = file.readLine(64 * 1024);
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    if (first.trimmed().isEmpty())
        return 0;
    int fields = 1;
    bool quoted = false;
    for (const char c : std::as_const(first)) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++fields;
    }
    return fields;
}

} // namespace

QString defaultPath()
{
    return appfolders::dataFolderBase() + QStringLiteral("/Tarnex/applied.csv");
}

QString csvField(const QString &text)
{
    QString quoted = text;
    static const QString kFormulaStarts = QStringLiteral("=+-@");
    if (!quoted.isEmpty() && kFormulaStarts.contains(quoted.front()))
        quoted.prepend(QLatin1Char('\''));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const Entry &entry, int fields)
{
    QStringList line{csvField(entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), csvField(entry.tab),
        csvField(entry.productName), csvField(entry.link), csvField(entry.caption), csvField(entry.captionAfter)};
    // Fewer columns: the file's own; more: empty fields, so every line of a
    // file has as many as its header.
    while (line.size() > fields && line.size() > 1)
        line.removeLast();
    while (line.size() < fields)
        line << csvField(QString());
    return line.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

bool append(const QString &path, const Entry &entry)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes;
    int fields = 6;
    if (file.size() == 0)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + headerLine().toUtf8();
    else if (const int existing = headerFields(file); existing > 0)
        fields = existing;
    if (!file.seek(file.size()))
        return false;
    bytes += csvLine(entry, fields).toUtf8();
    // One write of the whole line, then a flush that reports a full disk.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace appliedrecord
