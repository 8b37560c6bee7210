#pragma once

// Every test program fails on a Qt warning it did not expect. A warning that
// our own code prints on purpose is expected by its test with
// QTest::ignoreMessage (which wins over the rule here); the few that Qt or
// the browser engine print on their own, and that say nothing about our code,
// are listed below once.

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

// Patterns, matched from the start of the message, each with its reason.
inline QStringList knownHarmlessWarnings()
{
    return {
        // The offscreen platform has no window system: it cannot pass size
        // hints on or mask a window, and says so for every frameless window.
        QStringLiteral("This plugin does not support"),
        // The browser engine runs with the GPU switched off (--disable-gpu)
        // and draws in software; it says so once when it starts.
        QStringLiteral("No suitable graphics backend found"),
    };
}

// QtTest forgets the list after each test function, so every test's init()
// calls this; the mains below call it once for initTestCase.
inline void failOnUnexpectedWarnings()
{
    static const QRegularExpression unexpected = [] {
        QStringList known = knownHarmlessWarnings();
        return QRegularExpression(QStringLiteral("^(?!(?:%1))").arg(known.join(QLatin1Char('|'))));
    }();
    QTest::failOnWarning(unexpected);
}

// QTEST_MAIN and QTEST_GUILESS_MAIN that also watch initTestCase.
#define VANTREL_TEST_MAIN(TestObject) QTEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP() failOnUnexpectedWarnings();)
#define VANTREL_GUILESS_TEST_MAIN(TestObject)                                                                          \
    QTEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication) failOnUnexpectedWarnings();)
