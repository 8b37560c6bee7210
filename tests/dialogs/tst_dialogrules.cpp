/*
 * Checks three rules as plain functions, without building a dialog: the version taken from a
 * window title, the result of a check-in, and which links may be opened. Each test takes its
 * inputs and expected result from a table, so a new case needs only a new row. The first two rules
 * depend on their arguments alone, with the current day passed in. The link rule is observed
 * through a handler that collects the addresses in place of a browser.
 */
#include "dialogs/dialogrules.h"
#include "dialogs/linkopener.h"

#include "support/testmain.h"

#include <QTest>

// Lets the enum travel through QMetaType, which addColumn() and QFETCH use to carry test values.
Q_DECLARE_METATYPE(CheckInOutcome)

class TestDialogRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void versionFromTitle_data();
    void versionFromTitle();
    void checkInOutcome_data();
    void checkInOutcome();
    void onlyWebLinksLeave_data();
    void onlyWebLinksLeave();
};

// The version starts at a capital V followed directly by a digit and runs to the end of the title.
// In the first row the V of the name is passed over and "V2.8" is found. With no such V the whole
// title comes back.
void TestDialogRules::versionFromTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("version");
    QTest::newRow("name starts with V") << QStringLiteral("Vantrel自动试用软件V2.8") << QStringLiteral("V2.8");
    QTest::newRow("no V at all") << QStringLiteral("自动试用软件") << QStringLiteral("自动试用软件");
    QTest::newRow("V without number") << QStringLiteral("Vantrel") << QStringLiteral("Vantrel");
    QTest::newRow("rest follows version") << QStringLiteral("软件V3 测试版") << QStringLiteral("V3 测试版");
    QTest::newRow("lower-case v is no version") << QStringLiteral("软件v3") << QStringLiteral("软件v3");
}

void TestDialogRules::versionFromTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, version);
    // The leading colons are needed: inside this class the bare name means the test slot, not the
    // function under test.
    QCOMPARE(::versionFromTitle(title), version);
}

void TestDialogRules::checkInOutcome_data()
{
    // Has to stay the same day as the one checkInOutcome() passes as today, or the same-day rows
    // would test something else.
    const QDate today(2026, 3, 14);
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<CheckInOutcome>("outcome");

    QTest::newRow("first ever") << "me@qq.com"
                                << "pw" << QDate() << CheckInOutcome::Counted;
    QTest::newRow("same day") << "me@qq.com"
                              << "pw" << today << CheckInOutcome::AlreadyToday;
    QTest::newRow("next day") << "me@qq.com"
                              << "pw" << today.addDays(-1) << CheckInOutcome::Counted;
    // Only a last check-in equal to today blocks another. A last date of 15 March, seen on 14
    // March, still counts, so a clock set back does not lock the user out.
    QTest::newRow("clock set back") << "me@qq.com"
                                    << "pw" << today.addDays(1) << CheckInOutcome::Counted;
    QTest::newRow("empty address") << ""
                                   << "pw" << QDate() << CheckInOutcome::MissingMailFields;
    QTest::newRow("blank password") << "me@163.com"
                                    << "   " << QDate() << CheckInOutcome::MissingMailFields;
    QTest::newRow("capitals") << "ME@QQ.COM"
                              << "pw" << QDate() << CheckInOutcome::Counted;
    QTest::newRow("blanks around") << "  me@126.com\t"
                                   << "pw" << QDate() << CheckInOutcome::Counted;
    QTest::newRow("163") << "me@163.Com"
                         << "pw" << QDate() << CheckInOutcome::Counted;
    QTest::newRow("no at sign") << "me163.com"
                                << "pw" << QDate() << CheckInOutcome::UnsupportedDomain;
    QTest::newRow("other domain") << "me@example.com"
                                  << "pw" << QDate() << CheckInOutcome::UnsupportedDomain;
    // The whole part after the at sign must match a supported domain, so neither a longer name in
    // front of qq.com nor one behind it is accepted. Case and surrounding blanks are ignored.
    QTest::newRow("subdomain") << "me@vip.qq.com"
                               << "pw" << QDate() << CheckInOutcome::UnsupportedDomain;
    QTest::newRow("suffix in the middle") << "me@qq.com.evil"
                                          << "pw" << QDate() << CheckInOutcome::UnsupportedDomain;
    // The domain is checked before the date: with both against the user, the answer is the
    // unsupported domain, not the repeated check-in.
    QTest::newRow("domain refused even when done today") << "me@example.com"
                                                         << "pw" << today << CheckInOutcome::UnsupportedDomain;
}

void TestDialogRules::checkInOutcome()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QDate, last);
    QFETCH(CheckInOutcome, outcome);
    QCOMPARE(::checkInOutcome(address, password, last, QDate(2026, 3, 14)), outcome);
}

// Only http and https pass. QUrl turns the scheme to lower case, so "HTTP" is accepted, while
// "#top" and "daili" have no scheme and are refused.
void TestDialogRules::onlyWebLinksLeave_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://www.vantrel.cn/" << true;
    QTest::newRow("https") << "https://example.org/a?b=1" << true;
    QTest::newRow("scheme in capitals") << "HTTP://example.org/" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("relative anchor") << "#top" << false;
    QTest::newRow("relative path") << "daili" << false;
    QTest::newRow("mail") << "mailto:me@qq.com" << false;
}

void TestDialogRules::onlyWebLinksLeave()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    linkopener::setHandler([&seen](const QUrl &url) { seen << url; });
    QCOMPARE(linkopener::openWebLink(QUrl(link)), opened);
    linkopener::setHandler({});
    // Checked apart from the return value, so a link reported as refused must not have reached the
    // handler either.
    QCOMPARE(seen.size(), opened ? 1 : 0);
}

VANTREL_GUILESS_TEST_MAIN(TestDialogRules)
#include "tst_dialogrules.moc"
