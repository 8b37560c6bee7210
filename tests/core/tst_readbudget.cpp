// The read budget: which starts it allows at which moments, and that no span
// of time ever sees more than its rate allows.

#include "core/readbudget.h"

#include "support/testmain.h"

#include <QtTest>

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
};

void TestReadBudget::takes_data()
{
    // Each attempt is "<ms>" and the answers one letter each: y taken, n refused.
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<qint64>>("attempts");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<qint64>("waitAfterMs"); // msUntilNext at the last attempt's moment

    QTest::newRow("first read at once") << 8 << QList<qint64>{5000} << "y" << qint64(125);
    QTest::newRow("second in the same moment refused") << 8 << QList<qint64>{0, 0} << "yn" << qint64(125);
    QTest::newRow("one before the spacing refused") << 8 << QList<qint64>{0, 124, 125} << "yny" << qint64(125);
    QTest::newRow("refusals take nothing") << 8 << QList<qint64>{0, 50, 100, 125} << "ynny" << qint64(125);
    QTest::newRow("nothing saved up while idle")
        << 8 << QList<qint64>{0, 10000, 10000, 10124, 10125} << "yynny" << qint64(125);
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
        const bool expectFree = budget.msUntilNext(at) == 0;
        const bool taken = budget.tryTake(at);
        // The wait it announces is the one tryTake keeps to.
        QCOMPARE(taken, expectFree);
        got += taken ? QLatin1Char('y') : QLatin1Char('n');
    }
    QCOMPARE(got, answers);
    QCOMPARE(budget.msUntilNext(attempts.last()), waitAfterMs);
}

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
        while (window.front() < now - 1000)
            window.pop_front();
        QVERIFY2(int(window.size()) <= rate + 1, qPrintable(QStringLiteral("at %1 ms").arg(now)));
    }
    QVERIFY(starts <= rate * kRunMs / 1000 + 1);
    if (stepMs == 1)
        QVERIFY(starts >= rate * (kRunMs / 1000) - 1);
}

VANTREL_GUILESS_TEST_MAIN(TestReadBudget)
#include "tst_readbudget.moc"
