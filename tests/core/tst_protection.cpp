/*
 * Checks that a sealed secret opens again only with its own key and only undamaged, and that the
 * key file is private and refused when unsuitable. The path of the key is state shared by the
 * whole protection namespace: init() points it into a new temporary directory and cleanup() clears
 * it again. The first protect() call makes the key there, and the checks of mode, size and folder
 * content look at the result. The tests for unusable keys plant a file at that path first, then
 * expect an empty result and a reported problem.
 */
#include "core/protection.h"

#include "support/testmain.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProtection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void roundTripHidesThePassword();
    void keyFileIsPrivate();
    void otherKeyCannotRead();
    void damagedValueDoesNotOpen_data();
    void damagedValueDoesNotOpen();
    void keyFileAppearsWhole();
    void unusableKeyFileIsReportedAndNotUsed_data();
    void unusableKeyFileIsReportedAndNotUsed();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProtection::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    protection::setKeyFilePath(m_dir->filePath(QStringLiteral("cfg/vantrel/protect.key")));
}

void TestProtection::cleanup()
{
    protection::setKeyFilePath({});
}

void TestProtection::roundTripHidesThePassword()
{
    const QByteArray secret = QStringLiteral("密码Secret-123").toUtf8();
    const QByteArray sealed = protection::protect(secret);
    QVERIFY(!sealed.isEmpty());
    QVERIFY(!sealed.contains(secret));
    QVERIFY(!sealed.toBase64().contains(secret.toBase64()));
    // A fresh nonce every time: the same password never seals to the same text.
    QVERIFY(protection::protect(secret) != sealed);
    const auto opened = protection::unprotect(sealed);
    QVERIFY(opened.has_value());
    QCOMPARE(*opened, secret);
}

void TestProtection::keyFileIsPrivate()
{
    // The key and its folder are made by the first protect() call, so there is nothing to stat
    // before it.
    QVERIFY(!protection::protect("x").isEmpty());
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(protection::keyFilePath()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(protection::keyFilePath()).absolutePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void TestProtection::otherKeyCannotRead()
{
    const QByteArray sealed = protection::protect("hunter2");
    // The new folder holds no key file, so the value could open only if the first key were kept in
    // use past the change of path.
    protection::setKeyFilePath(m_dir->filePath(QStringLiteral("other-user/protect.key")));
    QVERIFY(!protection::unprotect(sealed).has_value());
}

void TestProtection::damagedValueDoesNotOpen_data()
{
    QTest::addColumn<int>("flipAt"); // -1: truncate instead
    QTest::newRow("nonce byte") << 3;
    // The password sealed in the test has to be long enough for the sealed value to reach byte 40.
    QTest::newRow("ciphertext byte") << 40;
    QTest::newRow("last byte") << -2;
    QTest::newRow("truncated") << -1;
}

void TestProtection::damagedValueDoesNotOpen()
{
    QFETCH(int, flipAt);
    QByteArray sealed = protection::protect("a longer password here");
    if (flipAt == -1)
        sealed.chop(5);
    else {
        const int at = flipAt == -2 ? int(sealed.size()) - 1 : flipAt;
        // Flipping one bit changes the byte whatever its value was, which writing a fixed byte
        // would not ensure.
        sealed[at] = char(sealed[at] ^ 0x20);
    }
    QVERIFY(!protection::unprotect(sealed).has_value());
}

void TestProtection::keyFileAppearsWhole()
{
    QVERIFY(!protection::protect("x").isEmpty());
    QVERIFY(protection::keyProblem().isEmpty());
    // Only the key itself: the temporary file it was written to is gone.
    const QDir folder = QFileInfo(protection::keyFilePath()).absoluteDir();
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("protect.key")});
    QCOMPARE(QFileInfo(protection::keyFilePath()).size(), 32);
}

void TestProtection::unusableKeyFileIsReportedAndNotUsed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("symlink");

    // Each row spoils one property and keeps the others right: 32 bytes, mode 0600, the user's own
    // file, no link.
    const QByteArray key(32, 'k');
    QTest::newRow("empty, as a crash mid-write left it") << QByteArray() << 0600 << false << false;
    QTest::newRow("short") << QByteArray(16, 'k') << 0600 << false << false;
    QTest::newRow("long") << QByteArray(33, 'k') << 0600 << false << false;
    QTest::newRow("readable by everyone") << key << 0644 << false << false;
    QTest::newRow("writable by the group") << key << 0620 << false << false;
    QTest::newRow("owned by another user") << key << 0600 << true << false;
    QTest::newRow("a link to a key elsewhere") << key << 0600 << false << true;
}

void TestProtection::unusableKeyFileIsReportedAndNotUsed()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, symlink);

    const QString path = protection::keyFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString target = symlink ? m_dir->filePath(QStringLiteral("elsewhere.key")) : path;
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Set explicitly, because the mode of a newly created file depends on the umask.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    if (symlink)
        QVERIFY(QFile::link(target, path));
    if (otherOwner) {
        if (::geteuid() != 0)
            QSKIP("only root can give the file to another user");
        // Any id but the one running the test will do. The process is root here, so mode 0600 does
        // not stop it from reading the file, and the refusal has to come from looking at the
        // owner.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    QVERIFY(protection::protect("secret").isEmpty());
    QVERIFY(!protection::keyProblem().isEmpty());
    // The file is left as it was for the user to look at.
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
}

VANTREL_GUILESS_TEST_MAIN(TestProtection)
#include "tst_protection.moc"
