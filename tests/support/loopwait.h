#pragma once

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>

// QTRY_* and QTest::qWaitFor run the events in batches with 10 ms sleeps
// between them, which holds up the browser engine's messages to its pages:
// a page load of 40 ms takes over a second. These wait in an event loop of
// their own instead, looking at the condition every 5 ms.
inline bool waitInLoop(const std::function<bool()> &done, int ms = 5000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

#define LOOP_TRY_VERIFY_WITH_TIMEOUT(expr, ms)                                                                         \
    do {                                                                                                               \
        waitInLoop([&] { return bool(expr); }, ms);                                                                    \
        QVERIFY(expr);                                                                                                 \
    } while (false)
#define LOOP_TRY_VERIFY(expr) LOOP_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define LOOP_TRY_VERIFY2(expr, message)                                                                                \
    do {                                                                                                               \
        waitInLoop([&] { return bool(expr); }, 5000);                                                                  \
        QVERIFY2(expr, message);                                                                                       \
    } while (false)
#define LOOP_TRY_COMPARE_WITH_TIMEOUT(actual, expected, ms)                                                            \
    do {                                                                                                               \
        waitInLoop([&] { return (actual) == (expected); }, ms);                                                        \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)
#define LOOP_TRY_COMPARE(actual, expected) LOOP_TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
