// The session the anonymous readers carry for a site that shows its product
// pages only to a signed-in visitor: the cookies sent for an address (by
// their own scope, on the sign-in site's hosts only), what counts as the
// sign-in page, and the custom tab's detail reads on such a site before and
// after a sign-in.

#include "browser/sitesession.h"
#include "core/settingsstore.h"
#include "custom/detailloader.h"

#include "support/demosite.h"
#include "support/fixtureserver.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A fixed time handed to the cookie checks, so a row such as "expired" gives the same result
// whatever the real clock says.
const QDateTime kNow(QDate(2027, 1, 5), QTime(12, 0), Qt::UTC);

// The value is built from the name, so a cookie named "sid" shows up in a header as "sid=v-sid".
// With no expiry date set it is a session cookie, which a caller can change with
// setExpirationDate().
QNetworkCookie cookie(const QByteArray &name, const QString &domain, const QString &path = QStringLiteral("/"))
{
    QNetworkCookie c(name, "v-" + name);
    c.setDomain(domain);
    c.setPath(path);
    return c;
}

// Builds a finished answer without a server. It is marked complete, so the sign-in rows differ by
// status, location and body alone.
HttpTransfers::Result answer(int status, const QByteArray &location = {}, const QByteArray &body = {})
{
    HttpTransfers::Result result;
    result.status = status;
    result.complete = true;
    result.location = location;
    result.body = body;
    return result;
}

} // namespace

class TestSiteSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. The session is one shared
    // instance and the settings are shared too, so both are set afresh here;
    // customDetailsOnAGatedSite() points loginUrl at its own server.
    void init()
    {
        failOnUnexpectedWarnings();
        SiteSession::instance().reset();
        appSettings().loginUrl = QStringLiteral("http://login.tarnex.com/member/login");
    }
    void cleanup() { SiteSession::instance().reset(); }
    void cookieScope_data();
    void cookieScope();
    void headerOnlyForTheSignInSite();
    void signInPage_data();
    void signInPage();
    void readsWaitForASession();
    void customDetailsOnAGatedSite();
};

void TestSiteSession::cookieScope_data()
{
    QTest::addColumn<QNetworkCookie>("cookie");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("sent");

    // Without a leading dot the cookie belongs to that one host; with the dot, as in the next one,
    // it covers tarnex.com and the hosts under it.
    const QNetworkCookie hostOnly = cookie("a", QStringLiteral("try.tarnex.com"));
    const QNetworkCookie domain = cookie("b", QStringLiteral(".tarnex.com"));
    QNetworkCookie secure = cookie("c", QStringLiteral(".tarnex.com"));
    secure.setSecure(true);
    QNetworkCookie expired = cookie("d", QStringLiteral(".tarnex.com"));
    // One second before kNow is enough to count as expired.
    expired.setExpirationDate(kNow.addSecs(-1));
    QNetworkCookie lasting = cookie("e", QStringLiteral(".tarnex.com"));
    lasting.setExpirationDate(kNow.addDays(1));
    const QNetworkCookie pathed = cookie("f", QStringLiteral(".tarnex.com"), QStringLiteral("/goods"));
    const QNetworkCookie address = cookie("g", QStringLiteral("127.0.0.1"));

    QTest::newRow("host-only, its host") << hostOnly << "http://try.tarnex.com/goods/1.html" << true;
    QTest::newRow("host-only, another host of the domain") << hostOnly << "http://www.tarnex.com/goods/1.html" << false;
    QTest::newRow("domain cookie, a host under it") << domain << "http://try.tarnex.com/goods/1.html" << true;
    QTest::newRow("domain cookie, the domain itself") << domain << "http://tarnex.com/" << true;
    // "nottarnex.com" ends with the text "tarnex.com", so a plain suffix comparison would wrongly
    // match. The match has to fall on a dot.
    QTest::newRow("domain cookie, another domain") << domain << "http://nottarnex.com/" << false;
    QTest::newRow("domain cookie, a lookalike suffix") << domain << "http://tarnex.com.evil.test/" << false;
    QTest::newRow("secure over http") << secure << "http://try.tarnex.com/" << false;
    QTest::newRow("secure over https") << secure << "https://try.tarnex.com/" << true;
    QTest::newRow("expired") << expired << "http://try.tarnex.com/" << false;
    QTest::newRow("not yet expired") << lasting << "http://try.tarnex.com/" << true;
    QTest::newRow("path, below it") << pathed << "http://try.tarnex.com/goods/1.html" << true;
    QTest::newRow("path, itself") << pathed << "http://try.tarnex.com/goods" << true;
    // "/goodsx" begins with "/goods", but the next character is not a slash, so it is a different
    // path.
    QTest::newRow("path, a longer name") << pathed << "http://try.tarnex.com/goodsx/1.html" << false;
    QTest::newRow("path, elsewhere") << pathed << "http://try.tarnex.com/member" << false;
    // The port plays no part in cookie scope, so 8080 still matches.
    QTest::newRow("an address, itself, any port") << address << "http://127.0.0.1:8080/goods/1.html" << true;
    QTest::newRow("an address, another") << address << "http://127.0.0.2/goods/1.html" << false;
    QTest::newRow("no web address") << domain << "file:///etc/passwd" << false;
}

void TestSiteSession::cookieScope()
{
    QFETCH(QNetworkCookie, cookie);
    QFETCH(QString, url);
    QFETCH(bool, sent);
    QCOMPARE(cookieMatches(cookie, QUrl(url), kNow), sent);
}

// Checks the header as a whole: which stored cookies go in, their order, and that replacing or
// removing one shows in the next header.
void TestSiteSession::headerOnlyForTheSignInSite()
{
    SiteSession &session = SiteSession::instance();
    session.setCookie(cookie("sid", QStringLiteral(".tarnex.com")));
    session.setCookie(cookie("deep", QStringLiteral(".tarnex.com"), QStringLiteral("/goods")));
    // A domain cookie for another site, were the store to hold one.
    session.setCookie(cookie("other", QStringLiteral(".example.com")));
    // A cookie whose value would end the header is never sent.
    QNetworkCookie broken("bad", "x\r\nX-Injected: 1");
    // Domain and path both fit the address asked for below, so the value alone is what keeps this
    // cookie out of the header.
    broken.setDomain(QStringLiteral(".tarnex.com"));
    broken.setPath(QStringLiteral("/"));
    session.setCookie(broken);

    // The cookie with the longer path comes first although "sid" was stored before it.
    QCOMPARE(session.cookieHeaderFor(QUrl(QStringLiteral("http://try.tarnex.com/goods/1.html")), kNow),
        QByteArray("deep=v-deep; sid=v-sid"));
    // The ".example.com" cookie fits this address by its own scope, yet the header is empty
    // because the host is not on the site named by loginUrl.
    QCOMPARE(session.cookieHeaderFor(QUrl(QStringLiteral("http://www.example.com/goods/1.html")), kNow), QByteArray());
    // The same cookie again replaces it; a removed one is gone.
    QNetworkCookie changed = cookie("sid", QStringLiteral(".tarnex.com"));
    changed.setValue("new");
    session.setCookie(changed);
    // A freshly built cookie with the same name, domain and path is enough to find the stored one.
    session.removeCookie(cookie("deep", QStringLiteral(".tarnex.com"), QStringLiteral("/goods")));
    QCOMPARE(session.cookieHeaderFor(QUrl(QStringLiteral("http://try.tarnex.com/goods/1.html")), kNow),
        QByteArray("sid=new"));
}

void TestSiteSession::signInPage_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signInPage");

    const QString product = QStringLiteral("http://try.tarnex.com/goods/1.html");
    // The relative location resolves against the requested host, giving
    // try.tarnex.com/member/login, which is not the address on login.tarnex.com.
    QTest::newRow("redirect to the sign-in address")
        << product << 302 << QByteArray("/member/login") << QByteArray() << false;
    // The query is left out of the comparison, so "?back=1" does not hide the sign-in address.
    QTest::newRow("redirect to the sign-in host's address")
        << product << 302 << QByteArray("http://login.tarnex.com/member/login?back=1") << QByteArray() << true;
    QTest::newRow("redirect elsewhere on the sign-in host")
        << product << 302 << QByteArray("http://login.tarnex.com/help") << QByteArray() << false;
    // Upper-case TYPE and single quotes check that the password field is found however the markup
    // is written.
    QTest::newRow("a page with a password field")
        << product << 200 << QByteArray() << QByteArray("<form><input name=p TYPE='password'></form>") << true;
    QTest::newRow("a product page") << product << 200 << QByteArray() << QByteArray("<a class=\"btn-buy\">我要抢购</a>")
                                    << false;
    QTest::newRow("an error page with a password field")
        << product << 500 << QByteArray() << QByteArray("<input type=password>") << false;
    // The location is exactly loginUrl, but the page asked for is on another site, so the answer
    // says nothing about this session.
    QTest::newRow("another site's sign-in page")
        << QStringLiteral("http://shop.example.com/goods/1.html") << 302
        << QByteArray("http://login.tarnex.com/member/login") << QByteArray() << false;
}

void TestSiteSession::signInPage()
{
    QFETCH(QString, requested);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, body);
    QFETCH(bool, signInPage);
    QCOMPARE(landsOnSignInPage(QUrl(requested), answer(status, location, body), appSettings().loginUrl), signInPage);
}

// readCookies() has three outcomes here: an empty value means read anonymously, nullopt means hold
// the read until a sign-in, and a filled value is the header to send.
void TestSiteSession::readsWaitForASession()
{
    SiteSession &session = SiteSession::instance();
    const QString product = QStringLiteral("http://try.tarnex.com/goods/1.html");
    session.setCookie(cookie("sid", QStringLiteral(".tarnex.com")));
    // Anonymous until the host shows the sign-in page.
    QCOMPARE(readCookies(product), std::optional<QByteArray>(QByteArray()));
    session.markNeedsSession(product);
    QCOMPARE(readCookies(product), std::nullopt);
    // The mark applies to host and port together, so the same host on 8080 is still read
    // anonymously.
    QCOMPARE(readCookies(QStringLiteral("http://try.tarnex.com:8080/goods/1.html")),
        std::optional<QByteArray>(QByteArray()));
    QSignalSpy changes(&session, &SiteSession::signedInChanged);
    session.setSignedIn(true);
    QCOMPARE(readCookies(product), std::optional<QByteArray>(QByteArray("sid=v-sid")));
    // After a sign-out the reads are anonymous again.
    session.setSignedIn(false);
    QCOMPARE(readCookies(product), std::optional<QByteArray>(QByteArray()));
    // One signal for signing in and one for signing out.
    QCOMPARE(changes.size(), 2);
}

void TestSiteSession::customDetailsOnAGatedSite()
{
    DemoSite::Options options;
    options.requireSession = true;
    DemoSite site(options);
    QVERIFY(site.start());
    // Replaces the address from init() before the first read, so that the demo site's redirect is
    // recognised as its sign-in page.
    appSettings().loginUrl = site.loginUrl().toString();
    const QString link = site.productUrl(100001).toString();

    // Signed out: the first read finds the sign-in page, and the row waits
    // for a session without further reads.
    DetailLoader loader;
    QSignalSpy waiting(&loader, &DetailLoader::needsSignIn);
    QSignalSpy ready(&loader, &DetailLoader::detailsReady);
    loader.enqueue(1, link);
    // Row 2 is queued once row 1 has reported back. Queued together, both could reach the site and
    // the redirect count below could be 2.
    QTRY_COMPARE(waiting.size(), 1);
    loader.enqueue(2, site.productUrl(100002).toString());
    QTRY_COMPARE(waiting.size(), 2);
    QCOMPARE(site.stats().value(QStringLiteral("signed_out_redirects")).toInt(), 1);
    QCOMPARE(ready.size(), 0);
    QCOMPARE(loader.awaitingSessionCount(), 2);

    // A sign-in: the session's cookie from the browser's store, then both
    // rows are read with it.
    const QByteArray session = site.signIn(QStringLiteral("demo"), site.password());
    QVERIFY(session.startsWith("tnsid="));
    // Skips the six characters of "tnsid=" to leave the bare value.
    QNetworkCookie sid("tnsid", session.mid(6));
    sid.setDomain(site.baseUrl().host());
    sid.setPath(QStringLiteral("/"));
    // The cookie goes in before the signed-in state changes, because that change is what releases
    // the waiting rows; neither is queued again.
    SiteSession::instance().setCookie(sid);
    SiteSession::instance().setSignedIn(true);
    QTRY_COMPARE(ready.size(), 2);
    QVERIFY(!ready.at(0).at(1).value<ShangPinDetail>().title.isEmpty());
    // Still the one redirect from the first read, so both later reads were accepted with the
    // cookie.
    QCOMPARE(site.stats().value(QStringLiteral("signed_out_redirects")).toInt(), 1);
    QCOMPARE(loader.awaitingSessionCount(), 0);
}

VANTREL_GUILESS_TEST_MAIN(TestSiteSession)
#include "tst_sitesession.moc"
