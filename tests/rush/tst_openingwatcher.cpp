// The watch on "即将上线" pages: which captions count as an opening, what is
// read and how, against a small fixture server.

#include "rush/openingwatcher.h"

#include "core/clock.h"

#include "support/fixtureserver.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {

std::string productPage(const std::string &button)
{
    return "<html><head><title>p</title></head><body>"
           "<a class=\"btn-buy\" onclick=\"postbuy(this)\">抢购</a>" // a button above the gallery is not this one's
           "<div class=\"goodsDetail-gallery\"><img src=\"http://127.0.0.1/1.png\" width=\"60\"></div>"
        + button + "</body></html>";
}

std::string activeButton(const std::string &caption)
{
    return "<a href=\"javascript:;\" class=\"btn-buy\" onclick=\"postbuy(this)\">" + caption + "</a>";
}

// Moves the clock on by a watch interval every few milliseconds while it
// lives, so that each of the watcher's checks finds every page due.
class FastClock final
{
public:
    explicit FastClock(int stepMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [stepMs] { Clock::advanceMonotonicMs(stepMs); });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// Lets the watcher's timer run a few times with the clock moved on by several
// intervals: every watched page would be due many times over.
void letIntervalsPass(int intervalMs)
{
    Clock::advanceMonotonicMs(5 * qint64(intervalMs));
    QTest::qWait(150);
    Clock::advanceMonotonicMs(5 * qint64(intervalMs));
    QTest::qWait(150);
}

} // namespace

class TestOpeningWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void openingCaption_data();
    void openingCaption();
    void readsAnonymouslyAndReportsAnOpening();
    void flippingPageAndFailuresAndUnwatch();
};

void TestOpeningWatcher::openingCaption_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::newRow("still upcoming") << QString::fromStdString(productPage(activeButton("即将上线"))) << QString();
    QTest::newRow("opened") << QString::fromStdString(productPage(activeButton("我要抢购"))) << "我要抢购";
    QTest::newRow("opened, blanks") << QString::fromStdString(productPage(activeButton(" 抢购中… "))) << "抢购中…";
    QTest::newRow("ended") << QString::fromStdString(productPage(activeButton("活动结束"))) << QString();
    QTest::newRow("disabled button") << QString::fromStdString(
        productPage("<a class=\"btn-buy btn-buy-disable\">还有机会</a>"))
                                     << "还有机会";
    // A long page without a button marker reads as "我要抢购" in the table;
    // that must not count as an opening.
    QTest::newRow("no marker") << QString::fromStdString(productPage("<p>" + std::string(200, 'x') + "</p>"))
                               << QString();
    QTest::newRow("only above the gallery")
        << QStringLiteral("<a onclick=\"postbuy(this)\">我要抢购</a><div class=\"goodsDetail-gallery\"></div>")
        << QString();
    QTest::newRow("empty page") << QString() << QString();
}

void TestOpeningWatcher::openingCaption()
{
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QCOMPARE(OpeningWatcher::openingCaption(page), caption);
}

void TestOpeningWatcher::readsAnonymouslyAndReportsAnOpening()
{
    FixtureServer server;
    std::atomic<int> reads{0};
    std::atomic<bool> cookieSeen{false};
    server.server().Get("/goods/1.html", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.has_header("Cookie"))
            cookieSeen = true;
        // Opens on the third read.
        res.set_content(productPage(activeButton(++reads < 3 ? "即将上线" : "我要抢购")), "text/html; charset=utf-8");
    });
    QVERIFY(server.start());

    OpeningWatcher watcher(300);
    QSignalSpy opened(&watcher, &OpeningWatcher::opened);
    {
        const FastClock clock(300);
        watcher.watch(server.url(QStringLiteral("/goods/1.html")));
        QVERIFY(opened.wait(5000));
    }
    QCOMPARE(opened.first().at(0).toString(), server.url(QStringLiteral("/goods/1.html")));
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("我要抢购"));
    QVERIFY(reads >= 3);
    QVERIFY(!cookieSeen);

    // Once unwatched, the page is not read again.
    watcher.unwatch(server.url(QStringLiteral("/goods/1.html")));
    const int before = reads;
    letIntervalsPass(300);
    QCOMPARE(int(reads), before);
}

void TestOpeningWatcher::flippingPageAndFailuresAndUnwatch()
{
    FixtureServer server;
    std::atomic<int> flips{0};
    server.server().Get("/flip.html", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(productPage(activeButton(++flips % 2 ? "我要抢购" : "即将上线")), "text/html; charset=utf-8");
    });
    server.addStall("/stall.html");
    server.addPage("/nobutton.html", productPage("<p>" + std::string(300, 'y') + "</p>"));
    QVERIFY(server.start());

    OpeningWatcher watcher(300);
    QStringList openedLinks;
    connect(&watcher, &OpeningWatcher::opened, this, [&](const QString &link) { openedLinks << link; });
    const QString flip = server.url(QStringLiteral("/flip.html"));
    watcher.watch(flip);
    watcher.watch(server.url(QStringLiteral("/stall.html")));
    watcher.watch(server.url(QStringLiteral("/nobutton.html")));
    watcher.watch(QStringLiteral("http://127.0.0.1:1/refused.html"));
    watcher.watch(QStringLiteral("javascript:alert(1)"));
    {
        const FastClock clock(300);
        QTRY_VERIFY_WITH_TIMEOUT(openedLinks.count(flip) >= 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(server.count(QStringLiteral("GET /nobutton.html")) >= 2, 5000);
    }
    // Only the flipping page ever opened; the others change nothing and stay watched.
    QCOMPARE(QSet<QString>(openedLinks.cbegin(), openedLinks.cend()), QSet<QString>{flip});
    QVERIFY(watcher.isWatching(server.url(QStringLiteral("/stall.html"))));

    watcher.clear();
    const int reads = server.count(QStringLiteral("GET"));
    letIntervalsPass(300);
    QCOMPARE(server.count(QStringLiteral("GET")), reads);
}

VANTREL_TEST_MAIN(TestOpeningWatcher)
#include "tst_openingwatcher.moc"
