// The switches the embedded Chromium starts with: the program's own are
// added to whatever the user or a script set, once each.

#include "browser/engineswitches.h"

#include "support/testmain.h"

#include <QTest>

class TestEngineSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void addedOnceAfterTheUsersOwn_data();
    void addedOnceAfterTheUsersOwn();
};

void TestEngineSwitches::addedOnceAfterTheUsersOwn_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("flags");
    const QByteArray all = "--disable-background-timer-throttling --disable-renderer-backgrounding "
                           "--disable-backgrounding-occluded-windows";
    QTest::newRow("none set") << QByteArray() << all;
    QTest::newRow("blank") << QByteArray("  ") << all;
    QTest::newRow("the user's first") << QByteArray("--disable-gpu --lang=zh-CN")
                                      << "--disable-gpu --lang=zh-CN " + all;
    QTest::newRow("already named, kept where it is")
        << QByteArray("--disable-renderer-backgrounding  --disable-gpu")
        << QByteArray("--disable-renderer-backgrounding  --disable-gpu --disable-background-timer-throttling "
                      "--disable-backgrounding-occluded-windows");
    QTest::newRow("a longer switch is another one")
        << QByteArray("--disable-renderer-backgrounding-x") << "--disable-renderer-backgrounding-x " + all;
    QTest::newRow("all there") << all << all;
}

void TestEngineSwitches::addedOnceAfterTheUsersOwn()
{
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, flags);
    QCOMPARE(withFullPaceSwitches(existing), flags);
    // Asked again (a restart from a script that kept the variable): the same.
    QCOMPARE(withFullPaceSwitches(withFullPaceSwitches(existing)), flags);
}

VANTREL_GUILESS_TEST_MAIN(TestEngineSwitches)
#include "tst_engineswitches.moc"
