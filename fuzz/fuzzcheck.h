#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: the input as the text a parser sees, quiet
// parsers, and a check that stops the run on a broken promise so that the
// fuzzer keeps the input.

// Page text reaches the parsers as QString decoded from UTF-8, so the fuzzer's
// bytes do too.
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The parsers trace what they cut with qDebug; a line per input would drown
// the fuzzer's own output and slow it down tenfold.
inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
