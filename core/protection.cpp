#include "core/protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protection {
namespace {

constexpr char kVersion = 0x01;
constexpr int kHeader = 1 + crypto_secretbox_NONCEBYTES;

QString &keyPathOverride()
{
    static QString path;
    return path;
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads the key, creating it on first use. The file is created with O_EXCL so
// that two processes starting together end up with the same key.
QByteArray loadOrCreateKey()
{
    const QString path = keyFilePath();
    const QByteArray nativePath = QFile::encodeName(path);

    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = existing.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() == int(crypto_secretbox_KEYBYTES))
            return key;
        return {};
    }

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return {};
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));

    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process may have just created it.
        QFile raced(path);
        if (raced.open(QIODevice::ReadOnly)) {
            const QByteArray other = raced.read(crypto_secretbox_KEYBYTES + 1);
            if (other.size() == int(crypto_secretbox_KEYBYTES))
                return other;
        }
        return {};
    }
    qsizetype written = 0;
    while (written < key.size()) {
        const ssize_t n = ::write(fd, key.constData() + written, size_t(key.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::fsync(fd);
    ::close(fd);
    if (written != key.size()) {
        ::unlink(nativePath.constData());
        return {};
    }
    return key;
}

} // namespace

QString keyFilePath()
{
    if (!keyPathOverride().isEmpty())
        return keyPathOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vantrel/protect.key");
}

void setKeyFilePath(const QString &path)
{
    keyPathOverride() = path;
}

bool looksSealed(const QByteArray &bytes)
{
    return bytes.size() >= kHeader + int(crypto_secretbox_MACBYTES) && bytes.at(0) == kVersion;
}

QByteArray protect(const QByteArray &plain)
{
    if (!sodiumReady())
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return {};

    QByteArray out(kHeader + int(crypto_secretbox_MACBYTES) + plain.size(), '\0');
    out[0] = kVersion;
    auto *nonce = reinterpret_cast<unsigned char *>(out.data() + 1);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(out.data() + kHeader),
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

std::optional<QByteArray> unprotect(const QByteArray &sealed)
{
    if (!looksSealed(sealed) || !sodiumReady())
        return std::nullopt;
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return std::nullopt;

    const qsizetype cipherLen = sealed.size() - kHeader;
    QByteArray plain(cipherLen - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData() + 1);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   reinterpret_cast<const unsigned char *>(sealed.constData() + kHeader),
                                   static_cast<unsigned long long>(cipherLen), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        sodium_memzero(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    return plain;
}

} // namespace protection
