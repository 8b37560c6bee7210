#include "core/protection.h"

#include <QtTest>

#include <sys/stat.h>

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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProtection::init()
{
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
    QVERIFY(!protection::protect("x").isEmpty());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(protection::keyFilePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(protection::keyFilePath()).absolutePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void TestProtection::otherKeyCannotRead()
{
    const QByteArray sealed = protection::protect("hunter2");
    protection::setKeyFilePath(m_dir->filePath(QStringLiteral("other-user/protect.key")));
    QVERIFY(!protection::unprotect(sealed).has_value());
}

void TestProtection::damagedValueDoesNotOpen_data()
{
    QTest::addColumn<int>("flipAt"); // -1: truncate instead
    QTest::newRow("nonce byte") << 3;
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
        sealed[at] = char(sealed[at] ^ 0x20);
    }
    QVERIFY(!protection::unprotect(sealed).has_value());
}

QTEST_GUILESS_MAIN(TestProtection)
#include "tst_protection.moc"
