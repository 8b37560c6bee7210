// The words a page that did not load is reported with, from what the browser
// said of the load.

#include "browser/loadfailure.h"

#include "support/testmain.h"

#include <QTest>

// Both tests are tables over plain functions that turn numbers into text, so neither a browser nor
// a network takes part.
class TestLoadFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void loadError_data();
    void loadError();
    void timeout_data();
    void timeout();
};

// Qt Test decodes the narrow literals of a QString column as UTF-8, so the Chinese texts arrive
// intact.
void TestLoadFailure::loadError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("httpStatus");
    QTest::addColumn<QString>("text");

    // With the status flag set, the number is printed after "HTTP" whatever its value.
    QTest::newRow("service unavailable") << 503 << true << "HTTP 503";
    QTest::newRow("not found") << 404 << true << "HTTP 404";
    QTest::newRow("refused") << -102 << false << "连接被拒绝";
    // Several error numbers share one text: this one, -137 and -803 all mean that the host name
    // gave no address.
    QTest::newRow("name not resolved") << -105 << false << "无法解析主机";
    QTest::newRow("name resolution failed") << -137 << false << "无法解析主机";
    QTest::newRow("the resolver's own error") << -803 << false << "无法解析主机";
    QTest::newRow("connection timed out") << -118 << false << "连接超时";
    QTest::newRow("timed out") << -7 << false << "连接超时";
    QTest::newRow("reset") << -101 << false << "连接被重置";
    QTest::newRow("closed") << -100 << false << "连接已关闭";
    QTest::newRow("closed before any answer") << -324 << false << "连接已关闭";
    QTest::newRow("disconnected") << -106 << false << "网络已断开";
    // A number without words of its own keeps its sign in the fallback text, so -109 can still be
    // looked up.
    QTest::newRow("any other, by number") << -109 << false << "网络错误(-109)";
    QTest::newRow("a certificate error") << -202 << false << "网络错误(-202)";
    // The number decides only with the status flag: 102 is no refusal.
    QTest::newRow("a status that is also an error number") << 102 << true << "HTTP 102";
    QTest::newRow("an error number that is also a status") << 503 << false << "网络错误(503)";
}

void TestLoadFailure::loadError()
{
    QFETCH(int, code);
    QFETCH(bool, httpStatus);
    QFETCH(QString, text);
    QCOMPARE(loadErrorText(code, httpStatus), text);
}

void TestLoadFailure::timeout_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("the program's limit") << 17 << "超时(17秒)";
    // Zero seconds is printed like any other number and not left out.
    QTest::newRow("under a second") << 0 << "超时(0秒)";
}

void TestLoadFailure::timeout()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(loadTimeoutText(seconds), text);
}

VANTREL_GUILESS_TEST_MAIN(TestLoadFailure)
#include "tst_loadfailure.moc"
