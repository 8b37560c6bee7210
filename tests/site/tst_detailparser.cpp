// The detail-page parser over small pages: one row per rule of the title, the
// prices, the gallery picture and the apply button's caption.

#include "site/detailparser.h"

#include "support/testmain.h"

#include <QTest>

namespace {

// Defaults that tie the page builders to the expected columns: a builder called without arguments
// puts these values in the page, and the helper row() expects the same values back. Changing one
// here changes both sides together.
const QString kTitle = QStringLiteral("轻奢连衣裙 100001");
const QString kOrderPrice = QStringLiteral("¥129.00");
const QString kRushPrice = QStringLiteral("¥0.00");
const QString kImage = QStringLiteral("http://127.0.0.1:8080/images/goods/100001-1.png");
const QString kGivenImage = QStringLiteral("http://given/picture.png");

// The doctype and head text put the title tag well past index 0. That matters, because the row
// that starts its page with the tag expects no title at all.
QString head(const QString &title = kTitle)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title
        + QStringLiteral("</title></head>\n<body>\n");
}

// The order price sits in an em and the rush price in a span, each after its own class name, so a
// mix-up of the two would show as swapped values in pages().
QString prices(const QString &order = kOrderPrice, const QString &rush = kRushPrice)
{
    return QStringLiteral("<p class=\"Detail-XDJ\">下单价<em class=\"font-highlight\">") + order
        + QStringLiteral("</em></p>\n<p>抢购价：<span class=\"Detail-HXJ-num font-highlight\">") + rush
        + QStringLiteral("</span></p>\n");
}

// Two pictures, of which only the first is expected as the result. The width attribute right after
// src is part of the fixture's contract: the row that puts alt there instead expects an empty
// picture address.
QString gallery()
{
    return QStringLiteral("<div class=\"goodsDetail-gallery\"><img src=\"") + kImage
        + QStringLiteral("\" width=\"400\" height=\"300\"><img src=\"http://127.0.0.1:8080/images/goods/100001-2.png\" "
                         "width=\"400\" height=\"300\"></div>\n");
}

// The button that can be pressed is recognisable by its postbuy call. disabled() has no such call
// and differs by its extra class, which lets the rows mix both kinds on one page.
QString active(const QString &caption)
{
    return QStringLiteral("<a class=\"btn-buy\" data-id=\"1\" onclick=\"postbuy(this)\">") + caption
        + QStringLiteral("</a>\n");
}

QString disabled(const QString &caption)
{
    return QStringLiteral("<a class=\"btn-buy btn-buy-disable\">") + caption + QStringLiteral("</a>\n");
}

const QString kFoot = QStringLiteral("<div class=\"footer\">Tarnex 试用中心</div>\n</body></html>\n");

// A whole product page around the given buttons.
QString productPage(const QString &buttons)
{
    return head() + prices() + gallery() + buttons + kFoot;
}

} // namespace

class TstDetailParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void pages_data();
    void pages();
    void captionWithoutFallbackOrLengthRule_data();
    void captionWithoutFallbackOrLengthRule();
};

// Each row streams its values in the order of the columns added first, and pages() fetches them by
// the same names, so a new column has to be added in all three places.
void TstDetailParser::pages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("orderPrice");
    QTest::addColumn<QString>("rushPrice");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("imageurl");

    const QString buy = QStringLiteral("我要抢购");
    const QString over = QStringLiteral("活动结束");
    // Fixes title and prices to the defaults, leaving only caption and picture to vary. Rows whose
    // page changes the title or the prices must therefore call QTest::newRow themselves, as the
    // last two do.
    const auto row
        = [&](const char *name, const QString &page, const QString &state, const QString &imageurl = kImage) {
              QTest::newRow(name) << page << kTitle << kOrderPrice << kRushPrice << state << imageurl;
          };

    row("open product", productPage(active(buy)), buy);
    row("disabled button only", productPage(disabled(over)), over);
    row("both buttons: the active one wins", productPage(disabled(over) + active(QStringLiteral("还有机会"))),
        QStringLiteral("还有机会"));
    // The search starts at the gallery, so the active button before it is ignored and the disabled
    // one after it supplies the caption.
    row("a button above the gallery is not seen", head() + prices() + active(buy) + gallery() + disabled(over) + kFoot,
        over);
    // The page from the gallery on is short here, so the fixed-offset text is
    // what the status shows: the marker's last three letters and what follows.
    row("a button above the gallery, none below",
        head() + prices() + active(buy) + QStringLiteral("goodsDetail-gallery\">x</div>"),
        QStringLiteral("ery\">x</div>"), QString());
    // Without a gallery there is no place to start from, so a button anywhere counts, and the
    // picture falls back to the address handed in by the caller.
    row("no gallery: whole page searched, picture as given", head() + prices() + active(over) + kFoot, over,
        kGivenImage);
    row("gallery picture without a width gives no picture",
        head() + prices() + QStringLiteral("<div class=\"goodsDetail-gallery\"><img src=\"") + kImage
            + QStringLiteral("\" alt=\"\"></div>") + active(buy),
        buy, QString());
    // The unclosed caption runs to the end of the page. Here that is 4 units and is kept; in the
    // next row the footer follows, which takes the text over 20 units and brings the default
    // caption.
    row("caption end missing: the short rest",
        productPage(QString()) + QStringLiteral("<a onclick=\"postbuy(this)\">即将上线"), QStringLiteral("即将上线"));
    row("caption end missing: a long rest", productPage(QStringLiteral("<a onclick=\"postbuy(this)\">即将上线\n")),
        buy);
    // Captions are not tidied, unlike titles and prices, which lose quotes and outer blanks in a
    // later row.
    row("caption kept as cut: blanks and quotes", productPage(active(QStringLiteral(" \"我要\" "))),
        QStringLiteral(" \"我要\" "));
    // The limit is 20 UTF-16 units, inclusive. This character takes one unit, an emoji takes two,
    // so 10 emoji just fit and 11 do not.
    row("20 units kept", productPage(active(QString(20, QChar(0x62a2)))), QString(20, QChar(0x62a2)));
    row("21 units replaced", productPage(active(QString(21, QChar(0x62a2)))), buy);
    row("10 emoji are 20 units: kept", productPage(active(QStringLiteral("😀").repeated(10))),
        QStringLiteral("😀").repeated(10));
    row("11 emoji are 22 units: replaced", productPage(active(QStringLiteral("😀").repeated(11))), buy);
    row("no button below the gallery", productPage(QString()), buy);
    // The markup counts towards the length: 16 units of opening tag, 4 of text and 7 of closing
    // tag make 27, so the default caption is used.
    row("caption with markup replaced", productPage(active(QStringLiteral("<span class=\"x\">我要抢购</span>"))), buy);

    // Without any button the status is the page from index 16 on.
    const auto bare = [](const char *name, const QString &page, const QString &state) {
        QTest::newRow(name) << page << QString() << QString() << QString() << state << kGivenImage;
    };
    bare("no button: index 16 on", QStringLiteral("0123456789abcdefXYZ"), QStringLiteral("XYZ"));
    bare("no button: exactly 16 characters", QStringLiteral("0123456789abcdef"), QString());
    // Cutting 16 from 36 leaves 20 units, the longest text that is still shown instead of the
    // default.
    bare("no button: exactly 36 characters", QStringLiteral("0123456789abcdef") + QString(20, QLatin1Char('s')),
        QString(20, QLatin1Char('s')));
    bare("empty page", QString(), QString());

    // Quotes go first and blanks after them, so a price wrapped in blank, quote, quote, blank
    // comes out bare. The ampersand and the inner blank of the title stay.
    QTest::newRow("quotes and blanks in title and prices")
        << head(QStringLiteral("  \"限量版\" 连衣裙 & 赠品 "))
            + prices(QStringLiteral(" \"¥1.00\" "), QStringLiteral("\t¥0.00\n")) + gallery() + active(buy)
        << QStringLiteral("限量版 连衣裙 & 赠品") << QStringLiteral("¥1.00") << QStringLiteral("¥0.00") << buy
        << kImage;
    // The title tag is at index 0 and the expected title is empty, while prices, caption and
    // picture are still read normally.
    QTest::newRow("title marker at the very start")
        << QStringLiteral("<title>") + kTitle + QStringLiteral("</title>") + prices() + gallery() + active(buy)
        << QString() << kOrderPrice << kRushPrice << buy << kImage;
}

void TstDetailParser::pages()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, orderPrice);
    QFETCH(QString, rushPrice);
    QFETCH(QString, state);
    QFETCH(QString, imageurl);

    // The outer blanks and the query are deliberate: geturl must return the address exactly as it
    // was passed, without trimming.
    const QString address = QStringLiteral("  http://127.0.0.1:8080/goods/100001.html?from=tarnex ");
    const ShangPinDetail detail = parseDetailPage(page, address, kGivenImage);
    QCOMPARE(detail.geturl, address);
    QCOMPARE(detail.title, title);
    QCOMPARE(detail.huansuan_price, orderPrice);
    QCOMPARE(detail.xiandan_price, rushPrice);
    QCOMPARE(detail.state, state);
    QCOMPARE(detail.imageurl, imageurl);
}

void TstDetailParser::captionWithoutFallbackOrLengthRule_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("caption");

    // This caption is 41 units long, so parseDetailPage() would replace it; applyButtonCaption()
    // has to return it whole.
    const QString longCaption = QStringLiteral("<span class=\"Detail-btn-text\">我要抢购</span>");
    QTest::newRow("no button") << productPage(QString()) << false << QString();
    QTest::newRow("no button, short page") << QStringLiteral("0123456789abcdefXYZ") << false << QString();
    QTest::newRow("active") << productPage(active(QStringLiteral("抢购成功"))) << true << QStringLiteral("抢购成功");
    QTest::newRow("long caption as it is") << productPage(active(longCaption)) << true << longCaption;
    QTest::newRow("disabled") << productPage(disabled(QStringLiteral("活动结束"))) << true
                              << QStringLiteral("活动结束");
    // An empty caption is still a found button. The separate found column keeps it apart from a
    // page with no button, where the caption is also empty.
    QTest::newRow("empty caption") << productPage(active(QString())) << true << QString();
    QTest::newRow("button above the gallery only")
        << head() + active(QStringLiteral("我要抢购")) + gallery() << false << QString();
}

void TstDetailParser::captionWithoutFallbackOrLengthRule()
{
    QFETCH(QString, page);
    QFETCH(bool, found);
    QFETCH(QString, caption);

    const std::optional<QString> got = applyButtonCaption(pageFromGallery(page));
    QCOMPARE(got.has_value(), found);
    // QCOMPARE leaves the function on a mismatch, so the optional is read only when it is known to
    // hold a value.
    if (found)
        QCOMPARE(*got, caption);
}

VANTREL_GUILESS_TEST_MAIN(TstDetailParser)
#include "tst_detailparser.moc"
