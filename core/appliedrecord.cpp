#include "core/appliedrecord.h"

#include "core/appfolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appliedrecord {

namespace {

QString headerLine()
{
    return QStringList{QStringLiteral("时间"), QStringLiteral("标签页"), QStringLiteral("商品名称"),
               QStringLiteral("商品链接"), QStringLiteral("按钮文字"), QStringLiteral("点击后按钮文字")}
               .join(QLatin1Char(','))
        + QStringLiteral("\r\n");
}

// The fields of a header line (outside quotes); 0 when it has none that can
// be read.
int headerFields(QByteArray first)
{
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

// Up to size bytes of fd from offset; fewer at the end of the file or on an
// error.
QByteArray readAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// Whether the file ends inside a quoted field: a line an older crash cut in
// the middle of a field. Every field is quoted and quotes inside one are
// doubled, so an odd count of quotes means one is open.
bool endsInsideField(int fd, qint64 size)
{
    constexpr qint64 kChunk = 256 * 1024;
    qint64 quotes = 0;
    for (qint64 offset = 0; offset < size; offset += kChunk) {
        const QByteArray chunk = readAt(fd, offset, qMin(kChunk, size - offset));
        quotes += chunk.count('"');
        if (chunk.size() < qMin(kChunk, size - offset))
            break;
    }
    return quotes % 2 != 0;
}

// One write() of the whole of bytes at offset; anything less (a full disk,
// the size limit) is taken back, so that no record is left cut in the file.
bool writeWhole(int fd, qint64 offset, const QByteArray &bytes)
{
    ssize_t n = -1;
    do {
        n = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n == bytes.size())
        return true;
    if (n != 0) {
        // Should taking back fail too, the next write sees the cut line and
        // ends it before its own.
        while (::ftruncate(fd, off_t(offset)) != 0 && errno == EINTR) { }
    }
    return false;
}

// Writes entries to the file at path in order, each whole or not at all,
// until one cannot be written; returns how many were. checkWhole: look
// through the whole file for a field a crash left open, not only at its end.
int appendEntries(const QString &path, const QList<Entry> &entries, bool checkWhole)
{
    if (path.isEmpty() || entries.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return 0;
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return 0;
    }
    qint64 size = info.st_size;
    QByteArray lead; // goes before the first record, in the same write
    int fields = 6;
    if (size == 0) {
        lead = QByteArrayLiteral("\xEF\xBB\xBF") + headerLine().toUtf8();
    } else {
        QByteArray first = readAt(fd, 0, qMin<qint64>(size, 64 * 1024));
        if (const qsizetype end = first.indexOf('\n'); end >= 0)
            first.truncate(end + 1);
        if (const int existing = headerFields(first); existing > 0)
            fields = existing;
        // Our lines end in CRLF outside any field; a file that does not was
        // cut by a crash (or a write that could not be taken back). Its cut
        // line is closed and ended, so that it does not swallow the new one.
        const QByteArray end = readAt(fd, size - 1, 1);
        const char last = end.isEmpty() ? '\0' : end.front();
        const bool cut = last != '\n';
        if ((cut || checkWhole) && endsInsideField(fd, size))
            lead = QByteArrayLiteral("\"\r\n");
        else if (cut)
            lead = last == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    }
    int written = 0;
    for (const Entry &entry : entries) {
        const QByteArray bytes = lead + csvLine(entry, fields).toUtf8();
        if (!writeWhole(fd, size, bytes))
            break;
        size += bytes.size();
        lead.clear();
        ++written;
    }
    ::close(fd);
    return written;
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
    return appendEntries(path, {entry}, true) == 1;
}

Writer::Writer(const QString &path)
    : m_path(path)
{
}

bool Writer::append(const Entry &entry)
{
    if (m_path.isEmpty())
        return true;
    m_waiting.append(entry);
    if (m_waiting.size() > kMaxWaiting) {
        const qsizetype dropped = m_waiting.size() - kMaxWaiting;
        m_waiting.remove(0, dropped);
        qDebug() << "applied_record_dropped" << dropped;
    }
    return retry();
}

bool Writer::retry()
{
    if (m_waiting.isEmpty() || m_path.isEmpty())
        return m_waiting.isEmpty();
    const int written = appendEntries(m_path, m_waiting, !m_checked);
    // Once a record went in, the file's end was looked at and mended; every
    // later write keeps it whole.
    m_checked = m_checked || written > 0;
    m_waiting.remove(0, written);
    return m_waiting.isEmpty();
}

} // namespace appliedrecord
