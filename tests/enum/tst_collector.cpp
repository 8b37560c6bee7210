// The collector's choices, page-range checks and end messages: pure
// functions, no widgets.

#include "enum/collector.h"
#include "support/testmain.h"

#include <QTest>

class TstCollector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void sortCodes();
    void pageRange_data();
    void pageRange();
    void endMessage_data();
    void endMessage();
    void endMessageShowsTheAddressAsText();
};

void TstCollector::sortCodes()
{
    // The radios 0 to 4 give 0, 1, 3, 5 and 7, and the second combo entries of radios 1 to 4 fill
    // the gaps: radio 3 gives 5 and its second entry gives 6.
    const QStringList radio{collector::sortCodeForRadio(0), collector::sortCodeForRadio(1),
        collector::sortCodeForRadio(2), collector::sortCodeForRadio(3), collector::sortCodeForRadio(4)};
    QCOMPARE(radio,
        (QStringList{
            QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")}));
    const QStringList second{collector::sortCodeForSecondEntry(1), collector::sortCodeForSecondEntry(2),
        collector::sortCodeForSecondEntry(3), collector::sortCodeForSecondEntry(4)};
    QCOMPARE(second, (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8")}));
    // A number outside 0 to 4 yields an empty string instead of some default code.
    QCOMPARE(collector::sortCodeForRadio(5), QString());
    QCOMPARE(collector::sortCodeForRadio(-1), QString());
    // Radio 0 has no second code, so asking for one is answered like a number out of range.
    QCOMPARE(collector::sortCodeForSecondEntry(0), QString());
}

// The columns from and to are the numbers read from the texts. They are compared in the failing
// rows too, so checkPageRange() must report what it read along with the error.
void TstCollector::pageRange_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("error");

    const QString order = QStringLiteral("<font size=5 color='red'><B>采集页数必须按照从小到达顺序</B></font>");
    const QString positive = QStringLiteral("<font size=5 color='red'><B>采集页数必须都大于0</B></font>");

    QTest::newRow("one page") << "1"
                              << "1" << 1 << 1 << QString();
    QTest::newRow("range") << "2"
                           << "5" << 2 << 5 << QString();
    QTest::newRow("descending") << "2"
                                << "1" << 2 << 1 << order;
    QTest::newRow("zero") << "0"
                          << "0" << 0 << 0 << positive;
    QTest::newRow("negative") << "-1"
                              << "3" << -1 << 3 << positive;
    // 0 to 2 is in ascending order, so the check for positive numbers is the one that rejects it.
    QTest::newRow("blank counts as 0") << ""
                                       << "2" << 0 << 2 << positive;
    QTest::newRow("text counts as 0") << "1"
                                      << "abc" << 1 << 0 << order;
    // 3 to 0 breaks both rules; the order message wins because that check comes first.
    QTest::newRow("order checked first") << "3"
                                         << "x" << 3 << 0 << order;
    // The number does not fit an int and is read as 0, which turns the range into 1 to 0 and so
    // into an order error.
    QTest::newRow("beyond an int counts as 0") << "1"
                                               << "99999999999" << 1 << 0 << order;
    QTest::newRow("decimal point is not a number") << "1.5"
                                                   << "2" << 0 << 2 << positive;
}

void TstCollector::pageRange()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, error);
    const collector::PageRange range = collector::checkPageRange(first, last);
    QCOMPARE(range.first, from);
    QCOMPARE(range.last, to);
    QCOMPARE(range.error, error);
}

void TstCollector::endMessage_data()
{
    QTest::addColumn<int>("fetched");
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("message");

    const QString address = QStringLiteral("http://try.test/0_0_1_99.html");
    // The same address that endMessage() passes in; it shows up in the message when not a single
    // page could be read.
    const auto shown = [](const QString &text) -> QString {
        return QStringLiteral("<font size=5 color='red'><B>") + text + QStringLiteral("</B></font>");
    };
    // The sentence about failed pages follows the count after a line break, inside the same bold
    // tag.
    const auto failed = [](const QString &pages) -> QString {
        return QStringLiteral("<br>") + pages + QStringLiteral("未能读取,可稍后重新采集。");
    };
    const QString done = QStringLiteral("所有商品已经采集完毕!共添加%1件商品。");
    const QString stop = QStringLiteral("采集已停止,已添加%1件商品。");
    QTest::newRow("every page read") << 3 << QList<int>() << 60 << false << shown(done.arg(60));
    QTest::newRow("nothing new on the pages") << 3 << QList<int>() << 0 << false << shown(done.arg(0));
    QTest::newRow("one of several failed")
        << 3 << QList<int>{2} << 40 << false << shown(done.arg(40) + failed(QStringLiteral("第2页")));
    // The failed pages come unsorted. Sorted they are 2, 3, 4, 7, 9, and the three neighbours
    // shrink to 2-4 while 7 and 9 stand alone.
    QTest::newRow("neighbours join into runs") << 9 << QList<int>{7, 2, 3, 4, 9} << 80 << false
                                               << shown(done.arg(80) + failed(QStringLiteral("第2-4、7、9页")));
    // Thirteen pages failed. The odd pages 1 to 19 fill ten places, so the run 21 to 23 is no
    // longer listed and the total of 13 closes the sentence.
    QTest::newRow("a long list ends with the count")
        << 40 << QList<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22, 23} << 540 << false
        << shown(done.arg(540) + failed(QStringLiteral("第1、3、5、7、9、11、13、15、17、19页等共13页")));
    QTest::newRow("stopped") << 2 << QList<int>() << 40 << true << shown(stop.arg(40));
    QTest::newRow("stopped before anything was added") << 1 << QList<int>() << 0 << true << shown(stop.arg(0));
    QTest::newRow("stopped after a failed page")
        << 3 << QList<int>{2} << 40 << true << shown(stop.arg(40) + failed(QStringLiteral("第2页")));
    // Both of the 2 fetched pages failed, so the message drops the count of products and points at
    // the connection or the address setting.
    QTest::newRow("every page failed names the address")
        << 2 << QList<int>{1, 2} << 0 << false
        << shown(QStringLiteral("无法访问网站,请检查网络连接或网址设置:<br>%1").arg(address));
    // The one fetched page failed before the stop. Failure of all fetched pages outranks the stop,
    // so no text about stopping appears.
    QTest::newRow("stopped after failing pages only names the address")
        << 1 << QList<int>{1} << 0 << true
        << shown(QStringLiteral("无法访问网站,请检查网络连接或网址设置:<br>%1").arg(address));
}

void TstCollector::endMessage()
{
    QFETCH(int, fetched);
    QFETCH(QList<int>, failed);
    QFETCH(int, added);
    QFETCH(bool, stopped);
    QFETCH(QString, message);
    // The braces fill the argument in order: pages fetched, failed pages, address, products added,
    // stopped. Two of these are plain ints, so swapped values would still compile.
    QCOMPARE(collector::collectionEndMessage(
                 {fetched, failed, QStringLiteral("http://try.test/0_0_1_99.html"), added, stopped}),
        message);
}

void TstCollector::endMessageShowsTheAddressAsText()
{
    // The message is rich text and the address comes from the settings, so its markup has to be
    // escaped: <b> becomes &lt;b&gt; and the & of the query becomes &amp;.
    const QString message = collector::collectionEndMessage(
        {1, {1}, QStringLiteral("http://try.test/<b>x</b>_0_1_99.html?a=1&b=2"), 0, false});
    QVERIFY2(message.contains(QStringLiteral("http://try.test/&lt;b&gt;x&lt;/b&gt;_0_1_99.html?a=1&amp;b=2")),
        qPrintable(message));
}

VANTREL_GUILESS_TEST_MAIN(TstCollector)
#include "tst_collector.moc"
