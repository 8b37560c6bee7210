// The demo trial site must look like the real one to the tool: list pages with
// the markers the listing reader cuts, product pages with the apply button the
// driver clicks, a sign-in form, and counters that tell a test what arrived.

#include "core/settingsstore.h"
#include "core/textutil.h"
#include "site/detailparser.h"
#include "support/blockingfetch.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/testmain.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One product as a list page shows it. The fields hold the page's text as cut, not parsed values,
// so tests compare them as strings.
struct Block
{
    QString url;
    // Text of the link that leads to the product, which is also its state, such as 我要抢购.
    QString state;
    QString title;
    QString image;
    // Still carries markup: it runs from just after 剩余 to the closing span, so it begins with a
    // full-width colon and an em tag.
    QString remain;
    QString orderPrice;
    QString rushPrice;
};

// Product blocks of a list page, cut by the same markers the tool's reader uses.
QList<Block> blocksOf(const QByteArray &page)
{
    QList<Block> out;
    const QStringList pieces = QString::fromUtf8(page).split(QStringLiteral("goodsShow-cont\">"));
    // Starts at 1 because split() puts whatever precedes the first marker in piece 0. A page with
    // 20 products gives 21 pieces, and a page without the marker gives one piece and so an empty
    // list.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &block = pieces[i];
        const qsizetype view = block.indexOf(QStringLiteral("查看此商品"));
        // The link and state are searched from the 查看此商品 text on, so that an earlier href in the
        // block is not taken for them. Without that text the whole block is searched.
        const QString tail = view < 0 ? block : block.mid(view);
        Block b;
        b.url = textBetween(tail, QStringLiteral("href=\""), QStringLiteral("\">"));
        // The same quote and bracket that end the address begin the caption: href="U">S</a> gives
        // U as url and S as state.
        b.state = textBetween(tail, QStringLiteral("\">"), QStringLiteral("</a>"));
        b.title = textBetween(block, QStringLiteral("title=\""), QStringLiteral("\">"));
        b.image = textBetween(block, QStringLiteral("<img src=\""), QStringLiteral("\" alt="));
        b.remain = textBetween(block, QStringLiteral("剩余"), QStringLiteral("</span>"));
        b.orderPrice = textBetween(block, QStringLiteral("下单价："), QStringLiteral("</span>"));
        // The markers must match the page character for character: this one has a space and an em
        // tag after the colon, the order price above has neither.
        b.rushPrice = textBetween(block, QStringLiteral("抢购价： <em>"), QStringLiteral("</em>"));
        out << b;
    }
    return out;
}

// Turns a full address from a page or from DemoSite's helpers into the path request() is given.
// Host, port and any query are dropped, and percent-encoding is kept so that the bytes can go into
// a request line.
QByteArray pathOf(const QString &url)
{
    return QUrl(url).path(QUrl::FullyEncoded).toUtf8();
}

// Caption of the apply element and whether it is the disabled form.
QPair<QString, bool> buttonOf(const QByteArray &page)
{
    const QString text = QString::fromUtf8(page);
    // Group 1 is the whole class attribute, which must begin with btn-buy; group 2 is the caption,
    // which may hold no nested tag. Only the first such link on the page counts.
    static const QRegularExpression re(QStringLiteral("<a class=\"(btn-buy[^\"]*)\"[^>]*>([^<]*)</a>"));
    const auto m = re.match(text);
    // A page without the button gives an empty caption and false, so callers must check the
    // caption before they trust the flag.
    if (!m.hasMatch())
        return {};
    // The class must equal this text exactly. A further class or another order of the two would
    // read as an enabled button.
    return {m.captured(2), m.captured(1) == QStringLiteral("btn-buy btn-buy-disable")};
}

} // namespace

// Tests the site from outside, by its answers and its statistics. Tests that need no switch share
// m_site; those that do start a DemoSite of their own, since the options are given to it before
// start().
class TestDemoSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void listPagesCarryProducts_data();
    void listPagesCarryProducts();
    void pagesOfOneListDoNotOverlap();
    void pageBeyondTheLastRepeatsIt();
    void badListAddressesAreNotFound_data();
    void badListAddressesAreNotFound();
    void productPagesCarryDetailMarkers();
    void productsCoverEveryCaption();
    void detailParserReadsProductPages_data();
    void detailParserReadsProductPages();
    void picturesAreDistinctImages();
    void signInSetsSessionCookie();
    void signInFormFitsTheDriver();
    void applyIsCountedPerSession();
    void captionChangesBetweenVisits();
    void applyAnswersTheSessionsCaption_data();
    void applyAnswersTheSessionsCaption();
    void heldApplyIsTakenOnceTheHoldIsOver();
    void endedSessionsGoToTheSignInPage();
    void throttledBrowserHearsSlowDown();
    void anonymousReadsAreCountedWithTheirTimes();
    void siteClockAndOpeningMoment_data();
    void siteClockAndOpeningMoment();
    void delayedAnswersStillArrive();
    void stalledPathsNeverAnswer();
    void refusesNonLoopbackHost();
    void demoSettingsPointAtTheSite();
    void rewrittenSettingsLoadTheirOwnValues();
    void setIniValuesKeepsOtherLines_data();
    void setIniValuesKeepsOtherLines();

private:
    // Runs from initTestCase() on, so counters and sessions outlive a single test. A test that
    // checks totals on it calls resetStats() first or compares with a value read beforehand.
    DemoSite m_site;
};

void TestDemoSite::siteClockAndOpeningMoment_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("opened"); // whether --open-at is already past on the site's clock

    // The two rows cover both signs of the offset and both sides of the opening moment.
    QTest::newRow("3.4 s ahead, opening already past") << 3400 << true;
    QTest::newRow("2 s behind, opening still to come") << -2000 << false;
}

void TestDemoSite::siteClockAndOpeningMoment()
{
    QFETCH(int, offsetMs);
    QFETCH(bool, opened);
    // The first and last second of the site's day, unless the day is about
    // to turn.
    const QTime siteTime = QDateTime::currentDateTime().addMSecs(offsetMs).time();
    // Between 00:01 and 23:58 on the site's clock, 00:00:00 is surely past and 23:59:59 is still
    // over a minute away, which leaves time to start the site and send the requests.
    if (siteTime < QTime(0, 1) || siteTime > QTime(23, 58))
        QSKIP("the site's day is about to turn");
    DemoSite::Options options;
    options.extraArguments = {QStringLiteral("--clock-offset-ms"), QString::number(offsetMs),
        QStringLiteral("--open-at"), opened ? QStringLiteral("00:00:00") : QStringLiteral("23:59:59")};
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));

    // The two local times enclose the exchange, so the site's stamp can be bounded without knowing
    // when within it the site read its clock.
    const qint64 sent = QDateTime::currentMSecsSinceEpoch();
    const DemoSite::Answer page = site.request("GET", "/goods/100004.html");
    const qint64 received = QDateTime::currentMSecsSinceEpoch();
    QByteArray date;
    for (const auto &[name, value] : page.headers) {
        // HTTP header names may come in any case. If the header is absent, date stays empty and
        // the validity check below fails.
        if (name.compare("Date", Qt::CaseInsensitive) == 0)
            date = value;
    }
    // The header's second holds the site's clock at some moment of the exchange.
    const QDateTime stamped
        = QLocale::c().toDateTime(QString::fromLatin1(date), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // Stops on a header that is missing or not in the HTTP date form. The C locale is used for
    // parsing because that form has English day and month names.
    QVERIFY2(stamped.isValid(), date.constData());
    // GMT is only literal text in the format, so the parsed value counts as local time. Its date
    // and time are taken over as UTC; otherwise the result would be off by the machine's time
    // zone.
    const qint64 siteMs = QDateTime(stamped.date(), stamped.time(), Qt::UTC).toMSecsSinceEpoch();
    // The header has whole seconds, so the stamp may lie up to 999 ms before the true moment. Sent
    // at 10.900 s with an offset of 3400 ms, the site's clock is at 14.300 and the stamp says 14:
    // 15000 > 14300 holds, while 14000 > 14300 would not.
    QVERIFY(siteMs + 1000 > sent + offsetMs);
    QVERIFY(siteMs <= received + offsetMs);
    // The angle brackets make the caption match as the whole text of an element. Without --open-at
    // a product at this index shows 即将上线 on a first visit and opens by visits, see
    // captionChangesBetweenVisits; here the clock decides.
    QCOMPARE(page.body.contains(">我要抢购<"), opened);
    QCOMPARE(page.body.contains(">即将上线<"), !opened);

    // An apply before the opening is counted as early; one after, as the
    // product's first.
    const QByteArray session = site.signIn(QStringLiteral("demo"), site.password());
    // An apply that comes too early is answered with 200 as well; only the statistics tell the two
    // rows apart.
    QCOMPARE(site.request("POST", "/apply?id=100004", {}, {"Cookie: " + session}).status, 200);
    const QJsonObject stats = site.stats();
    // The two counters exclude each other: an early apply raises this one and leaves no entry for
    // the product in first_apply_ms.
    QCOMPARE(stats.value(QStringLiteral("early_applies")).toInt(), opened ? 0 : 1);
    QCOMPARE(stats.value(QStringLiteral("first_apply_ms")).toObject().contains(QStringLiteral("100004")), opened);
    QVERIFY(stats.contains(QStringLiteral("sequence_opens_ms")));
}

void TestDemoSite::initTestCase()
{
    // A failure here makes QtTest skip the test functions, so none of them needs to check that the
    // shared site is up.
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
}

void TestDemoSite::listPagesCarryProducts_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("sort");
    QTest::addColumn<bool>("pendingForm");
    // The captions a block may carry, not ones that must all appear on the page.
    QTest::addColumn<QStringList>("states");

    const QStringList all{QStringLiteral("我要抢购"), QStringLiteral("待追加"), QStringLiteral("还有机会"),
        QStringLiteral("即将上线"), QStringLiteral("活动结束")};
    // The pending form may list only these two, so a product in any other state fails its row.
    const QStringList pending{QStringLiteral("待追加"), QStringLiteral("还有机会")};
    QTest::newRow("all categories, default order") << 0 << 0 << false << all;
    QTest::newRow("one category, by price") << 6 << 5 << false << all;
    QTest::newRow("pending form") << 3 << 0 << true << pending;
    QTest::newRow("pending form, by copies") << 0 << 8 << true << pending;
}

void TestDemoSite::listPagesCarryProducts()
{
    QFETCH(int, category);
    QFETCH(int, sort);
    QFETCH(bool, pendingForm);
    QFETCH(QStringList, states);

    const QUrl address = m_site.listPageUrl(category, sort, 1, pendingForm);
    const auto answer = m_site.request("GET", pathOf(address.toString()));
    QCOMPARE(answer.status, 200);
    const QList<Block> blocks = blocksOf(answer.body);
    // A full page holds 20 products; pagesOfOneListDoNotOverlap() counts on the same number.
    QCOMPARE(blocks.size(), 20);

    QSet<QString> seenStates;
    for (const Block &b : blocks) {
        // baseUrl() ends in a slash, so "goods/" is appended without one.
        QVERIFY2(b.url.startsWith(m_site.baseUrl().toString() + QStringLiteral("goods/")), qPrintable(b.url));
        QVERIFY2(!b.title.isEmpty(), qPrintable(b.url));
        QVERIFY2(b.image.endsWith(QStringLiteral(".png")), qPrintable(b.image));
        // The reader drops the first character after the em tags: the site writes a colon there.
        QVERIFY2(b.remain.startsWith(QStringLiteral("：<em>")), qPrintable(b.remain));
        QVERIFY2(states.contains(b.state), qPrintable(b.state));
        seenStates.insert(b.state);
        // Each link is followed, so a product that is listed but has no page of its own fails
        // here.
        QCOMPARE(m_site.request("GET", pathOf(b.url)).status, 200);
    }
    // An open product has no place in the pending form, so it is asked for only in the ordinary
    // one.
    if (!pendingForm)
        QVERIFY(seenStates.contains(QStringLiteral("我要抢购")));
    // A page that gives one caption to all its products fails. In the pending form, which allows
    // two captions, this means that both must appear.
    QVERIFY(seenStates.size() >= 2);
}

void TestDemoSite::pagesOfOneListDoNotOverlap()
{
    QSet<QString> links;
    for (int page = 1; page <= 5; ++page) {
        const auto answer = m_site.request("GET", pathOf(m_site.listPageUrl(2, 4, page).toString()));
        QCOMPARE(answer.status, 200);
        for (const Block &b : blocksOf(answer.body))
            links.insert(b.url);
    }
    // The set drops repeated links, so one product shown on two of the five pages would leave 99
    // instead of 100.
    QCOMPARE(links.size(), 5 * 20);
}

void TestDemoSite::pageBeyondTheLastRepeatsIt()
{
    // The path reads category_sort_page_form, so this is page 5 of category 1 in the default
    // order. 99 is the ordinary form.
    const auto last = m_site.request("GET", "/1_0_5_99.html");
    const auto beyond = m_site.request("GET", "/1_0_9_99.html");
    QCOMPARE(beyond.status, 200);
    // The first link is enough to tell pages apart, because the pages of one list share no
    // product.
    QCOMPARE(blocksOf(beyond.body).first().url, blocksOf(last.body).first().url);
}

void TestDemoSite::badListAddressesAreNotFound_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("category 10") << QByteArray("/10_0_1_99.html");
    // Sort 8 is served in listPagesCarryProducts(), so 9 is the first value past the range.
    QTest::newRow("sort 9") << QByteArray("/0_9_1_99.html");
    QTest::newRow("unknown form") << QByteArray("/0_0_1_5.html");
    // Three numbers instead of four: the site must not fill in a page number by itself.
    QTest::newRow("missing page") << QByteArray("/0_0_99.html");
    QTest::newRow("unknown product") << QByteArray("/goods/42.html");
}

void TestDemoSite::badListAddressesAreNotFound()
{
    QFETCH(QByteArray, path);
    QCOMPARE(m_site.request("GET", path).status, 404);
}

void TestDemoSite::productPagesCarryDetailMarkers()
{
    const auto answer = m_site.request("GET", pathOf(m_site.productUrl(100001).toString()));
    QCOMPARE(answer.status, 200);
    const QString page = QString::fromUtf8(answer.body);
    QVERIFY(!textBetween(page, QStringLiteral("<title>"), QStringLiteral("</title>")).isEmpty());
    // The markers include class names and tags, so a change of the markup breaks the match even
    // when the page looks the same.
    QVERIFY(textBetween(page, QStringLiteral("下单价<em class=\"font-highlight\">"), QStringLiteral("</em>"))
                .startsWith(QStringLiteral("¥")));
    QVERIFY(textBetween(page, QStringLiteral("Detail-HXJ-num font-highlight\">"), QStringLiteral("</span>"))
                .startsWith(QStringLiteral("¥")));
    const qsizetype gallery = page.indexOf(QStringLiteral("goodsDetail-gallery"));
    // indexOf() gives -1 when the text is missing, which this check rejects too; mid() must not be
    // called with it.
    QVERIFY(gallery > 0);
    const QString fromGallery = page.mid(gallery);
    // Searched from the gallery on, so that a picture higher up the page cannot be taken for the
    // product's. The end marker relies on the width attribute following the address directly.
    QVERIFY(textBetween(fromGallery, QStringLiteral("<img src=\""), QStringLiteral("\" wid"))
                .endsWith(QStringLiteral(".png")));
    // The apply marker lies after the gallery, where the detail reader looks for it.
    QVERIFY(fromGallery.indexOf(QStringLiteral("postbuy(this)\">")) > 0);
}

void TestDemoSite::productsCoverEveryCaption()
{
    QSet<QString> captions;
    bool sawDisabled = false;
    // Ten neighbouring products, each visited once and without a session, are enough to meet each
    // caption expected below.
    for (int k = 1; k <= 10; ++k) {
        const auto answer = m_site.request("GET", "/goods/" + QByteArray::number(300000 + k) + ".html");
        QCOMPARE(answer.status, 200);
        const auto [caption, disabled] = buttonOf(answer.body);
        QVERIFY2(!caption.isEmpty(), answer.body.constData());
        captions.insert(caption);
        // Asks for at least one disabled button among the ten, without saying which product has
        // it.
        sawDisabled = sawDisabled || disabled;
    }
    // The words of an apply belong to the session that applied: a visitor
    // without one never reads them, the rushing product included.
    QStringList seen = captions.values();
    // A QSet has no fixed order, so both lists are sorted before they are compared.
    seen.sort();
    QStringList expected{
        QStringLiteral("我要抢购"), QStringLiteral("即将上线"), QStringLiteral("还有机会"), QStringLiteral("活动结束")};
    expected.sort();
    // Equality works both ways: a missing caption fails, and so does an additional one, such as
    // 抢购成功 or the 待追加 of the list pages.
    QCOMPARE(seen, expected);
    QVERIFY(sawDisabled);
}

void TestDemoSite::detailParserReadsProductPages_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("caption");
    QTest::newRow("open") << 100001 << QStringLiteral("我要抢购");
    QTest::newRow("soon, a title with quotes") << 100008 << QStringLiteral("即将上线");
    QTest::newRow("disabled button") << 100010 << QStringLiteral("活动结束");
}

void TestDemoSite::detailParserReadsProductPages()
{
    QFETCH(int, id);
    QFETCH(QString, caption);

    // The list page shows the same product; both pages must agree.
    const QString address = m_site.productUrl(id).toString();
    // Stays empty if the product is not on the first page of its category, which the title check
    // after the loop reports. The ids in the data rows must therefore be on that page.
    Block listed;
    for (const Block &b : blocksOf(m_site.request("GET", "/1_0_1_99.html").body)) {
        if (b.url == address)
            listed = b;
    }
    QVERIFY2(!listed.title.isEmpty(), qPrintable(address));

    // Fetched and read as the custom tab does.
    const ShangPinDetail detail = parseDetailPage(blockingfetch::fetchHtml(address), address);
    QCOMPARE(detail.geturl, address);
    QCOMPARE(detail.title, listed.title);
    // huansuan_price is the 下单价 of the list page and xiandan_price the 抢购价, which the field names
    // do not show.
    QCOMPARE(detail.huansuan_price, listed.orderPrice);
    QCOMPARE(detail.xiandan_price, listed.rushPrice);
    QVERIFY(detail.huansuan_price.startsWith(QStringLiteral("¥")));
    QVERIFY(detail.xiandan_price.startsWith(QStringLiteral("¥")));
    QCOMPARE(detail.state, caption);
    QCOMPARE(detail.imageurl, m_site.url(QStringLiteral("images/goods/%1-1.png").arg(id)).toString());
    // The address is also fetched, because a well-formed one could still lead to no picture.
    QVERIFY(!blockingfetch::fetchImage(detail.imageurl).isNull());
}

void TestDemoSite::picturesAreDistinctImages()
{
    // The site is shared, so earlier tests may have fetched pictures; only the growth from here on
    // is compared.
    const int before = m_site.stats().value(QStringLiteral("images")).toInt();
    QImage first, second, gallery;
    QVERIFY(first.loadFromData(m_site.request("GET", "/images/thumb/100001.png").body, "PNG"));
    QVERIFY(second.loadFromData(m_site.request("GET", "/images/thumb/100002.png").body, "PNG"));
    QVERIFY(gallery.loadFromData(m_site.request("GET", "/images/goods/100001-1.png").body, "PNG"));
    QVERIFY(first.width() > 8 && first.height() > 4);
    // QImage compares the contents, so a single placeholder served for all products fails.
    QVERIFY(first != second);
    QVERIFY(gallery.width() > first.width());
    QCOMPARE(m_site.request("GET", "/images/thumb/42.png").status, 404);
    // Three pictures and the request answered with 404 make four: the counter goes by requests,
    // not by pictures delivered.
    QCOMPARE(m_site.stats().value(QStringLiteral("images")).toInt(), before + 4);
}

void TestDemoSite::signInSetsSessionCookie()
{
    QVERIFY(m_site.resetStats());
    // signIn() returns the name=value pair ready for a Cookie header, and an empty array when the
    // site refuses.
    const QByteArray cookie = m_site.signIn(QStringLiteral("alice"), m_site.password());
    QVERIFY(cookie.startsWith("tnsid="));
    const auto member = m_site.request("GET", "/member", {}, {"Cookie: " + cookie});
    QVERIFY(QString::fromUtf8(member.body).contains(QStringLiteral("已登录：alice")));

    QVERIFY(m_site.signIn(QStringLiteral("alice"), QStringLiteral("wrong")).isEmpty());
    // A user name of blanks is refused even with the right password.
    QVERIFY(m_site.signIn(QStringLiteral("  "), m_site.password()).isEmpty());
    // Sent by hand because signIn() returns only the cookie, while the status and the Location
    // header are checked here.
    const auto failed = m_site.request(
        "POST", "/login", "username=bob&password=nope", {"Content-Type: application/x-www-form-urlencoded"});
    QCOMPARE(failed.status, 302);
    QVERIFY(failed.header("Location").startsWith("/login?error"));
    QVERIFY(failed.header("Set-Cookie").isEmpty());

    const QJsonObject signins = m_site.stats().value(QStringLiteral("signins")).toObject();
    QCOMPARE(signins.value(QStringLiteral("ok")).toInt(), 1);
    // The wrong password, the blank user name and bob's raw request make three.
    QCOMPARE(signins.value(QStringLiteral("failed")).toInt(), 3);
}

void TestDemoSite::signInFormFitsTheDriver()
{
    // The driver fills inputs named username/password and clicks the first
    // input of type submit; the error page offers the form again.
    for (const QByteArray &path : {QByteArray("/login"), QByteArray("/login?error=1")}) {
        const QString page = QString::fromUtf8(m_site.request("GET", path).body);
        const qsizetype user = page.indexOf(QStringLiteral("name=\"username\""));
        const qsizetype pass = page.indexOf(QStringLiteral("name=\"password\""));
        const qsizetype submit = page.indexOf(QStringLiteral("type=\"submit\""));
        // A missing field gives -1 and fails one of the comparisons. As the first submit input is
        // the one found, this also shows that none stands before the two fields, where the driver
        // would click it instead.
        QVERIFY(user > 0 && pass > user && submit > pass);
    }
    QVERIFY(
        QString::fromUtf8(m_site.request("GET", "/login?error=1").body).contains(QStringLiteral("用户名或密码错误")));
}

void TestDemoSite::applyIsCountedPerSession()
{
    QVERIFY(m_site.resetStats());
    const QByteArray cookie = m_site.signIn(QStringLiteral("carol"), m_site.password());
    QVERIFY(!cookie.isEmpty());
    QCOMPARE(m_site.request("POST", "/apply?id=100001", {}, {"Cookie: " + cookie}).status, 200);
    QCOMPARE(m_site.request("POST", "/apply?id=100001", {}, {"Cookie: " + cookie}).status, 200);
    QCOMPARE(m_site.request("POST", "/apply?id=100002").status, 403);
    QCOMPARE(m_site.request("POST", "/apply?id=100002", {}, {"Cookie: tnsid=forged"}).status, 403);
    // An unknown product gives 404 although no session is sent, and it counts as neither ok nor
    // rejected: the totals below stay at 2 and 2.
    QCOMPARE(m_site.request("POST", "/apply?id=7").status, 404);

    const QJsonObject applies = m_site.stats().value(QStringLiteral("applies")).toObject();
    QCOMPARE(applies.value(QStringLiteral("ok")).toInt(), 2);
    QCOMPARE(applies.value(QStringLiteral("rejected")).toInt(), 2);
    QCOMPARE(applies.value(QStringLiteral("per_product")).toObject().value(QStringLiteral("100001")).toInt(), 2);
    // Sessions are listed by a digest: the statistics never show a cookie value.
    const QString session = QString::fromLatin1(cookie.mid(cookie.indexOf('=') + 1));
    const QJsonObject perSession = applies.value(QStringLiteral("per_session")).toObject();
    QCOMPARE(perSession.size(), 1);
    QVERIFY(!perSession.contains(session));
    // The key is a digest the test does not know, so the entry is reached through begin(). The
    // size check before it makes sure there is one.
    QCOMPARE(perSession.begin().value().toInt(), 2);
    // The raw text is searched, so the value would be found in any field, not only in those read
    // above.
    QVERIFY(!m_site.request("GET", "/stats").body.contains(session.toLatin1()));

    // Links name the site's own address whatever Host the client sent.
    const QByteArray page = m_site.request("GET", "/0_0_1_99.html", {}, {"Host: evil.example"}).body;
    QVERIFY(!page.contains("evil.example"));
    QVERIFY(page.contains(m_site.baseUrl().toString().toUtf8()));
    QCOMPARE(applies.value(QStringLiteral("per_user")).toObject().value(QStringLiteral("carol")).toInt(), 2);
}

void TestDemoSite::captionChangesBetweenVisits()
{
    QVERIFY(m_site.resetStats());
    const QByteArray cookie = m_site.signIn(QStringLiteral("dave"), m_site.password());
    const QList<QByteArray> headers{"Cookie: " + cookie};
    // Each call is a page visit that the site counts for this session. An extra call for product
    // 500004 would shift the sequence checked below.
    auto caption = [&](int id) {
        return buttonOf(m_site.request("GET", "/goods/" + QByteArray::number(id) + ".html", {}, headers).body).first;
    };

    // An open product reports success once this session has applied.
    QCOMPARE(caption(500001), QStringLiteral("我要抢购"));
    QCOMPARE(m_site.request("POST", "/apply?id=500001", {}, headers).status, 200);
    QCOMPARE(caption(500001), QStringLiteral("抢购成功"));
    // ...but not for a visitor that has not applied.
    QCOMPARE(buttonOf(m_site.request("GET", "/goods/500001.html").body).first, QStringLiteral("我要抢购"));

    // Index 3 of a category opens on the third visit, and then stays open
    // until the session applies.
    const QStringList expected{QStringLiteral("即将上线"), QStringLiteral("即将上线"), QStringLiteral("我要抢购"),
        QStringLiteral("我要抢购"), QStringLiteral("我要抢购"), QStringLiteral("抢购成功")};
    QStringList seen;
    // Visits 1 and 2 read 即将上线 and visits 3 to 5 我要抢购. The apply is sent just before visit 6,
    // which then reads 抢购成功.
    for (int visit = 0; visit < expected.size(); ++visit) {
        if (visit == expected.size() - 1)
            QCOMPARE(m_site.request("POST", "/apply?id=500004", {}, headers).status, 200);
        seen << caption(500004);
    }
    QCOMPARE(seen, expected);
}

void TestDemoSite::applyAnswersTheSessionsCaption_data()
{
    // Given to the site as holdApplySeconds; 0 means that an apply is taken at once.
    QTest::addColumn<int>("holdSeconds");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("answered"); // the caption the apply's answer gives
    QTest::addColumn<int>("pending"); // in /stats right after the apply

    // A hold far longer than the test: the apply is still held when looked at.
    QTest::newRow("rushing, held") << 600 << 100003 << QStringLiteral("抢购中…") << 1;
    QTest::newRow("rushing, no hold") << 0 << 100003 << QStringLiteral("抢购成功") << 0;
    // The same long hold as in the first row, yet nothing is pending: an open product's apply is
    // not held.
    QTest::newRow("open, taken at once") << 600 << 100001 << QStringLiteral("抢购成功") << 0;
    QTest::newRow("still a chance: the caption stays") << 600 << 100006 << QStringLiteral("还有机会") << 0;
}

void TestDemoSite::applyAnswersTheSessionsCaption()
{
    QFETCH(int, holdSeconds);
    QFETCH(int, id);
    QFETCH(QString, answered);
    QFETCH(int, pending);

    DemoSite::Options options;
    options.holdApplySeconds = holdSeconds;
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    const QList<QByteArray> applier{"Cookie: " + site.signIn(QStringLiteral("gina"), site.password())};
    // A second signed-in session that never applies, to show that the change of caption stays with
    // the first.
    const QList<QByteArray> other{"Cookie: " + site.signIn(QStringLiteral("hugo"), site.password())};
    const QByteArray page = "/goods/" + QByteArray::number(id) + ".html";
    const QByteArray apply = "/apply?id=" + QByteArray::number(id);
    const auto caption
        = [&](const QList<QByteArray> &headers) { return buttonOf(site.request("GET", page, {}, headers).body).first; };
    // Read before the apply, as the reference for both the other session and the visitor without
    // one at the end.
    const QString before = caption(other);
    // Fetches the statistics anew on each call, so every comparison sees the counters as they are
    // at that moment.
    const auto applies = [&site](const char *counter) {
        return site.stats().value(QStringLiteral("applies")).toObject().value(QLatin1String(counter)).toInt();
    };

    const DemoSite::Answer answer = site.request("POST", apply, {}, applier);
    QCOMPARE(answer.status, 200);
    QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("caption")).toString(), answered);
    // The product page must agree with what the apply's answer has just said.
    QCOMPARE(caption(applier), answered);
    QCOMPARE(applies("pending"), pending);
    // A refused apply says nothing of a caption and is held for nobody.
    const DemoSite::Answer refused = site.request("POST", apply, {}, {"Cookie: tnsid=forged"});
    QCOMPARE(refused.status, 403);
    QVERIFY(!QJsonDocument::fromJson(refused.body).object().contains(QStringLiteral("caption")));
    QCOMPARE(applies("pending"), pending);
    QCOMPARE(applies("ok"), 1);
    QCOMPARE(applies("rejected"), 1);

    // One apply per session and product is held, however often it is pressed.
    QCOMPARE(site.request("POST", apply, {}, applier).status, 200);
    // A second press while the first is held leaves pending at 1 instead of raising it to 2.
    QCOMPARE(applies("pending"), pending);
    QCOMPARE(caption(applier), answered);
    // Another session, and a visitor without one, see the product as before.
    QCOMPARE(caption(other), before);
    QCOMPARE(caption({}), before);
}

void TestDemoSite::heldApplyIsTakenOnceTheHoldIsOver()
{
    DemoSite::Options options;
    // Short enough to run out within the test. The caption during the hold is not compared here,
    // since a slow machine could miss it; applyAnswersTheSessionsCaption() does that with a long
    // hold.
    options.holdApplySeconds = 1;
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    const QList<QByteArray> applier{"Cookie: " + site.signIn(QStringLiteral("ida"), site.password())};
    const QList<QByteArray> other{"Cookie: " + site.signIn(QStringLiteral("jon"), site.password())};
    const auto caption = [&site](const QList<QByteArray> &headers) {
        return buttonOf(site.request("GET", "/goods/100003.html", {}, headers).body).first;
    };

    QCOMPARE(site.request("POST", "/apply?id=100003", {}, applier).status, 200);
    // The macro evaluates caption(applier) again on each try, so the page is fetched anew until
    // the caption changes or 10 s have passed.
    QTRY_COMPARE_WITH_TIMEOUT(caption(applier), QStringLiteral("抢购成功"), 10000);
    QCOMPARE(site.stats().value(QStringLiteral("applies")).toObject().value(QStringLiteral("pending")).toInt(), 0);
    // Applying again after the hold must not start another one: the answer is the final caption at
    // once.
    const DemoSite::Answer again = site.request("POST", "/apply?id=100003", {}, applier);
    QCOMPARE(QJsonDocument::fromJson(again.body).object().value(QStringLiteral("caption")).toString(),
        QStringLiteral("抢购成功"));
    QCOMPARE(caption(other), QStringLiteral("我要抢购"));
    QCOMPARE(caption({}), QStringLiteral("我要抢购"));
}

void TestDemoSite::throttledBrowserHearsSlowDown()
{
    // The window opens with the first signed-in product page and lasts as
    // long as the switch says; anonymous reads and other pages are served.
    DemoSite::Options options;
    options.throttleBrowserSeconds = 120;
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    // Sent before the sign-in to show that an anonymous read is served. The window has not been
    // opened by then.
    QCOMPARE(site.request("GET", "/goods/100001.html").status, 200);
    const QByteArray cookie = site.signIn(QStringLiteral("erin"), site.password());
    QVERIFY(!cookie.isEmpty());
    const QList<QByteArray> signedIn{"Cookie: " + cookie};
    // The second request falls into the window the first one opened, so it is refused as well.
    for (int i = 0; i < 2; ++i) {
        const DemoSite::Answer held = site.request("GET", "/goods/100001.html", {}, signedIn);
        QCOMPARE(held.status, 429);
        const int retryAfter = held.header("Retry-After").toInt();
        // The value is what remains of the 120 s; the lower bound allows for almost 20 s of slow
        // running. A missing header reads as 0 and fails.
        QVERIFY2(retryAfter > 100 && retryAfter <= 120, held.header("Retry-After").constData());
    }
    QCOMPARE(site.request("GET", "/goods/100002.html").status, 200);
    QCOMPARE(site.request("GET", "/0_0_1_99.html", {}, signedIn).status, 200);
    QCOMPARE(
        site.stats().value(QStringLiteral("browser_throttled")).toObject().value(QStringLiteral("count")).toInt(), 2);

    // The control endpoint ends it (0 s) or starts another one.
    QVERIFY(site.throttleBrowser(0));
    QCOMPARE(site.request("GET", "/goods/100001.html", {}, signedIn).status, 200);
    // The signed-in read just before was answered, so a window that has been ended does not open
    // again by itself; this call has to start the next one.
    QVERIFY(site.throttleBrowser(60));
    QCOMPARE(site.request("GET", "/goods/100001.html", {}, signedIn).status, 429);
    QCOMPARE(site.request("POST", "/control/throttle-browser?seconds=x").status, 400);
}

void TestDemoSite::endedSessionsGoToTheSignInPage()
{
    DemoSite::Options options;
    options.requireSession = true;
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    const QByteArray cookie = site.signIn(QStringLiteral("erin"), site.password());
    QVERIFY(!cookie.isEmpty());
    const QList<QByteArray> signedIn{"Cookie: " + cookie};

    QCOMPARE(site.request("GET", "/goods/100001.html", {}, signedIn).status, 200);
    QCOMPARE(site.request("POST", "/apply?id=100001", {}, signedIn).status, 200);
    // Without a session the switch sends product pages and applies to the sign-in page.
    const DemoSite::Answer anonymous = site.request("GET", "/goods/100001.html");
    // With requireSession a missing session leads to a redirect, where applyIsCountedPerSession()
    // gets 403 for an apply without the switch.
    QCOMPARE(anonymous.status, 302);
    QCOMPARE(anonymous.header("Location"), QByteArray("/login"));

    // Every session ends at once; the cookie the browser holds now leads to the sign-in page.
    QVERIFY(site.expireSessions());
    QCOMPARE(site.request("GET", "/goods/100001.html", {}, signedIn).status, 302);
    QCOMPARE(site.request("POST", "/apply?id=100001", {}, signedIn).status, 302);
    // List pages and the sign-in page itself stay open to everybody.
    QCOMPARE(site.request("GET", "/0_0_1_99.html", {}, signedIn).status, 200);
    QCOMPARE(site.request("GET", "/login", {}, signedIn).status, 200);

    const QJsonObject stats = site.stats();
    // The anonymous read, and the page and the apply sent with the ended session, make three.
    QCOMPARE(stats.value(QStringLiteral("signed_out_redirects")).toInt(), 3);
    QCOMPARE(stats.value(QStringLiteral("sessions")).toInt(), 0);
    // Only the apply sent before the sessions ended counts; the redirected one does not.
    QCOMPARE(stats.value(QStringLiteral("applies")).toObject().value(QStringLiteral("ok")).toInt(), 1);

    // Signing in again mends it.
    const QByteArray again = site.signIn(QStringLiteral("erin"), site.password());
    QCOMPARE(site.request("GET", "/goods/100001.html", {}, {"Cookie: " + again}).status, 200);
}

void TestDemoSite::anonymousReadsAreCountedWithTheirTimes()
{
    // Other tests read product pages of the shared site without a session, so the count has to
    // start from zero.
    QVERIFY(m_site.resetStats());
    const QByteArray cookie = m_site.signIn(QStringLiteral("frank"), m_site.password());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_site.request("GET", "/goods/100001.html").status, 200);
    // A signed-in visit is no anonymous read; without the switch nobody is redirected.
    QCOMPARE(m_site.request("GET", "/goods/100001.html", {}, {"Cookie: " + cookie}).status, 200);

    const QJsonObject stats = m_site.stats();
    const QJsonObject reads = stats.value(QStringLiteral("anonymous_reads")).toObject();
    QCOMPARE(reads.value(QStringLiteral("count")).toInt(), 3);
    const QJsonArray times = reads.value(QStringLiteral("ms")).toArray();
    QCOMPARE(times.size(), 3);
    // The times are listed in order of arrival. Equal ones are allowed, as two quick reads may
    // fall into the same millisecond.
    QVERIFY(times.at(0).toInteger() <= times.at(1).toInteger());
    QVERIFY(times.at(1).toInteger() <= times.at(2).toInteger());
    QCOMPARE(stats.value(QStringLiteral("signed_out_redirects")).toInt(), 0);
    QVERIFY(m_site.resetStats());
    QCOMPARE(
        m_site.stats().value(QStringLiteral("anonymous_reads")).toObject().value(QStringLiteral("count")).toInt(), 0);
}

void TestDemoSite::delayedAnswersStillArrive()
{
    DemoSite::Options options;
    // Lies well between the limits of 200 ms and 20 s used below, and above the 1000 ms allowed
    // for the statistics, so these can only arrive in time if they are not delayed.
    options.delayMs = 1500;
    DemoSite slow(options);
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    // A client that gives up early sees nothing; a patient one gets the page.
    QCOMPARE(slow.request("GET", "/0_0_1_99.html", {}, {}, 200).status, 0);
    QCOMPARE(slow.request("GET", "/0_0_1_99.html", {}, {}, 20000).status, 200);
    // The counters stay prompt for the test that reads them.
    QVERIFY(!slow.stats(1000).isEmpty());
}

void TestDemoSite::stalledPathsNeverAnswer()
{
    DemoSite::Options options;
    options.stallPrefix = QStringLiteral("/goods/");
    DemoSite stalling(options);
    QVERIFY2(stalling.start(), qPrintable(stalling.errorString()));
    // The last argument is the time limit in milliseconds, and status 0 stands for no answer
    // within it.
    QCOMPARE(stalling.request("GET", "/goods/100001.html", {}, {}, 1000).status, 0);
    // Other pages are served while the stalled request is still open on the site's side.
    QCOMPARE(stalling.request("GET", "/0_0_1_99.html").status, 200);
    // The stalled request is counted although it was never answered, so a test can tell that it
    // arrived.
    QCOMPARE(stalling.stats().value(QStringLiteral("requests")).toObject().value(QStringLiteral("detail")).toInt(), 1);
    // A stalled request must not keep the server from ending on SIGTERM.
    QVERIFY(stalling.stop());
}

void TestDemoSite::refusesNonLoopbackHost()
{
    QProcess process;
    process.start(DemoSite::binaryPath(), {QStringLiteral("--host"), QStringLiteral("0.0.0.0")});
    // A site that accepted the address would go on running, and this wait would fail after 10 s.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestDemoSite::demoSettingsPointAtTheSite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeDemoSettings(dir.path(), m_site, {{QStringLiteral("main/waitsec"), QStringLiteral("2")}});
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The newline at the end makes sure that the value is the whole address and not just the start
    // of a longer one.
    QVERIFY(text.contains(QStringLiteral("loginurl=") + m_site.loginUrl().toString() + QLatin1Char('\n')));
    QVERIFY(text.contains(QStringLiteral("allgoodsurl=") + m_site.baseUrl().toString() + QLatin1Char('\n')));
    QVERIFY(text.contains(QStringLiteral("\ndomainlabel=127.0.0.1\n")));
    // A count of one shows that the shipped line was replaced and no second one added.
    QCOMPARE(text.count(QStringLiteral("domainlabel=")), 1);
    // The label just written must occur in the addresses of the product pages.
    QVERIFY(m_site.productUrl(100001).toString().contains(QStringLiteral("127.0.0.1")));
    QVERIFY(text.contains(QStringLiteral("\nwaitsec=2\n")));
    QCOMPARE(text.count(QStringLiteral("waitsec=")), 1);
    QCOMPARE(text.count(QStringLiteral("[weburl]")), 1);
    // Keys of other groups stay as shipped.
    QVERIFY(text.contains(QStringLiteral("[mail]")));
}

void TestDemoSite::rewrittenSettingsLoadTheirOwnValues()
{
    // Files that differ in one digit, written back to back, have the same
    // size and often the same clock tick; each load must still see its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < 200; ++i) {
        // Alternates between 0 and 1, so a load that returned the previous file's values would be
        // wrong on every round after the first.
        const int shown = i % 2;
        const QString path
            = writeDemoSettings(dir.path(), m_site, {{QStringLiteral("show/passwd"), QString::number(shown)}});
        QVERIFY(!path.isEmpty());
        QCOMPARE(loadSettingsFile(path).showPasswd, shown);
    }
}

void TestDemoSite::setIniValuesKeepsOtherLines_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The key x is the beginning of xy, and a blank line separates the groups. The rows below rely
    // on both.
    const QString ini = QStringLiteral("[a]\nx=1\nxy=2\n\n[b]\ny=3\n");
    QTest::newRow("replace, not a longer key")
        << ini << QStringLiteral("a/x") << QStringLiteral("[a]\nx=9\nxy=2\n\n[b]\ny=3\n");
    QTest::newRow("add before the blank line")
        << ini << QStringLiteral("a/z") << QStringLiteral("[a]\nx=1\nxy=2\nz=9\n\n[b]\ny=3\n");
    QTest::newRow("add to the last group")
        << ini << QStringLiteral("b/z") << QStringLiteral("[a]\nx=1\nxy=2\n\n[b]\ny=3\nz=9\n");
    // A group that does not exist yet goes to the end of the text, with a blank line before it.
    QTest::newRow("new group") << ini << QStringLiteral("c/z")
                               << QStringLiteral("[a]\nx=1\nxy=2\n\n[b]\ny=3\n\n[c]\nz=9\n");
    // x exists in group a only, so it must be added to b and the line in a left alone.
    QTest::newRow("same key in another group")
        << ini << QStringLiteral("b/x") << QStringLiteral("[a]\nx=1\nxy=2\n\n[b]\ny=3\nx=9\n");
}

void TestDemoSite::setIniValuesKeepsOtherLines()
{
    QFETCH(QString, ini);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The whole text is compared, so a changed order, a lost blank line or a touched neighbour
    // fails too.
    QCOMPARE(setIniValues(ini, {{key, QStringLiteral("9")}}), expected);
}

// A core application is enough: the site is a separate program, and QImage decodes pictures
// without a window system.
VANTREL_GUILESS_TEST_MAIN(TestDemoSite)
#include "tst_demosite.moc"
