// The decoders of the settings file's stored forms: Base64 text, the
// protected (sealed) form and integers, over values as a hand-edited or
// damaged file may hold them; and the round trip of the two text forms.
#include "fuzzcheck.h"

#include "core/protection.h"
#include "core/settingsstore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtMessages();
    // A key of the fuzzer's own, never the user's: kept for the whole run.
    static QTemporaryDir keyDir;
    if (!keyDir.isValid())
        std::abort();
    protection::setKeyFilePath(QDir(keyDir.path()).filePath(QStringLiteral("protect.key")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = fuzzText(data, size);

    decodeBase64Text(stored);
    decodeProtectedText(stored);
    decodeInteger(QVariant(stored));
    decodeInteger(QVariant(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))));

    // What is written reads back as it was, for any text.
    FUZZ_CHECK(decodeBase64Text(encodeBase64Text(stored)) == stored);
    const QString sealed = encodeProtectedText(stored);
    FUZZ_CHECK(stored.isEmpty() == sealed.isEmpty());
    FUZZ_CHECK(decodeProtectedText(sealed) == stored);
    return 0;
}
