// The site's clock from its answers' Date headers: the offset a set of
// samples gives, and which samples are left out.

#include "core/siteclock.h"

#include "support/testmain.h"

#include <QTest>

namespace {

// 2027-01-05 10:00:00.000 UTC on the computer's clock.
const qint64 kBase = QDateTime(QDate(2027, 1, 5), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

QByteArray httpDate(qint64 ms)
{
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// count requests from kBase + startMs, stepMs apart, each answered after
// roundTripMs by a site whose clock is offsetMs ahead, stamped halfway.
QList<DateSample> samples(qint64 offsetMs, int count, qint64 startMs, qint64 stepMs, qint64 roundTripMs)
{
    QList<DateSample> list;
    for (int n = 0; n < count; ++n) {
        const qint64 sent = kBase + startMs + n * stepMs;
        list.append({sent, sent + roundTripMs, httpDate(sent + roundTripMs / 2 + offsetMs)});
    }
    return list;
}

} // namespace

class TestSiteClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void offset_data();
    void offset();
    void leftOut_data();
    void leftOut();
};

void TestSiteClock::offset_data()
{
    QTest::addColumn<QList<DateSample>>("given");
    QTest::addColumn<qint64>("trueOffsetMs");
    QTest::addColumn<qint64>("mostUncertaintyMs"); // what the samples must narrow it to

    QTest::newRow("3.4 s ahead, ten requests 100 ms apart, a quick site")
        << samples(3400, 10, 0, 100, 2) << qint64(3400) << qint64(101);
    QTest::newRow("1.3 s behind, a 40 ms round trip")
        << samples(-1300, 10, 250, 100, 40) << qint64(-1300) << qint64(120);
    QTest::newRow("exact, a slow site") << samples(0, 10, 730, 100, 300) << qint64(0) << qint64(250);
    QTest::newRow("one sample: within its second") << samples(2500, 1, 0, 100, 10) << qint64(2500) << qint64(505);
    QList<DateSample> broken = samples(800, 8, 100, 100, 4);
    broken.insert(3, {kBase + 330, kBase + 334, QByteArray("yesterday")});
    broken.insert(5, {kBase + 530, kBase + 534, httpDate(kBase + 13LL * 3600 * 1000)});
    QTest::newRow("a broken and a far-off header among good ones") << broken << qint64(800) << qint64(102);
    QList<DateSample> jumped = samples(0, 3, 0, 100, 50);
    jumped.append({kBase + 300, kBase + 310, httpDate(kBase + 305 + 5000)});
    QTest::newRow("a clock that jumped: the quickest answer") << jumped << qint64(5000) << qint64(505);
}

void TestSiteClock::offset()
{
    QFETCH(QList<DateSample>, given);
    QFETCH(qint64, trueOffsetMs);
    QFETCH(qint64, mostUncertaintyMs);

    const std::optional<ClockOffset> found = estimateClockOffset(given);
    QVERIFY(found);
    QVERIFY2(qAbs(found->offsetMs - trueOffsetMs) <= found->uncertaintyMs,
        qPrintable(QStringLiteral("%1 ± %2").arg(found->offsetMs).arg(found->uncertaintyMs)));
    QVERIFY2(found->uncertaintyMs <= mostUncertaintyMs, qPrintable(QString::number(found->uncertaintyMs)));
}

void TestSiteClock::leftOut_data()
{
    QTest::addColumn<QList<DateSample>>("given");

    QTest::newRow("none") << QList<DateSample>();
    QTest::newRow("no Date header") << QList<DateSample>{{kBase, kBase + 5, QByteArray()}};
    QTest::newRow("another date form") << QList<DateSample>{{kBase, kBase + 5, QByteArray("2027-01-05T10:00:00Z")}};
    QTest::newRow("over 12 hours off") << QList<DateSample>{
        {kBase, kBase + 5, httpDate(kBase - 12LL * 3600 * 1000 - 2000)}};
    QTest::newRow("came back before it left") << QList<DateSample>{{kBase, kBase - 5, httpDate(kBase)}};
}

void TestSiteClock::leftOut()
{
    QFETCH(QList<DateSample>, given);
    QVERIFY(!estimateClockOffset(given));
}

VANTREL_GUILESS_TEST_MAIN(TestSiteClock)
#include "tst_siteclock.moc"
