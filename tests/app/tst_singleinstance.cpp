// The single-instance marker: only a lock that a live process holds makes a
// start give way, and the start that gives way asks the running instance to
// show its window.

#include "app/instanceactivation.h"
#include "app/singleinstance.h"

#include "support/testmain.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    void secondStartAsksTheRunningOneToShow();
    void otherMessagesAreIgnored_data();
    void otherMessagesAreIgnored();
    void nobodyListening();
    void refusedRuntimeFolderHoldsNeitherLockNorSocket();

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

void TestSingleInstance::secondStartAsksTheRunningOneToShow()
{
    InstanceActivation running(QStringLiteral("corvanta"));
    QVERIFY(running.listen());
    QSignalSpy shown(&running, &InstanceActivation::showRequested);
    // The socket is this user's alone.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(running.socketPath()).permissions() & others, QFile::Permissions());

    // The second start runs its request while the first one's loop turns.
    bool answered = false;
    QTimer::singleShot(
        0, this, [&answered] { answered = InstanceActivation(QStringLiteral("corvanta")).requestShow(); });
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(answered);
}

void TestSingleInstance::otherMessagesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello\n", 9);
    QTest::newRow("the request cut short") << QByteArray("show");
    QTest::newRow("the request and more") << QByteArray("show\nshow\n");
    QTest::newRow("a long message") << QByteArray(4096, 'x');
}

void TestSingleInstance::otherMessagesAreIgnored()
{
    QFETCH(QByteArray, message);
    InstanceActivation running(QStringLiteral("corvanta"));
    QVERIFY(running.listen());
    QSignalSpy shown(&running, &InstanceActivation::showRequested);

    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write(message);
    peer.flush();
    // The running instance hangs up on whatever it read, or when the peer
    // says no more for a while.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(shown.count(), 0);
}

void TestSingleInstance::nobodyListening()
{
    // A lock held by an instance that has no socket (one that could not make
    // it): the second start gives up at once and still exits.
    QVERIFY(!InstanceActivation(QStringLiteral("corvanta")).requestShow(500));
}

void TestSingleInstance::refusedRuntimeFolderHoldsNeitherLockNorSocket()
{
    // No session folder, and the program's own folder in the temporary folder
    // is taken by a file: the lock and the socket go nowhere else.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QFile taken(temp.filePath(QStringLiteral("vantrel-%1").arg(::geteuid())));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    qunsetenv("XDG_RUNTIME_DIR");
    const bool tmpSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    SingleInstance marker(QStringLiteral("corvanta"));
    InstanceActivation activation(QStringLiteral("corvanta"));
    if (tmpSet)
        qputenv("TMPDIR", savedTmp);
    else
        qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));

    QCOMPARE(marker.lockFilePath(), QString());
    QCOMPARE(marker.acquire(), SingleInstance::Result::Failed);
    QCOMPARE(activation.socketPath(), QString());
    QVERIFY(!activation.listen());
    QVERIFY(!activation.requestShow(500));
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{taken.fileName().section(QLatin1Char('/'), -1)});
}

VANTREL_GUILESS_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
