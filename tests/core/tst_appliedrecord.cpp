// The record of applied products on a disk that fills: writes cut short by
// the file size limit (the kernel's own short write and EFBIG, as on a full
// disk), /dev/full, and files an older crash left cut.

#include "core/appliedrecord.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

namespace {

const QByteArray kHeader = QByteArrayLiteral("\xEF\xBB\xBF时间,标签页,商品名称,商品链接,按钮文字,点击后按钮文字\r\n");

appliedrecord::Entry entryNo(int n)
{
    // Names of one length, so that every line is as long as the next.
    return {QDateTime(QDate(2026, 12, 18), QTime(3, 0)), QStringLiteral("枚举抢购"),
        QStringLiteral("商品%1").arg(n, 5, 10, QLatin1Char('0')), QStringLiteral("http://127.0.0.1/p/%1").arg(n),
        QStringLiteral("我要抢购"), QStringLiteral("抢购成功")};
}

QStringList fieldsOf(const appliedrecord::Entry &entry)
{
    return {entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), entry.tab, entry.productName, entry.link,
        entry.caption, entry.captionAfter};
}

// The file as a spreadsheet reads it: rows of fields, quotes undone, a line
// break inside quotes kept in its field; the byte-order mark left out.
struct Parsed
{
    QList<QStringList> rows;
    bool endsWithLineEnd = false;
    bool validUtf8 = false;
};

Parsed parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    Parsed parsed;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    parsed.validUtf8 = !decoder.hasError();
    parsed.endsWithLineEnd = bytes.endsWith('\n');
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList row;
    QByteArray field;
    bool quoted = false;
    bool rowOpen = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        rowOpen = true;
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')) {
            if (c == '\r')
                ++i;
            row << QString::fromUtf8(field);
            parsed.rows << row;
            row.clear();
            field.clear();
            rowOpen = false;
        } else {
            field += c;
        }
    }
    if (rowOpen)
        parsed.rows << (row << QString::fromUtf8(field));
    return parsed;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files of this process grow no further than bytes while it lives: a write
// across the limit is cut short, one at it fails with EFBIG, as a full disk
// cuts and fails them. It holds for the whole process, so only around the
// writes under test, with nothing else written meanwhile.
class FileSizeLimit final
{
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

class TestAppliedRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void writeCutShortIsTakenBack_data();
    void writeCutShortIsTakenBack();
    void cutLineIsEndedBeforeTheNext_data();
    void cutLineIsEndedBeforeTheNext();
    void keptRecordsAreBoundedOldestFirst();
};

void TestAppliedRecord::initTestCase()
{
    // Past the limit the kernel also sends SIGXFSZ, which would end the test.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestAppliedRecord::init()
{
    failOnUnexpectedWarnings();
}

void TestAppliedRecord::writeCutShortIsTakenBack_data()
{
    QTest::addColumn<int>("older"); // records in the file before, none: no file
    QTest::addColumn<int>("roomLines"); // whole lines of room under the limit
    QTest::addColumn<int>("roomBytes"); // and bytes beyond them
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("written"); // while the limit holds

    QTest::newRow("new file, no room for its header") << 0 << 0 << 20 << 1 << 0;
    QTest::newRow("no room at all") << 2 << 0 << 0 << 2 << 0;
    // The line starts "2026-12-18 03:00:00","枚…: byte 24 is inside 枚.
    QTest::newRow("cut inside a character") << 1 << 0 << 24 << 1 << 0;
    QTest::newRow("room for one of three") << 1 << 1 << 30 << 3 << 1;
    QTest::newRow("room for all") << 1 << 2 << 0 << 2 << 2;
}

void TestAppliedRecord::writeCutShortIsTakenBack()
{
    QFETCH(int, older);
    QFETCH(int, roomLines);
    QFETCH(int, roomBytes);
    QFETCH(int, records);
    QFETCH(int, written);

    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("applied.csv"));
    for (int n = 0; n < older; ++n)
        QVERIFY(appliedrecord::append(path, entryNo(n)));
    const QByteArray before = contentsOf(path);
    const qint64 lineSize = appliedrecord::csvLine(entryNo(0)).toUtf8().size();
    appliedrecord::Writer writer(path);
    QList<bool> results;
    {
        const FileSizeLimit limit(before.size() + roomLines * lineSize + roomBytes);
        QVERIFY(limit.isSet());
        for (int n = older; n < older + records; ++n)
            results << writer.append(entryNo(n));
    }

    // Whole lines only, the older ones untouched.
    QVERIFY(contentsOf(path).startsWith(before));
    Parsed parsed = parse(path);
    QVERIFY(parsed.validUtf8);
    const int lines = older + written;
    QCOMPARE(parsed.rows.size(), lines > 0 ? lines + 1 : 0);
    QCOMPARE(sizeOf(path), lines > 0 ? qint64(kHeader.size()) + lines * lineSize : qint64(0));
    QCOMPARE(writer.waiting(), records - written);
    QCOMPARE(results.count(true), written);

    // Room again: the records kept go in, in order.
    QVERIFY(writer.retry());
    QCOMPARE(writer.waiting(), 0);
    parsed = parse(path);
    QVERIFY(parsed.validUtf8);
    QVERIFY(parsed.endsWithLineEnd);
    QVERIFY(contentsOf(path).startsWith(kHeader));
    QCOMPARE(parsed.rows.size(), 1 + older + records);
    for (int n = 0; n < older + records; ++n)
        QCOMPARE(parsed.rows.at(1 + n), fieldsOf(entryNo(n)));
}

void TestAppliedRecord::cutLineIsEndedBeforeTheNext_data()
{
    QTest::addColumn<QByteArray>("cut"); // the file's end after the header
    QTest::addColumn<QStringList>("cutFields"); // its last row as read after the append

    const QByteArray whole = appliedrecord::csvLine(entryNo(0)).toUtf8();
    const QByteArray inCharacter = QByteArrayLiteral("\"2026-12-18 03:00:00\",\"枚") + QByteArray("举").left(2);
    QTest::newRow("inside a character") << inCharacter
                                        << QStringList{QStringLiteral("2026-12-18 03:00:00"),
                                               QString::fromUtf8(inCharacter.mid(23))};
    QTest::newRow("after a line break inside a field")
        << QByteArrayLiteral("\"2026-12-18 03:00:00\",\"两行\r\n")
        << QStringList{QStringLiteral("2026-12-18 03:00:00"), QStringLiteral("两行\r\n")};
    QTest::newRow("before its line end") << whole.chopped(2) << fieldsOf(entryNo(0));
    QTest::newRow("between CR and LF") << whole.chopped(1) << fieldsOf(entryNo(0));
    QTest::newRow("the header's line end") << QByteArray() << QStringList();
}

void TestAppliedRecord::cutLineIsEndedBeforeTheNext()
{
    QFETCH(QByteArray, cut);
    QFETCH(QStringList, cutFields);

    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("applied.csv"));
    const QByteArray older = cut.isEmpty() ? kHeader.chopped(2) : kHeader + cut;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(older), older.size());
    }
    appliedrecord::Writer writer(path);
    QVERIFY(writer.append(entryNo(1)));

    QVERIFY(contentsOf(path).startsWith(older));
    const Parsed parsed = parse(path);
    QVERIFY(parsed.endsWithLineEnd);
    QCOMPARE(parsed.rows.first().size(), 6);
    QCOMPARE(parsed.rows.last(), fieldsOf(entryNo(1)));
    if (cutFields.isEmpty()) {
        QCOMPARE(parsed.rows.size(), 2);
    } else {
        QCOMPARE(parsed.rows.size(), 3);
        QCOMPARE(parsed.rows.at(1), cutFields);
    }
}

void TestAppliedRecord::keptRecordsAreBoundedOldestFirst()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    constexpr int kOver = 2;
    appliedrecord::Writer writer(QStringLiteral("/dev/full"));
    const LogCapture log;
    for (int n = 0; n < appliedrecord::Writer::kMaxWaiting + kOver; ++n)
        QVERIFY(!writer.append(entryNo(n)));
    QCOMPARE(writer.waiting(), appliedrecord::Writer::kMaxWaiting);
    QCOMPARE(LogCapture::lines().filter(QStringLiteral("applied_record_dropped")).size(), kOver);

    // The waiting records go where the record now is, the oldest dropped.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("applied.csv"));
    writer.setPath(path);
    QVERIFY(writer.retry());
    const Parsed parsed = parse(path);
    QCOMPARE(parsed.rows.size(), 1 + appliedrecord::Writer::kMaxWaiting);
    QCOMPARE(parsed.rows.at(1), fieldsOf(entryNo(kOver)));
    QCOMPARE(parsed.rows.last(), fieldsOf(entryNo(appliedrecord::Writer::kMaxWaiting + kOver - 1)));
}

VANTREL_GUILESS_TEST_MAIN(TestAppliedRecord)
#include "tst_appliedrecord.moc"
