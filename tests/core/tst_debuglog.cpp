/*
 * Checks how the debug log names its file, formats a line and decides whether to write at all.
 * Before each test the program folder is pointed at a temporary directory and the clock at m_now,
 * so names and time stamps can be compared exactly. Two table-driven tests call the path and
 * format functions directly. The others install the log, send messages through Qt's logging calls
 * and read the files back, with an empty file named debug switching the log on.
 */
#include "core/appfolders.h"
#include "core/clock.h"
#include "core/debuglog.h"

#include "support/testmain.h"

#include <QTest>

class TestDebugLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pathFor_data();
    void pathFor();
    void lineFormat_data();
    void lineFormat();
    void debugMarkerWritesLines();
    void noMarkerWritesNothing();
    void midnightStartsANewFile();

private:
    QString readAll(const QString &path);
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
};

void TestDebugLog::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    appfolders::setProgramFolderOverride(m_dir->path());
    // No file is created here; the name alone leads to vantrel.261215.log.
    appfolders::setExecutablePathOverride(m_dir->filePath(QStringLiteral("vantrel")));
    m_now = QDateTime(QDate(2026, 12, 15), QTime(10, 11, 12, 345));
    // The lambda reads m_now at each call, so a test moves time by assigning to it.
    Clock::setNowFunction([this] { return m_now; });
}

void TestDebugLog::cleanup()
{
    // The log is reset while its clock and folders are still in place. The clock function holds
    // this, so it must not outlive the test object.
    resetDebugLogForTesting();
    Clock::setNowFunction({});
    appfolders::setProgramFolderOverride({});
    appfolders::setExecutablePathOverride({});
}

QString TestDebugLog::readAll(const QString &path)
{
    // Opened without text mode, so the \r\n line ends stay visible. A missing file reads as an
    // empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TestDebugLog::pathFor_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("expected");
    // The .exe ending is cut and the date added as yyMMdd: 2026-12-15 becomes 261215.
    QTest::newRow("windows name") << "C:/tools/tool.exe"
                                  << "C:/tools/tool.261215.log";
    QTest::newRow("no suffix") << "/opt/vantrel/vantrel"
                               << "/opt/vantrel/vantrel.261215.log";
    QTest::newRow("suffix case-sensitive") << "/x/tool.EXE"
                                           << "/x/tool.EXE.261215.log";
}

void TestDebugLog::pathFor()
{
    QFETCH(QString, exe);
    QFETCH(QString, expected);
    QCOMPARE(logFilePathFor(exe, QDateTime(QDate(2026, 12, 15), QTime(23, 0))), expected);
}

void TestDebugLog::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("2026-12-15 10:11:12.345 [debug] hello 你好\r\n");
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("2026-12-15 10:11:12.345 [warn-] hello 你好\r\n");
    QTest::newRow("critical has no blank")
        << int(QtCriticalMsg) << QByteArray("2026-12-15 10:11:12.345 [Fatal]hello 你好\r\n");
    QTest::newRow("fatal as critical") << int(QtFatalMsg)
                                       << QByteArray("2026-12-15 10:11:12.345 [Fatal]hello 你好\r\n");
    // An empty array stands for a message that is dropped.
    QTest::newRow("info not written") << int(QtInfoMsg) << QByteArray();
}

void TestDebugLog::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, expected);
    // Formatting a fatal message is harmless, while sending one with qFatal would end the test
    // process.
    QCOMPARE(formatLogLine(QtMsgType(type), QStringLiteral("hello 你好"), m_now), expected);
}

void TestDebugLog::debugMarkerWritesLines()
{
    QFile marker(m_dir->filePath(QStringLiteral("debug")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    installDebugLog();
    // Streaming to qDebug puts a blank between items and quotes around a QString, hence the quoted
    // text expected below.
    qDebug() << "getstr" << QStringLiteral("抢购成功");
    qWarning() << "connection refused";
    qCritical("broken");
    const QString path = m_dir->filePath(QStringLiteral("vantrel.261215.log"));
    QCOMPARE(logFilePath(), path);
    QCOMPARE(readAll(path),
        QStringLiteral("2026-12-15 10:11:12.345 [debug] getstr \"抢购成功\"\r\n"
                       "2026-12-15 10:11:12.345 [warn-] connection refused\r\n"
                       "2026-12-15 10:11:12.345 [Fatal]broken\r\n"));
}

void TestDebugLog::noMarkerWritesNothing()
{
    installDebugLog();
    qDebug() << "dropped";
    // The whole folder must stay empty, so a log under another name would fail too.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void TestDebugLog::midnightStartsANewFile()
{
    QFile marker(m_dir->filePath(QStringLiteral("debug")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    installDebugLog();
    // The two messages are one millisecond apart but on different days. The log is installed once,
    // so the file has to be chosen again after the date changes.
    m_now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999));
    qDebug() << "before";
    m_now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0, 0));
    qDebug() << "after";
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("vantrel.261215.log"))),
        QStringLiteral("2026-12-15 23:59:59.999 [debug] before\r\n"));
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("vantrel.261216.log"))),
        QStringLiteral("2026-12-16 00:00:00.000 [debug] after\r\n"));
}

VANTREL_GUILESS_TEST_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
