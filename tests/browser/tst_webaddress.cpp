// Which addresses cut from pages may be loaded, and which hosts may receive
// the sign-in form.

#include "browser/webaddress.h"

#include "support/testmain.h"

#include <QTest>

// Table-driven checks of two yes-or-no rules: isLoadableProductLink() for a link cut from a page,
// and isSignInSiteHost() for the host of a page against the host of the sign-in address. Each test
// slot has a _data partner that Qt Test runs first to build the table; the slot then runs once per
// row and compares one call's result with the row's last column. The rows are plain strings, so no
// page is loaded and no row depends on another.
class TestWebAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, not once per test function.
    void init() { failOnUnexpectedWarnings(); }
    void productLink_data();
    void productLink();
    void signInHost_data();
    void signInHost();
};

void TestWebAddress::productLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("loadable");

    QTest::newRow("http") << "http://try.tarnex.com/item/1.html" << true;
    // The colons in the query must not be read as a scheme or port separator.
    QTest::newRow("https") << "https://try.tarnex.com/item/1.html?time=10:00:000" << true;
    QTest::newRow("scheme in capitals") << "HTTP://try.tarnex.com/item/1.html" << true;
    // No scheme is needed when the text starts with a host; the bare path below has neither and is
    // refused.
    QTest::newRow("host without a scheme, as typed in an address bar") << "try.tarnex.com/item/1.html" << true;
    QTest::newRow("javascript:") << "javascript:fetch('//evil.example/'+document.cookie)" << false;
    QTest::newRow("javascript: after blanks") << "  javascript:alert(1)" << false;
    QTest::newRow("javascript: in capitals") << "JavaScript:alert(1)" << false;
    QTest::newRow("file:") << "file:///etc/passwd" << false;
    QTest::newRow("bare path") << "/etc/passwd" << false;
    QTest::newRow("data:") << "data:text/html,<script>alert(1)</script>" << false;
    QTest::newRow("about:") << "about:blank" << false;
    QTest::newRow("ftp:") << "ftp://try.tarnex.com/item/1.html" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    // The third slash ends an empty host, so "item" is path, and an http scheme alone is not
    // enough.
    QTest::newRow("http without a host") << "http:///item/1.html" << false;
}

void TestWebAddress::productLink()
{
    QFETCH(QString, link);
    QFETCH(bool, loadable);
    QCOMPARE(isLoadableProductLink(link), loadable);
}

void TestWebAddress::signInHost_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("signIn");
    QTest::addColumn<bool>("fills");

    QTest::newRow("same host") << "login.tarnex.com"
                               << "login.tarnex.com" << true;
    QTest::newRow("same host, other case") << "Login.Tarnex.COM"
                                           << "login.tarnex.com" << true;
    QTest::newRow("sibling under the registered domain") << "www.tarnex.com"
                                                         << "login.tarnex.com" << true;
    QTest::newRow("the registered domain itself") << "tarnex.com"
                                                  << "login.tarnex.com" << true;
    QTest::newRow("another domain") << "login.tarnex.net"
                                    << "login.tarnex.com" << false;
    // "eviltarnex.com" ends with the text "tarnex.com", so a match must begin at a label boundary,
    // not at any character.
    QTest::newRow("domain that only ends alike") << "eviltarnex.com"
                                                 << "login.tarnex.com" << false;
    QTest::newRow("sign-in domain as a subdomain elsewhere") << "tarnex.com.evil.example"
                                                             << "login.tarnex.com" << false;
    // Comparing just the last two labels would find "com.cn" on both sides and accept a stranger;
    // the registered domains here are other.com.cn and tarnex.com.cn.
    QTest::newRow("same public suffix of two labels") << "a.other.com.cn"
                                                      << "login.tarnex.com.cn" << false;
    QTest::newRow("under a two-label public suffix") << "www.tarnex.com.cn"
                                                     << "login.tarnex.com.cn" << true;
    QTest::newRow("same IP address") << "127.0.0.1"
                                     << "127.0.0.1" << true;
    QTest::newRow("other IP address") << "127.0.0.2"
                                      << "127.0.0.1" << false;
    QTest::newRow("IP address and a name for it") << "localhost"
                                                  << "127.0.0.1" << false;
    // Read as names, both would end in the labels "0.1"; addresses have no parent domain and must
    // match whole.
    QTest::newRow("addresses ending alike") << "10.0.0.1"
                                            << "192.168.0.1" << false;
    // Two spellings of one address, so comparing the text alone would fail this row.
    QTest::newRow("same IPv6 address") << "::1"
                                       << "0:0:0:0:0:0:0:1" << true;
    QTest::newRow("single label") << "localhost"
                                  << "localhost" << true;
    QTest::newRow("other single label") << "intranet"
                                        << "localhost" << false;
    QTest::newRow("no page host") << ""
                                  << "login.tarnex.com" << false;
    QTest::newRow("no sign-in host") << "login.tarnex.com"
                                     << "" << false;
}

void TestWebAddress::signInHost()
{
    // QFETCH looks a column up by the variable's name, so name and type must match those given to
    // addColumn().
    QFETCH(QString, page);
    QFETCH(QString, signIn);
    QFETCH(bool, fills);
    QCOMPARE(isSignInSiteHost(page, signIn), fills);
}

VANTREL_GUILESS_TEST_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
