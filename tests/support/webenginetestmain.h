#pragma once

#include "support/webengineenv.h"

#include <QApplication>
#include <QtTest>

#define VANTREL_WEBENGINE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        prepareWebEngineTestEnvironment();                                                                             \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
