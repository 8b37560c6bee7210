// A run armed for a moment of the site's clock, on the moved clock: the
// line's countdown, the moment (the site's clock, less the lead), the
// second measurement and the minute's warning before it, disarming, and the
// typed time.

#include "rush/scheduledstart.h"

#include "core/clock.h"

#include "support/movedclock.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The computer's clock: 2027-01-05 09:47:25.700 when the test begins, and
// moving with the monotonic clock from then on; the monotonic moment of
// 09:47:25.700.
qint64 startWallClock()
{
    const qint64 monoAtStart = Clock::monotonicMs();
    const QDateTime wallAtStart(QDate(2027, 1, 5), QTime(9, 47, 25, 700));
    Clock::setNowFunction([=] { return wallAtStart.addMSecs(Clock::monotonicMs() - monoAtStart); });
    return monoAtStart;
}

// Measurements that answer, from the event loop, with the offsets given in
// turn (the last one again once they run out); counts them.
struct FakeSite
{
    QList<std::optional<ClockOffset>> offsets;
    int measured = 0;

    ScheduledStart::Measure measure()
    {
        return [this](std::function<void(std::optional<ClockOffset>)> done) {
            const std::optional<ClockOffset> offset = offsets.value(qMin(measured, int(offsets.size()) - 1));
            ++measured;
            QTimer::singleShot(0, [done, offset] { done(offset); });
        };
    }
};

std::optional<ClockOffset> ahead(qint64 ms)
{
    return ClockOffset{ms, 60, 5};
}

} // namespace

class TestScheduledStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        m_wallStartMs = startWallClock();
    }
    void cleanup() { Clock::setNowFunction({}); }
    void startsOnTheSitesClock_data();
    void startsOnTheSitesClock();
    void disarmedNeverStarts();
    void parseTime_data();
    void parseTime();

private:
    qint64 m_wallStartMs = 0;
};

void TestScheduledStart::startsOnTheSitesClock_data()
{
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QList<std::optional<ClockOffset>>>("offsets"); // the first and the second measurement
    QTest::addColumn<QString>("firstLine");
    // From arming, on the computer's clock: the moment less the lead of 300,
    // plus the measurement's uncertainty (60 here): late rather than early.
    QTest::addColumn<qint64>("dueAfterMs");

    // 09:47:25.7 here is 09:47:27.0 there: 12:33 to go, less the lead.
    QTest::newRow("site 1.3 s ahead") << QTime(10, 0) << QList<std::optional<ClockOffset>>{ahead(1300), ahead(1300)}
                                      << QStringLiteral("定时 10:00:00 · 还有 00:12:33 · 网站时间比本机快 1.3 秒")
                                      << qint64(753000 - 300 + 60);
    QTest::newRow("site 2 s behind") << QTime(10, 0) << QList<std::optional<ClockOffset>>{ahead(-2000), ahead(-2000)}
                                     << QStringLiteral("定时 10:00:00 · 还有 00:12:37 · 网站时间比本机慢 2.0 秒")
                                     << qint64(756300 - 300 + 60);
    QTest::newRow("the second measurement moves it")
        << QTime(10, 0) << QList<std::optional<ClockOffset>>{ahead(1300), ahead(1800)}
        << QStringLiteral("定时 10:00:00 · 还有 00:12:33 · 网站时间比本机快 1.3 秒") << qint64(752500 - 300 + 60);
    QTest::newRow("no time from the site: the computer's clock")
        << QTime(10, 0) << QList<std::optional<ClockOffset>>{std::nullopt, std::nullopt}
        << QStringLiteral("定时 10:00:00 · 还有 00:12:35 · 网站未提供时间,按本机时间") << qint64(754300 - 300);
    QTest::newRow("a moment passed today: tomorrow")
        << QTime(9, 0) << QList<std::optional<ClockOffset>>{ahead(0), ahead(0)}
        << QStringLiteral("定时 09:00:00 · 还有 23:12:35 · 网站时间比本机快 0.0 秒")
        << qint64((23 * 3600 + 12 * 60 + 34) * 1000LL + 300 - 300 + 60);
}

void TestScheduledStart::startsOnTheSitesClock()
{
    QFETCH(QTime, at);
    QFETCH(QList<std::optional<ClockOffset>>, offsets);
    QFETCH(QString, firstLine);
    QFETCH(qint64, dueAfterMs);

    FakeSite site{offsets};
    ScheduledStart start(site.measure());
    QSignalSpy due(&start, &ScheduledStart::due);
    QSignalSpy warned(&start, &ScheduledStart::aboutToStart);
    QStringList lines;
    connect(&start, &ScheduledStart::lineChanged, this, [&lines](const QString &line) { lines << line; });
    // The times below count from 09:47:25.700 on the computer's clock.
    const qint64 armedAt = m_wallStartMs;
    start.arm(at, 300);
    QVERIFY(start.isArmed());
    QCOMPARE(
        lines.value(0), QStringLiteral("定时 %1 · 正在校对网站时间…").arg(at.toString(QStringLiteral("HH:mm:ss"))));
    settleEvents();
    QCOMPARE(start.line(), firstLine);

    // Up to a moment before: the minute's warning, the second measurement,
    // a line a second, no start.
    QVERIFY(driveUntil([&] { return Clock::monotonicMs() - armedAt >= dueAfterMs - 5; }, 20000));
    QCOMPARE(due.size(), 0);
    QCOMPARE(warned.size(), 1);
    QCOMPARE(site.measured, 2);
    QVERIFY(lines.size() > 60);
    QVERIFY(driveUntil([&] { return !due.isEmpty(); }, 5000, 10000));
    // The moved clock also runs on with real time: a few ms of it.
    const qint64 startedAfterMs = Clock::monotonicMs() - armedAt;
    QVERIFY2(startedAfterMs >= dueAfterMs && startedAfterMs <= dueAfterMs + 50,
        qPrintable(QStringLiteral("%1 ms, not %2").arg(startedAfterMs).arg(dueAfterMs)));
    QCOMPARE(due.size(), 1);
    QVERIFY(!start.isArmed());
    QCOMPARE(start.line(), QString());
}

void TestScheduledStart::disarmedNeverStarts()
{
    FakeSite site{{ahead(0)}};
    ScheduledStart start(site.measure());
    QSignalSpy due(&start, &ScheduledStart::due);
    start.arm(QTime(9, 50), 300);
    settleEvents();
    QVERIFY(start.isArmed());
    start.disarm();
    QVERIFY(!start.isArmed());
    QVERIFY(!driveUntil([&] { return !due.isEmpty(); }, 2000, 3600 * 1000));
    QCOMPARE(due.size(), 0);
    // A measurement that answers after the disarm changes nothing either.
    start.arm(QTime(9, 50), 300);
    start.disarm();
    settleEvents();
    QCOMPARE(start.line(), QString());
}

void TestScheduledStart::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time"); // invalid: refused

    QTest::newRow("hh:mm:ss") << QStringLiteral("10:00:00") << QTime(10, 0);
    QTest::newRow("one-digit hour, blanks") << QStringLiteral(" 9:05:07 ") << QTime(9, 5, 7);
    QTest::newRow("last second") << QStringLiteral("23:59:59") << QTime(23, 59, 59);
    QTest::newRow("24 o'clock") << QStringLiteral("24:00:00") << QTime();
    QTest::newRow("minute 60") << QStringLiteral("10:60:00") << QTime();
    QTest::newRow("no seconds") << QStringLiteral("10:00") << QTime();
    QTest::newRow("words") << QStringLiteral("十点") << QTime();
    QTest::newRow("empty") << QString() << QTime();
}

void TestScheduledStart::parseTime()
{
    QFETCH(QString, text);
    QFETCH(QTime, time);
    const std::optional<QTime> parsed = ScheduledStart::parseTime(text);
    QCOMPARE(parsed.has_value(), time.isValid());
    if (parsed)
        QCOMPARE(*parsed, time);
}

VANTREL_GUILESS_TEST_MAIN(TestScheduledStart)
#include "tst_scheduledstart.moc"
