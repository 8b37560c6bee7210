// Measuring the site's clock from its Date headers, against the demo site
// running its clock off the real one and fixture servers that send no or a
// wrong Date.

#include "browser/siteclockprobe.h"
#include "core/readbudget.h"

#include "support/demosite.h"
#include "support/fixtureserver.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>

class TestSiteClockProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        SiteReadBudget::forgetAll();
    }
    void siteAheadOrBehind_data();
    void siteAheadOrBehind();
    void noUsableDate_data();
    void noUsableDate();
};

void TestSiteClockProbe::siteAheadOrBehind_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::newRow("3.4 s ahead") << 3400;
    QTest::newRow("1.25 s behind") << -1250;
}

void TestSiteClockProbe::siteAheadOrBehind()
{
    QFETCH(int, offsetMs);
    DemoSite::Options options;
    options.extraArguments = {QStringLiteral("--clock-offset-ms"), QString::number(offsetMs)};
    DemoSite site(options);
    QVERIFY2(site.start(), qPrintable(site.errorString()));

    SiteClockProbe probe;
    QSignalSpy measured(&probe, &SiteClockProbe::measured);
    probe.measure(site.baseUrl().toString());
    QTRY_COMPARE_WITH_TIMEOUT(measured.size(), 1, 10000);
    QVERIFY(measured.first().at(0).toBool());
    const ClockOffset offset = measured.first().at(1).value<ClockOffset>();
    QVERIFY2(qAbs(offset.offsetMs - offsetMs) <= offset.uncertaintyMs,
        qPrintable(QStringLiteral("%1 ± %2").arg(offset.offsetMs).arg(offset.uncertaintyMs)));
    // Within the spacing of two requests and a loopback round trip.
    QVERIFY2(offset.uncertaintyMs <= 250, qPrintable(QString::number(offset.uncertaintyMs)));
    QVERIFY(probe.requestsMade() >= 2);
    QVERIFY(probe.requestsMade() <= kMostClockSamples);
    QVERIFY(!probe.isMeasuring());
}

void TestSiteClockProbe::noUsableDate_data()
{
    QTest::addColumn<QByteArray>("date"); // empty: no header
    QTest::newRow("no Date header") << QByteArray();
    QTest::newRow("a date in another form") << QByteArray("2027-01-05 10:00:00");
    QTest::newRow("a day off") << QByteArray("Mon, 04 Jan 2027 10:00:00 GMT");
}

void TestSiteClockProbe::noUsableDate()
{
    QFETCH(QByteArray, date);
    FixtureServer server;
    server.get("/", [date](const FixtureRequest &, FixtureResponse &res) {
        if (!date.isEmpty())
            res.setHeader("Date", date.toStdString());
        res.setContent("<html></html>", "text/html");
    });
    QVERIFY(server.start());

    SiteClockProbe probe;
    QSignalSpy measured(&probe, &SiteClockProbe::measured);
    probe.measure(server.url(QStringLiteral("/")));
    QTRY_COMPARE_WITH_TIMEOUT(measured.size(), 1, 10000);
    if (date.startsWith("Mon")) {
        // Unparsable as an offset, but a parsed header: the probe asks its
        // ten and finds nothing believable.
        QVERIFY(!measured.first().at(0).toBool());
        QCOMPARE(server.count(QStringLiteral("GET /")), kMostClockSamples);
    } else {
        QVERIFY(!measured.first().at(0).toBool());
        QCOMPARE(server.count(QStringLiteral("GET /")), 3);
    }
}

VANTREL_GUILESS_TEST_MAIN(TestSiteClockProbe)
#include "tst_siteclockprobe.moc"
