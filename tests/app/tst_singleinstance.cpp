// The single-instance marker: only a lock that a live process holds makes a
// start give way.

#include "app/singleinstance.h"

#include "support/testmain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void leftoverLockFileIsTakenOver_data();
    void leftoverLockFileIsTakenOver();
    void heldLockMakesTheStartGiveWay();
    void lockOfAKilledProcessIsTakenOver();

private:
    QTemporaryDir m_runtime;
    QString m_path;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_path = SingleInstance(QStringLiteral("corvanta")).lockFilePath();
    QCOMPARE(QFileInfo(m_path).absolutePath(), m_runtime.path());
}

void TestSingleInstance::init()
{
    failOnUnexpectedWarnings();
    QFile::remove(m_path);
}

void TestSingleInstance::leftoverLockFileIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 no pid here\n", 16);
    // What a crashed instance's lock file may hold: the pid of a process gone
    // long ago (or now another program's).
    QTest::newRow("pid, name and host of a crashed instance")
        << QByteArray::number(qint64(::getppid())) + "\nvantrel\n" + QSysInfo::machineHostName().toUtf8() + "\n";
}

void TestSingleInstance::leftoverLockFileIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    SingleInstance marker(QStringLiteral("corvanta"));
    QCOMPARE(marker.acquire(), SingleInstance::Result::Acquired);
}

void TestSingleInstance::heldLockMakesTheStartGiveWay()
{
    {
        SingleInstance first(QStringLiteral("corvanta"));
        QCOMPARE(first.acquire(), SingleInstance::Result::Acquired);
        SingleInstance second(QStringLiteral("corvanta"));
        QCOMPARE(second.acquire(), SingleInstance::Result::OtherRunning);
    }
    SingleInstance afterwards(QStringLiteral("corvanta"));
    QCOMPARE(afterwards.acquire(), SingleInstance::Result::Acquired);
}

void TestSingleInstance::lockOfAKilledProcessIsTakenOver()
{
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only async-signal-safe calls here: take the lock, say so, wait to die.
        SingleInstance marker(QStringLiteral("corvanta"));
        const char ok = marker.acquire() == SingleInstance::Result::Acquired ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(ok, '1');
    SingleInstance whileAlive(QStringLiteral("corvanta"));
    QCOMPARE(whileAlive.acquire(), SingleInstance::Result::OtherRunning);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    SingleInstance next(QStringLiteral("corvanta"));
    QCOMPARE(next.acquire(), SingleInstance::Result::Acquired);
}

VANTREL_GUILESS_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
