// The listing-page parser and the list-page addresses, as pure functions over
// small pages.

#include "site/listingparser.h"
#include "site/listpageaddress.h"

#include "support/testmain.h"

#include <QTest>

namespace {

// Every product block begins with this text, and text outside such blocks yields no product, as
// the row without a marker shows.
const QString kMarker = QStringLiteral("goodsShow-cont\">");

// One product block in the site's markup, starting with its marker. remain is
// what follows "剩余" up to the closing span.
QString block(const QString &title, const QString &url, const QString &state,
    const QString &remain = QStringLiteral("：<em>12</em>份"))
{
    // The link appears three times, in the picture, the heading and the action link, and the title
    // four times. Rows that edit a block rely on this: replacing the first link alone leaves the
    // other two intact, while replacing an attribute name changes every occurrence. The state is
    // the text of the action link at the end.
    return kMarker + QStringLiteral("\n<div class=\"pic\"><a href=\"") + url
        + QStringLiteral("\"><img src=\"http://img.test/") + title + QStringLiteral(".png\" alt=\"") + title
        + QStringLiteral("\"></a></div>\n<h3><a href=\"") + url + QStringLiteral("\" title=\"") + title
        + QStringLiteral("\">") + title
        + QStringLiteral("</a></h3>\n<span>下单价：99.00</span> <span>抢购价： <em>0.00</em></span>\n<span>剩余")
        + remain + QStringLiteral("</span>\n<span>查看此商品</span><a class=\"btn\" href=\"") + url
        + QStringLiteral("\">") + state + QStringLiteral("</a>\n</div>\n");
}

// The opening markup keeps the first block marker away from index 0. Rows that need a marker at
// the very start pass block() output directly instead.
QString page(const QStringList &blocks)
{
    return QStringLiteral("<html><body><div class=\"list\">") + blocks.join(QString())
        + QStringLiteral("</body></html>");
}

QString link(const QString &name)
{
    return QStringLiteral("http://try.test/detail/") + name + QStringLiteral(".html");
}

// Keeps the order of the products, so comparing the list checks sequence as well as selection.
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
    void addresses_data();
    void addresses();
};

// The column known holds the links collected before the parse, and stopped tells whether a
// repeated link ended the page early. Several rows use known as a probe: whether the page stops
// reveals which link the parser took from a block.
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

    // The text holds a state, a title and a link, yet gives nothing, because fields are looked for
    // only inside marked blocks.
    QTest::newRow("no marker") << QStringLiteral("<html>我要抢购 title=\"x\" href=\"y\"></html>") << false << none
                               << none << false;
    QTest::newRow("empty page") << QString() << true << none << none << false;
    // A block marker at index 0 counts, so both products are expected. Field markers inside a
    // block behave differently, as markerAtBlockStartGivesEmptyField() shows.
    QTest::newRow("page starts with a marker")
        << block(QStringLiteral("a"), link(QStringLiteral("a")), buy)
            + block(QStringLiteral("b"), link(QStringLiteral("b")), buy)
        << false << none << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    // The first marker has an empty block behind it. It is passed over without ending the page, so
    // the product after it is still found.
    QTest::newRow("back-to-back markers") << page({kMarker, block(QStringLiteral("a"), link(QStringLiteral("a")), buy)})
                                          << false << none << QStringList{QStringLiteral("a")} << false;
    // One block for each of the four states, so the same page shows what the option adds: with it
    // off only a is taken, with it on a, b and c. The ended product d is left out both times.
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
    // indexOf finds the picture's link, the first of the three, so only that one changes. The
    // heading and the action link keep the original address.
    picFirst.replace(
        picFirst.indexOf(link(QStringLiteral("a"))), link(QStringLiteral("a")).size(), link(QStringLiteral("pic")));
    // The picture's link is marked as known. Had the parser taken it, the page would have stopped
    // with no product; taking a proves that the action link was used.
    QTest::newRow("link from the tail") << page({picFirst}) << false << QStringList{link(QStringLiteral("pic"))}
                                        << QStringList{QStringLiteral("a")} << false;
    QString noTail = picFirst;
    // Without the text that opens the tail, the first link of the whole block is used. That is the
    // picture's, which is known, so the page stops at once with an empty list.
    noTail.replace(QStringLiteral("查看此商品"), QStringLiteral("详情"));
    QTest::newRow("no tail: link from the whole block")
        << page({noTail}) << false << QStringList{link(QStringLiteral("pic"))} << none << true;
    QString noTitle = block(QStringLiteral("a"), link(QStringLiteral("a")), buy);
    // The alt text still holds the title but is no substitute for the attribute. The block is
    // skipped and parsing goes on to b, so an incomplete block does not end the page.
    noTitle.replace(QStringLiteral("title=\""), QStringLiteral("name=\""));
    QTest::newRow("no title: skipped") << page({noTitle, block(QStringLiteral("b"), link(QStringLiteral("b")), buy)})
                                       << false << none << QStringList{QStringLiteral("b")} << false;
    QString noLink = block(QStringLiteral("a"), link(QStringLiteral("a")), buy);
    // QString::replace changes all three links here, leaving neither the tail nor the rest of the
    // block with an address to fall back on.
    noLink.replace(QStringLiteral("href=\""), QStringLiteral("data-x=\""));
    QTest::newRow("no link: skipped") << page({noLink, block(QStringLiteral("b"), link(QStringLiteral("b")), buy)})
                                      << false << none << QStringList{QStringLiteral("b")} << false;

    // Links taken earlier on the same page count as known. The third block repeats a, so the parse
    // ends there and c is not reached, although c itself is new.
    QTest::newRow("repeat on the same page stops the page")
        << page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("b"), link(QStringLiteral("b")), buy),
               block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("c"), link(QStringLiteral("c")), buy)})
        << false << none << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
    // Products before the known link are kept and those after it are dropped: a is taken, b stops
    // the page and c is not reached.
    QTest::newRow("link already in the table stops the page")
        << page({block(QStringLiteral("a"), link(QStringLiteral("a")), buy),
               block(QStringLiteral("b"), link(QStringLiteral("b")), buy),
               block(QStringLiteral("c"), link(QStringLiteral("c")), buy)})
        << false << QStringList{link(QStringLiteral("b"))} << QStringList{QStringLiteral("a")} << true;
    // The state is judged before the link. The ended product b is passed over although its link is
    // known, so it neither stops the page nor hides a behind it.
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

    // The set is both input and output: it starts with the known links, and the parser adds the
    // link of each product it takes. The loop at the end checks that addition.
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
    // Checking the size first protects the call to first() below, since a failed QCOMPARE leaves
    // the function before an empty list is read.
    QCOMPARE(result.products.size(), 1);
    const ShangPinInfo &info = result.products.first();
    // The value does not end at the stray quote after 5; it runs on to the real end of the
    // attribute, then loses the quote and its outer blanks. The HTML entity is left undecoded.
    QCOMPARE(info.title, QStringLiteral("5 TV &amp; stand"));
    QCOMPARE(info.url, QStringLiteral("http://try.test/d/1.html"));
    QCOMPARE(info.imageurl, QStringLiteral("http://img.test/1.png"));
    QCOMPARE(info.order_price, QStringLiteral("￥88.50"));
    // Tags are dropped and then the first character, here the full-width colon, which leaves the
    // number and its unit.
    QCOMPARE(info.remain, QStringLiteral("3份"));
    QCOMPARE(info.rush_price, QStringLiteral("0.00"));
    QCOMPARE(info.state, QStringLiteral("我要抢购"));
}

void TstListingParser::remain_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon and em") << QStringLiteral("：<em>12</em>份") << QStringLiteral("12份");
    // The first character is dropped whatever it is, so a cell without a colon loses a digit: 12份
    // becomes 2份.
    QTest::newRow("any first character goes") << QStringLiteral("12份") << QStringLiteral("2份");
    // Without its tags the cell is the single character 7. A text that short gives an empty field,
    // not the digit.
    QTest::newRow("one character left is empty") << QStringLiteral("<em>7</em>") << QString();
    // The blank in front of the colon must not count as the first character, or the colon would
    // survive. The blanks around the number go as well.
    QTest::newRow("spaces inside") << QStringLiteral(" ：<em> 7 </em> ") << QStringLiteral("7");
    QTest::newRow("nothing") << QString() << QString();
}

void TstListingParser::remain()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    // A fresh set for each row, because all rows use the same link and a shared set would stop
    // every page after the first.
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
    // The product is still taken, only this field is empty. The ordinary order price further down
    // in the same block is not used in its place.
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
    // One set is carried through all three parses, as when pages are collected one after another,
    // so their order matters.
    QSet<QString> links;
    QCOMPARE(titles(parseListingText(first, false, links)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // c is new and is taken, a was collected from the first page and ends the parse, so d is not
    // reached.
    QCOMPARE(titles(parseListingText(second, false, links)), (QStringList{QStringLiteral("c")}));
    // Collecting the first page again adds nothing: its first product is known.
    const ListingParseResult again = parseListingText(first, false, links);
    QVERIFY(again.products.isEmpty());
    QVERIFY(again.stoppedAtDuplicate);
}

void TstListingParser::addresses_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("fenlei");
    QTest::addColumn<QString>("paixu");
    QTest::addColumn<int>("pageNo");
    QTest::addColumn<bool>("keepWaiting");
    QTest::addColumn<QString>("expected");

    // The file name is category, sort, page and a last number that depends on the option: 99 when
    // it is off, 4 when it is on. Category and sort are text columns, so they are given as
    // strings, while the page is an int.
    QTest::newRow("defaults") << "http://try.test/"
                              << "0"
                              << "0" << 1 << false << "http://try.test/0_0_1_99.html";
    QTest::newRow("option on") << "http://try.test/"
                               << "0"
                               << "0" << 1 << true << "http://try.test/0_0_1_4.html";
    QTest::newRow("category, sort, page") << "http://try.test/"
                                          << "6"
                                          << "8" << 12 << false << "http://try.test/6_8_12_99.html";
    // Category 3 fills the placeholder in the root as well as the first part of the file name, so
    // it appears twice in the result.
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
    // The stem holds what stays the same for a whole listing, and pageUrl() adds the page and the
    // option, so one stem can serve many pages.
    QCOMPARE(listpage::pageUrl(listpage::stem(root, fenlei, paixu), pageNo, keepWaiting), expected);
}

VANTREL_GUILESS_TEST_MAIN(TstListingParser)
#include "tst_listingparser.moc"
