/*
 * Gives a test program that uses Qt WebEngine its main(), which sets up the surroundings, the
 * application and the warning rule before it runs the test object.
 */
#pragma once

#include "support/testmain.h"
#include "support/webengineenv.h"

#include <QApplication>
#include <QTest>

/* The environment comes before QApplication, which picks its platform plugin while it is built.
   The warning rule comes before qExec(), so initTestCase() runs under it too. */
#define VANTREL_WEBENGINE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        prepareWebEngineTestEnvironment();                                                                             \
        QApplication app(argc, argv);                                                                                  \
        failOnUnexpectedWarnings();                                                                                    \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
