// The read budget: which starts it allows at which moments, and that no span
// of time ever sees more than its rate allows; the per-host budget that
// every anonymous reader shares and the holds a "slow down" answer gives.

#include "core/readbudget.h"

#include "support/testmain.h"

#include <QTest>

#include <deque>

class TestReadBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void takes_data();
    void takes();
    void rateChangeTakesEffectAtOnce();
    void noSpanExceedsTheRate_data();
    void noSpanExceedsTheRate();
    void retryAfter_data();
    void retryAfter();
    void holds_data();
    void holds();
    void sharesAreSeparateButTheHoldIsCommon();
    void readsGiveWayToAnApply_data();
    void readsGiveWayToAnApply();
};

void TestReadBudget::takes_data()
{
    // Each attempt is "<ms>" and the answers one letter each: y taken, n refused.
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<qint64>>("attempts");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<qint64>("waitAfterMs"); // msUntilNext at the last attempt's moment

    // The spacing is 1000 / rate, here 125 ms, counted from the last start. The first start is
    // free at any moment.
    QTest::newRow("first read at once") << 8 << QList<qint64>{5000} << "y" << qint64(125);
    QTest::newRow("second in the same moment refused") << 8 << QList<qint64>{0, 0} << "yn" << qint64(125);
    QTest::newRow("one before the spacing refused") << 8 << QList<qint64>{0, 124, 125} << "yny" << qint64(125);
    QTest::newRow("refusals take nothing") << 8 << QList<qint64>{0, 50, 100, 125} << "ynny" << qint64(125);
    // Ten idle seconds earn one start, not eighty: the second try at 10000 is refused and the next
    // is free at 10125.
    QTest::newRow("nothing saved up while idle")
        << 8 << QList<qint64>{0, 10000, 10000, 10124, 10125} << "yynny" << qint64(125);
    // The next start is reckoned from the real start at 200, not from a fixed grid: 300 is refused
    // although 250 has passed.
    QTest::newRow("late start moves the next on") << 8 << QList<qint64>{0, 200, 300, 325} << "yyny" << qint64(125);
    QTest::newRow("wait counts down") << 8 << QList<qint64>{0, 100} << "yn" << qint64(25);
    QTest::newRow("one a second") << 1 << QList<qint64>{0, 999, 1000} << "yny" << qint64(1000);
    QTest::newRow("fifty a second") << 50 << QList<qint64>{0, 19, 20, 40} << "ynyy" << qint64(20);
    // A third of a second is not a whole number of milliseconds: the wait is
    // rounded up, never down.
    QTest::newRow("three a second") << 3 << QList<qint64>{0, 333, 334, 667, 668} << "ynyny" << qint64(334);
    QTest::newRow("zero rate reads as one") << 0 << QList<qint64>{0, 500, 1000} << "yny" << qint64(1000);
    QTest::newRow("negative rate reads as one") << -5 << QList<qint64>{0, 999} << "yn" << qint64(1);
}

void TestReadBudget::takes()
{
    QFETCH(int, rate);
    QFETCH(QList<qint64>, attempts);
    QFETCH(QString, answers);
    QFETCH(qint64, waitAfterMs);

    ReadBudget budget(rate);
    QCOMPARE(budget.msUntilNext(attempts.first()), qint64(0));
    QString got;
    for (const qint64 at : attempts) {
        // Asked before tryTake(), since a successful take moves the next free moment.
        const bool expectFree = budget.msUntilNext(at) == 0;
        const bool taken = budget.tryTake(at);
        // The wait it announces is the one tryTake keeps to.
        QCOMPARE(taken, expectFree);
        got += taken ? QLatin1Char('y') : QLatin1Char('n');
    }
    QCOMPARE(got, answers);
    QCOMPARE(budget.msUntilNext(attempts.last()), waitAfterMs);
}

// A new rate applies to the wait already running, counted from the last start. After the start at
// 0 the wait falls from 1000 to 100 ms, and after the start at 100 a rate of 2 frees the next at
// 600.
void TestReadBudget::rateChangeTakesEffectAtOnce()
{
    ReadBudget budget(1);
    QVERIFY(budget.tryTake(0));
    QCOMPARE(budget.msUntilNext(0), qint64(1000));
    budget.setRate(10);
    QCOMPARE(budget.rate(), 10);
    QCOMPARE(budget.msUntilNext(0), qint64(100));
    QVERIFY(budget.tryTake(100));
    budget.setRate(2);
    QVERIFY(!budget.tryTake(599));
    QVERIFY(budget.tryTake(600));
    budget.setRate(0);
    QCOMPARE(budget.rate(), 1);
}

void TestReadBudget::noSpanExceedsTheRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("stepMs"); // how often a reader asks
    QTest::newRow("1 a second, asked every ms") << 1 << 1;
    QTest::newRow("3 a second, asked every ms") << 3 << 1;
    QTest::newRow("7 a second, asked every 3 ms") << 7 << 3;
    QTest::newRow("8 a second, asked every ms") << 8 << 1;
    QTest::newRow("50 a second, asked every ms") << 50 << 1;
    QTest::newRow("50 a second, asked every 7 ms") << 50 << 7;
}

void TestReadBudget::noSpanExceedsTheRate()
{
    QFETCH(int, rate);
    QFETCH(int, stepMs);

    // A reader that always has work asks every step for 20 s; every window of
    // one second holds at most rate + 1 starts, and the budget is not wasted:
    // asked every ms, it gives the whole rate.
    constexpr qint64 kRunMs = 20000;
    ReadBudget budget(rate);
    std::deque<qint64> window;
    int starts = 0;
    for (qint64 now = 0; now <= kRunMs; now += stepMs) {
        if (!budget.tryTake(now))
            continue;
        ++starts;
        window.push_back(now);
        // Keeps a start exactly 1000 ms old, so both ends of the window count: at one a second the
        // starts at 0 and 1000 share it, hence rate + 1. The loop cannot empty the deque, as now
        // was just added.
        while (window.front() < now - 1000)
            window.pop_front();
        QVERIFY2(int(window.size()) <= rate + 1, qPrintable(QStringLiteral("at %1 ms").arg(now)));
    }
    // The extra one is the start at 0: at 8 a second, 0 to 20000 ms in steps of 125 gives 161
    // starts.
    QVERIFY(starts <= rate * kRunMs / 1000 + 1);
    // Rounding the spacing up to whole milliseconds loses a little: three a second start every 334
    // ms and give 60 starts, where 59 are demanded. Coarser steps can miss the free moment by
    // more, so they get no lower bound.
    if (stepMs == 1)
        QVERIFY(starts >= rate * (kRunMs / 1000) - 1);
}

// Two limits work together: a wait of up to a day is accepted but cut to 600 s, and a longer one
// is dropped as if absent. So 86400 gives 600000 and 86401 gives -1.
void TestReadBudget::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("waitMs"); // -1: counts as absent

    QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
    QTest::newRow("zero seconds") << QByteArray("0") << qint64(0);
    QTest::newRow("blanks around") << QByteArray(" 30 ") << qint64(30000);
    QTest::newRow("ten minutes") << QByteArray("600") << qint64(600000);
    QTest::newRow("over ten minutes is cut to ten") << QByteArray("3600") << qint64(600000);
    QTest::newRow("a day is cut to ten minutes") << QByteArray("86400") << qint64(600000);
    QTest::newRow("over a day is absent") << QByteArray("86401") << qint64(-1);
    QTest::newRow("huge is absent") << QByteArray("99999999999999999999999") << qint64(-1);
    QTest::newRow("negative is absent") << QByteArray("-5") << qint64(-1);
    QTest::newRow("plus sign is absent") << QByteArray("+5") << qint64(-1);
    QTest::newRow("fraction is absent") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("garbage is absent") << QByteArray("soon") << qint64(-1);
    QTest::newRow("empty is absent") << QByteArray("") << qint64(-1);
    // "now" is Tue, 01 Jul 2025 12:00:00 GMT.
    QTest::newRow("date 90 s ahead") << QByteArray("Tue, 01 Jul 2025 12:01:30 GMT") << qint64(90000);
    QTest::newRow("date an hour ahead is cut to ten minutes")
        << QByteArray("Tue, 01 Jul 2025 13:00:00 GMT") << qint64(600000);
    QTest::newRow("date two days ahead is absent") << QByteArray("Thu, 03 Jul 2025 12:00:00 GMT") << qint64(-1);
    // A past moment means no wait, which is kept apart from an absent value: 0, not -1.
    QTest::newRow("date in the past is now") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << qint64(0);
    QTest::newRow("date without a zone is absent") << QByteArray("Tue, 01 Jul 2025 12:01:30") << qint64(-1);
    QTest::newRow("broken date is absent") << QByteArray("Tue, 41 Jul 2025 12:01:30 GMT") << qint64(-1);
}

void TestReadBudget::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, waitMs);
    // Fixed and in UTC, so the result depends on neither the clock nor the time zone of the
    // machine: 12:01:30 less 12:00:00 is 90000 ms.
    const QDateTime now(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC);
    const std::optional<qint64> got = parseRetryAfter(value, now);
    QCOMPARE(got.value_or(-1), waitMs);
}

void TestReadBudget::holds_data()
{
    // Each answer is "<status> <retry-after or -> @<ms>"; after each, the
    // moment the host is held until.
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QList<qint64>>("heldUntil");

    QTest::newRow("429 with Retry-After") << QByteArrayList{"429 60 @1000"} << QList<qint64>{61000};
    QTest::newRow("503 with Retry-After") << QByteArrayList{"503 2 @1000"} << QList<qint64>{3000};
    QTest::newRow("429 with a long Retry-After holds ten minutes")
        << QByteArrayList{"429 7200 @0"} << QList<qint64>{600000};
    // The steps are 5, 10, 20, 40, 80 and 160 s, then 300 instead of 320. Each answer comes at the
    // very end of the previous hold, so it counts as a new refusal.
    QTest::newRow("429 without Retry-After doubles up to five minutes") << QByteArrayList{"429 - @0", "429 - @5000",
        "429 - @15000", "503 - @35000", "429 - @75000", "429 - @155000", "429 - @315000",
        "429 - @615000"} << QList<qint64>{5000, 15000, 35000, 75000, 155000, 315000, 615000, 915000};
    // At 4999 the host is still held and nothing changes. At 5000 the hold is over, so the answer
    // counts as the second refusal and adds 10 s.
    QTest::newRow("refusals while held are one refusal") << QByteArrayList{"429 - @0", "429 - @10", "429 - @4999",
        "429 - @5000"} << QList<qint64>{5000, 5000, 5000, 15000};
    QTest::newRow("garbage Retry-After counts as absent")
        << QByteArrayList{"429 soon @0", "429 -3 @5000"} << QList<qint64>{5000, 15000};
    // After the 200 the next refusal holds for 5 s again, 15000 + 5000 = 20000, where 20 s would
    // have followed.
    QTest::newRow("2xx starts the doubling over") << QByteArrayList{"429 - @0", "429 - @5000", "200 - @15000",
        "429 - @15000"} << QList<qint64>{5000, 15000, 15000, 20000};
    QTest::newRow("2xx keeps a hold already given")
        << QByteArrayList{"429 60 @0", "200 - @10"} << QList<qint64>{60000, 60000};
    QTest::newRow("other errors hold nothing")
        << QByteArrayList{"404 60 @0", "500 60 @0", "0 - @0"} << QList<qint64>{0, 0, 0};
    QTest::newRow("a shorter Retry-After never shortens the hold")
        << QByteArrayList{"429 60 @0", "429 1 @10"} << QList<qint64>{60000, 60000};
}

void TestReadBudget::holds()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QList<qint64>, heldUntil);

    // forAddress() hands out shared objects that outlive a test, so a hold from the previous row
    // would still count without this.
    SiteReadBudget::forgetAll();
    SiteReadBudget &budget = SiteReadBudget::forAddress(QStringLiteral("http://site.test/a"));
    QList<qint64> got;
    for (const QByteArray &answer : answers) {
        const QByteArrayList parts = answer.split(' ');
        const int status = parts.at(0).toInt();
        // Only a lone "-" means no header; "-3" is passed on as a value for noteAnswer() to
        // reject.
        const QByteArray retryAfter = parts.at(1) == "-" ? QByteArray() : parts.at(1);
        const qint64 at = parts.at(2).mid(1).toLongLong();
        budget.noteAnswer(status, retryAfter, at);
        got << budget.heldUntilMs();
        // After forgetAll() this is the only host in use, so anyHeld() must agree with it. The end
        // of the hold itself no longer counts as held.
        QCOMPARE(SiteReadBudget::anyHeld(at), budget.heldUntilMs() > at);
    }
    QCOMPARE(got, heldUntil);
    SiteReadBudget::forgetAll();
}

void TestReadBudget::sharesAreSeparateButTheHoldIsCommon()
{
    SiteReadBudget::forgetAll();
    SiteReadBudget &site = SiteReadBudget::forAddress(QStringLiteral("http://Site.test/item/1.html"));
    // One host, whatever the path or the case of its name; another port is
    // another server.
    QCOMPARE(&SiteReadBudget::forAddress(QStringLiteral("http://site.test:80/pic.jpg")), &site);
    QVERIFY(&SiteReadBudget::forAddress(QStringLiteral("http://site.test:8080/")) != &site);
    // The default port of https is 443, not 80, so the same name is another server here.
    QVERIFY(&SiteReadBudget::forAddress(QStringLiteral("https://site.test/")) != &site);

    site.setWatchRate(2);
    using Share = SiteReadBudget::Share;
    QVERIFY(site.tryTake(Share::Watch, 1000));
    QVERIFY(!site.tryTake(Share::Watch, 1000));
    // The start-up share is its own: 16 a second.
    QVERIFY(site.tryTake(Share::Startup, 1000));
    // 1000 / 16 is 62.5 ms, rounded up to 63: 1062 is too early and 1063 is free.
    QVERIFY(!site.tryTake(Share::Startup, 1062));
    QVERIFY(site.tryTake(Share::Startup, 1063));
    // At 2 a second the spacing is 500 ms from the start at 1000; the start-up reads in between
    // did not move it.
    QCOMPARE(site.msUntilNext(Share::Watch, 1000), qint64(500));

    // The hold ends at 1100 + 3000 = 4100 for both shares, later than their own next moments, 1500
    // and 1126. At 2000 the wait is therefore 2100 for each.
    site.noteAnswer(429, "3", 1100);
    QCOMPARE(site.msUntilNext(Share::Watch, 2000), qint64(2100));
    QCOMPARE(site.msUntilNext(Share::Startup, 2000), qint64(2100));
    QVERIFY(!site.tryTake(Share::Watch, 4099));
    QVERIFY(!site.tryTake(Share::Startup, 4099));
    QVERIFY(SiteReadBudget::anyHeld(4099));
    QVERIFY(!SiteReadBudget::anyHeld(4100));
    QVERIFY(site.tryTake(Share::Watch, 4100));
    QVERIFY(site.tryTake(Share::Startup, 4100));
    SiteReadBudget::forgetAll();
}

void TestReadBudget::readsGiveWayToAnApply_data()
{
    // Steps, in order: "apply@T" a run begins an apply to the host; "take@T"
    // a watch read asks to begin (its answer appended to the answers:
    // y taken, n refused); "end@S@T" the read begun at S ends at T.
    QTest::addColumn<QString>("steps"); // separated by blanks
    QTest::addColumn<QString>("answers");

    QTest::newRow("no run: reads in flight are not limited")
        << QStringLiteral("take@0 take@100 take@200 take@300") << QStringLiteral("yyyy");
    QTest::newRow("while applying: two in flight, a third when one ends")
        << QStringLiteral("apply@0 take@0 take@100 take@200 end@0@250 take@260") << QStringLiteral("yyny");
    QTest::newRow("a slow site slows the reads: 4 s answers, one read each 2 s")
        << QStringLiteral("apply@0 take@0 end@0@4000 take@4000 end@4000@8000 take@8000 take@9999 take@10000")
        << QStringLiteral("yyyny");
    QTest::newRow("answers that speed up bring the pace back") << QStringLiteral(
        "apply@0 take@0 end@0@4000 take@4000 end@4000@4100 take@5100 end@5100@5200 take@5800 end@5800@5900 take@6400 "
        "end@6400@6500 take@6500 take@6510 take@6550") << QStringLiteral("yyyyyyny");
    QTest::newRow("after the run's last apply the limits lapse")
        << QStringLiteral("apply@0 take@0 take@100 take@200 take@60000 take@60100") << QStringLiteral("yynyy");
    QTest::newRow("a read that never tells its end stops counting")
        << QStringLiteral("apply@0 take@0 take@100 apply@29000 take@29000 take@30000 take@30100")
        << QStringLiteral("yynyy");
}

void TestReadBudget::readsGiveWayToAnApply()
{
    QFETCH(QString, steps);
    QFETCH(QString, answers);

    SiteReadBudget::forgetAll();
    SiteReadBudget &site = SiteReadBudget::forAddress(QStringLiteral("http://site.test/"));
    site.setWatchRate(100);
    QString got;
    const QStringList stepList = steps.split(QLatin1Char(' '));
    for (const QString &step : stepList) {
        const QStringList parts = step.split(QLatin1Char('@'));
        if (parts[0] == QLatin1String("apply")) {
            site.noteApplying(parts[1].toLongLong());
        } else if (parts[0] == QLatin1String("take")) {
            const qint64 at = parts[1].toLongLong();
            const bool taken = site.tryTake(SiteReadBudget::Share::Watch, at);
            // The wait it announces agrees with what it does.
            QCOMPARE(site.msUntilNext(SiteReadBudget::Share::Watch, at) == 0 && !taken, false);
            got += QLatin1Char(taken ? 'y' : 'n');
        } else {
            site.endRead(parts[1].toLongLong(), parts[2].toLongLong());
        }
    }
    QCOMPARE(got, answers);
    SiteReadBudget::forgetAll();
}

VANTREL_GUILESS_TEST_MAIN(TestReadBudget)
#include "tst_readbudget.moc"
