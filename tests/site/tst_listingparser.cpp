// The listing-page parser and the collector's address and range rules, as pure
// functions over small pages.

#include "enum/collector.h"
#include "site/listingparser.h"

#include "support/testmain.h"

#include <QtTest>

namespace {

const QString kMarker = QStringLiteral("goodsShow-cont\">");

// One product block in the site's markup, starting with its marker. remain is
// what follows "剩余" up to the closing span.
QString block(const QString &title, const QString &url, const QString &state,
    const QString &remain = QStringLiteral("：<em>12</em>份"))
{
    return kMarker + QStringLiteral("\n<div class=\"pic\"><a href=\"") + url
        + QStringLiteral("\"><img src=\"http://img.test/") + title + QStringLiteral(".png\" alt=\"") + title
        + QStringLiteral("\"></a></div>\n<h3><a href=\"") + url + QStringLiteral("\" title=\"") + title
        + QStringLiteral("\">") + title
        + QStringLiteral("</a></h3>\n<span>下单价：99.00</span> <span>抢购价： <em>0.00</em></span>\n<span>剩余")
        + remain + QStringLiteral("</span>\n<span>查看此商品</span><a class=\"btn\" href=\"") + url
        + QStringLiteral("\">") + state + QStringLiteral("</a>\n</div>\n");
}

QString page(const QStringList &blocks)
{
    return QStringLiteral("<html><body><div class=\"list\">") + blocks.join(QString())
        + QStringLiteral("</body></html>");
}

QString link(const QString &name)
{
    return QStringLiteral("http://try.test/detail/") + name + QStringLiteral(".html");
}

QStringList titles(const ListingParseResult &result)
{
    QStringList out;
    for (const ShangPinInfo &info : result.products)
        out << info.title;
    return out;
}

} // namespace

class TstListingParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void blocks_data();
    void blocks();
    void fieldsOfOneBlock();
    void remain_data();
    void remain();
    void markerAtBlockStartGivesEmptyField();
    void duplicatesAcrossPages();

    void sortCodes();
    void addresses_data();
    void addresses();
    void pageRange_data();
    void pageRange();
    void endMessage_data();
    void endMessage();
    void endMessageShowsTheAddressAsText();
};

void TstListingParser::blocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("keepWaiting");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("stopped");

    const QString buy = QStringLiteral("我要抢购");
    const QString waiting = QStringLiteral("待追加");
    const QString chance = QStringLiteral("还有机会");
    const QString over = QStringLiteral("活动结束");
    const QStringList none;

    QTest::newRow("no marker") << QStringLiteral("<html>我要抢购 title=\"x\" href=\"y\"></html>") << false << none
                               << none << false;
    QTest::newRow("empty page") << QString() << true << none << none << false;
    QTest::newRow("page starts with a marker")
        << block(QStringLiteral("a"), link(QStringLiteral("a")), buy)
            + block(QStringLiteral("b"), link(QStringLiteral("b")), buy)
        << false << none << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    QTest::newRow("back-to-back markers") << page({kMarker, block(QStringLiteral("a"), link(QStringLiteral("a")), buy)})
                                          << false << none << QStringList{QStringLiteral("a")} << false;
    const QString mixed = page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
        block(QStringLiteral("b"), link(QStringLiteral("b")), waiting),
        block(QStringLiteral("c"), link(QStringLiteral("c")), chance),
        block(QStringLiteral("d"), link(QStringLiteral("d")), over)});
    QTest::newRow("option off takes only 我要抢购")
        << mixed << false << none << QStringList{QStringLiteral("a")} << false;
    QTest::newRow("option on takes 待追加 and 还有机会 too")
        << mixed << true << none << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << false;

    // The picture's link comes first in a block; the action link after "查看此商品" wins.
    QString picFirst = block(QStringLiteral("a"), link(QStringLiteral("a")), buy);
    picFirst.replace(
        picFirst.indexOf(link(QStringLiteral("a"))), link(QStringLiteral("a")).size(), link(QStringLiteral("pic")));
    QTest::newRow("link from the tail") << page({picFirst}) << false << QStringList{link(QStringLiteral("pic"))}
                                        << QStringList{QStringLiteral("a")} << false;
    QString noTail = picFirst;
    noTail.replace(QStringLiteral("查看此商品"), QStringLiteral("详情"));
    QTest::newRow("no tail: link from the whole block")
        << page({noTail}) << false << QStringList{link(QStringLiteral("pic"))} << none << true;
    QString noTitle = block(QStringLiteral("a"), link(QStringLiteral("a")), buy);
    noTitle.replace(QStringLiteral("title=\""), QStringLiteral("name=\""));
    QTest::newRow("no title: skipped") << page({noTitle, block(QStringLiteral("b"), link(QStringLiteral("b")), buy)})
                                       << false << none << QStringList{QStringLiteral("b")} << false;
    QString noLink = block(QStringLiteral("a"), link(QStringLiteral("a")), buy);
    noLink.replace(QStringLiteral("href=\""), QStringLiteral("data-x=\""));
    QTest::newRow("no link: skipped") << page({noLink, block(QStringLiteral("b"), link(QStringLiteral("b")), buy)})
                                      << false << none << QStringList{QStringLiteral("b")} << false;

    QTest::newRow("repeat on the same page stops the page")
        << page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("b"), link(QStringLiteral("b")), buy),
               block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("c"), link(QStringLiteral("c")), buy)})
        << false << none << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
    QTest::newRow("link already in the table stops the page")
        << page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("b"), link(QStringLiteral("b")), buy),
               block(QStringLiteral("c"), link(QStringLiteral("c")), buy)})
        << false << QStringList{link(QStringLiteral("b"))} << QStringList{QStringLiteral("a")} << true;
    QTest::newRow("a closed product never counts as a repeat")
        << page({block(QStringLiteral("b"), link(QStringLiteral("b")), over),
               block(QStringLiteral("a"), link(QStringLiteral("a")), buy)})
        << false << QStringList{link(QStringLiteral("b"))} << QStringList{QStringLiteral("a")} << false;
}

void TstListingParser::blocks()
{
    QFETCH(QString, html);
    QFETCH(bool, keepWaiting);
    QFETCH(QStringList, known);
    QFETCH(QStringList, expected);
    QFETCH(bool, stopped);

    QSet<QString> links(known.begin(), known.end());
    const ListingParseResult result = parseListingText(html, keepWaiting, links);
    QCOMPARE(titles(result), expected);
    QCOMPARE(result.stoppedAtDuplicate, stopped);
    for (const ShangPinInfo &info : result.products)
        QVERIFY(links.contains(info.url));
}

void TstListingParser::fieldsOfOneBlock()
{
    // A stray quote in the title and in the picture address is dropped.
    const QString html = page({kMarker
        + QStringLiteral(" <a href=\"http://try.test/d/1.html\"><img src=\"http://img.test/1\".png\" "
                         "alt=\"x\"></a>\n<a href=\"http://try.test/d/1.html\" title=\" 5\" "
                         "TV &amp; stand \">x</a>\n<span>下单价： ￥88.50 </span>"
                         "<span>抢购价： <em> 0.00 </em></span><span>剩余：<em>3</em>份</span>"
                         "<span>查看此商品</span><a href=\"http://try.test/d/1.html\"> 我要抢购 </a>")});
    QSet<QString> links;
    const ListingParseResult result = parseListingText(html, false, links);
    QCOMPARE(result.products.size(), 1);
    const ShangPinInfo &info = result.products.first();
    QCOMPARE(info.title, QStringLiteral("5 TV &amp; stand"));
    QCOMPARE(info.url, QStringLiteral("http://try.test/d/1.html"));
    QCOMPARE(info.imageurl, QStringLiteral("http://img.test/1.png"));
    QCOMPARE(info.order_price, QStringLiteral("￥88.50"));
    QCOMPARE(info.remain, QStringLiteral("3份"));
    QCOMPARE(info.rush_price, QStringLiteral("0.00"));
    QCOMPARE(info.state, QStringLiteral("我要抢购"));
}

void TstListingParser::remain_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon and em") << QStringLiteral("：<em>12</em>份") << QStringLiteral("12份");
    QTest::newRow("any first character goes") << QStringLiteral("12份") << QStringLiteral("2份");
    QTest::newRow("one character left is empty") << QStringLiteral("<em>7</em>") << QString();
    QTest::newRow("spaces inside") << QStringLiteral(" ：<em> 7 </em> ") << QStringLiteral("7");
    QTest::newRow("nothing") << QString() << QString();
}

void TstListingParser::remain()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    QSet<QString> links;
    const ListingParseResult result = parseListingText(
        page({block(QStringLiteral("a"), link(QStringLiteral("a")), QStringLiteral("我要抢购"), cell)}), false, links);
    QCOMPARE(result.products.size(), 1);
    QCOMPARE(result.products.first().remain, expected);
}

void TstListingParser::markerAtBlockStartGivesEmptyField()
{
    // "下单价：" right after the block marker sits at index 0 of the block.
    const QString html = page({kMarker + QStringLiteral("下单价：5</span>")
        + block(QStringLiteral("a"), link(QStringLiteral("a")), QStringLiteral("我要抢购")).mid(kMarker.size())});
    QSet<QString> links;
    const ListingParseResult result = parseListingText(html, false, links);
    QCOMPARE(result.products.size(), 1);
    QCOMPARE(result.products.first().order_price, QString());
}

void TstListingParser::duplicatesAcrossPages()
{
    const QString buy = QStringLiteral("我要抢购");
    const QString first = page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
        block(QStringLiteral("b"), link(QStringLiteral("b")), buy)});
    const QString second = page({block(QStringLiteral("c"), link(QStringLiteral("c")), buy),
        block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
        block(QStringLiteral("d"), link(QStringLiteral("d")), buy)});
    QSet<QString> links;
    QCOMPARE(titles(parseListingText(first, false, links)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(titles(parseListingText(second, false, links)), (QStringList{QStringLiteral("c")}));
    // Collecting the first page again adds nothing: its first product is known.
    const ListingParseResult again = parseListingText(first, false, links);
    QVERIFY(again.products.isEmpty());
    QVERIFY(again.stoppedAtDuplicate);
}

void TstListingParser::sortCodes()
{
    const QStringList radio{collector::sortCodeForRadio(0), collector::sortCodeForRadio(1),
        collector::sortCodeForRadio(2), collector::sortCodeForRadio(3), collector::sortCodeForRadio(4)};
    QCOMPARE(radio,
        (QStringList{
            QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")}));
    const QStringList second{collector::sortCodeForSecondEntry(1), collector::sortCodeForSecondEntry(2),
        collector::sortCodeForSecondEntry(3), collector::sortCodeForSecondEntry(4)};
    QCOMPARE(second, (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8")}));
    QCOMPARE(collector::sortCodeForRadio(5), QString());
    QCOMPARE(collector::sortCodeForRadio(-1), QString());
    QCOMPARE(collector::sortCodeForSecondEntry(0), QString());
}

void TstListingParser::addresses_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("fenlei");
    QTest::addColumn<QString>("paixu");
    QTest::addColumn<int>("pageNo");
    QTest::addColumn<bool>("keepWaiting");
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << "http://try.test/"
                              << "0"
                              << "0" << 1 << false << "http://try.test/0_0_1_99.html";
    QTest::newRow("option on") << "http://try.test/"
                               << "0"
                               << "0" << 1 << true << "http://try.test/0_0_1_4.html";
    QTest::newRow("category, sort, page") << "http://try.test/"
                                          << "6"
                                          << "8" << 12 << false << "http://try.test/6_8_12_99.html";
    QTest::newRow("%1 in the root is the category") << "http://try.test/c%1/"
                                                    << "3"
                                                    << "5" << 2 << false << "http://try.test/c3/3_5_2_99.html";
}

void TstListingParser::addresses()
{
    QFETCH(QString, root);
    QFETCH(QString, fenlei);
    QFETCH(QString, paixu);
    QFETCH(int, pageNo);
    QFETCH(bool, keepWaiting);
    QFETCH(QString, expected);
    QCOMPARE(collector::listPageUrl(collector::listStem(root, fenlei, paixu), pageNo, keepWaiting), expected);
}

void TstListingParser::pageRange_data()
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
    QTest::newRow("blank counts as 0") << ""
                                       << "2" << 0 << 2 << positive;
    QTest::newRow("text counts as 0") << "1"
                                      << "abc" << 1 << 0 << order;
    QTest::newRow("order checked first") << "3"
                                         << "x" << 3 << 0 << order;
    QTest::newRow("beyond an int counts as 0") << "1"
                                               << "99999999999" << 1 << 0 << order;
    QTest::newRow("decimal point is not a number") << "1.5"
                                                   << "2" << 0 << 2 << positive;
}

void TstListingParser::pageRange()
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

void TstListingParser::endMessage_data()
{
    QTest::addColumn<int>("fetched");
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<QString>("message");

    const QString address = QStringLiteral("http://try.test/0_0_1_99.html");
    const auto some = [](const QString &pages) -> QString {
        return QStringLiteral("<font size=5 color='red'><B>所有商品已经采集完毕!<br>") + pages
            + QStringLiteral("未能读取,可稍后重新采集。</B></font>");
    };
    QTest::newRow("every page read") << 3 << QList<int>()
                                     << "<font size=5 color='red'><B>所有商品已经采集完毕!</B></font>";
    QTest::newRow("one of several failed") << 3 << QList<int>{2} << some(QStringLiteral("第2页"));
    QTest::newRow("neighbours join into runs")
        << 9 << QList<int>{7, 2, 3, 4, 9} << some(QStringLiteral("第2-4、7、9页"));
    QTest::newRow("a long list ends with the count")
        << 40 << QList<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22, 23}
        << some(QStringLiteral("第1、3、5、7、9、11、13、15、17、19页等共13页"));
    QTest::newRow("every page failed names the address")
        << 2 << QList<int>{1, 2}
        << QStringLiteral("<font size=5 color='red'><B>无法访问网站,请检查网络连接或网址设置:<br>%1</B></font>")
               .arg(address);
}

void TstListingParser::endMessage()
{
    QFETCH(int, fetched);
    QFETCH(QList<int>, failed);
    QFETCH(QString, message);
    QCOMPARE(
        collector::collectionEndMessage(fetched, failed, QStringLiteral("http://try.test/0_0_1_99.html")), message);
}

void TstListingParser::endMessageShowsTheAddressAsText()
{
    const QString message
        = collector::collectionEndMessage(1, {1}, QStringLiteral("http://try.test/<b>x</b>_0_1_99.html?a=1&b=2"));
    QVERIFY2(message.contains(QStringLiteral("http://try.test/&lt;b&gt;x&lt;/b&gt;_0_1_99.html?a=1&amp;b=2")),
        qPrintable(message));
}

VANTREL_GUILESS_TEST_MAIN(TstListingParser)
#include "tst_listingparser.moc"
