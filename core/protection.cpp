/*
 * Seals byte strings with libsodium's secretbox under a key kept in a file, and opens them again.
 * protect and unprotect fetch the key from disk at each call through loadOrCreateKey, which makes
 * one only when no file is there. A key that cannot be used comes back as an empty array, once
 * refuseKey has noted the reason for keyProblem. That reason and the path override are shared by
 * the whole process.
 */
#include "core/protection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <sodium.h>

#include <cerrno>
#include <cstring>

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

// sodium_init gives 0 at its first success, 1 when already done and -1 on failure. The static runs
// it once and keeps the result, a failure included.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString &lastKeyProblem()
{
    static QString problem;
    return problem;
}

QByteArray refuseKey(const QString &problem)
{
    // The key is read at each call, so a lasting problem is logged once, until it changes or a
    // good key clears it.
    if (problem != lastKeyProblem())
        qDebug() << "protect_key_unusable" << keyFilePath() << problem;
    lastKeyProblem() = problem;
    return {};
}

// The key in the file at path, if the file is one only this user could have
// written and can read: a key others can read protects nothing, and one
// another user planted would be known to them.
std::optional<QByteArray> readKeyFile(const QByteArray &nativePath)
{
    // Three outcomes: nullopt for no file, an empty array for a refused one, 32 bytes for a key.
    // The checks below go through the descriptor, so the file tested is the file read.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return refuseKey(QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(::strerror(errno))));
    }
    struct stat st
    {
    };
    // One byte more than a key, so that a longer file shows: it reads as 33 bytes and is refused,
    // not cut to 32.
    QByteArray key(crypto_secretbox_KEYBYTES + 1, '\0');
    ssize_t length = -1;
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("owned by another user");
    else if ((st.st_mode & 07777) != 0600)
        problem = QStringLiteral("mode %1, not 0600").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    else
        length = ::read(fd, key.data(), size_t(key.size()));
    ::close(fd);
    if (!problem.isEmpty())
        return refuseKey(problem);
    if (length != qsizetype(crypto_secretbox_KEYBYTES))
        return refuseKey(QStringLiteral("not a key of %1 bytes").arg(crypto_secretbox_KEYBYTES));
    key.truncate(length);
    lastKeyProblem().clear();
    return key;
}

// Writes a new key to a temporary file beside path and links it into place,
// so that the key file appears whole or not at all: a crash mid-write leaves
// no short key behind. The link fails when another process got there first;
// its key is then the one.
QByteArray createKeyFile(const QString &path, const QByteArray &nativePath)
{
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));

    // mkstemp writes the real name over the X's. The file sits in the key's own folder because a
    // hard link cannot cross file systems.
    QByteArray temporary = nativePath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return refuseKey(QStringLiteral("cannot be created in %1").arg(QFileInfo(path).absolutePath()));
    ::fchmod(fd, 0600); // whatever the umask
    qsizetype written = 0;
    while (written < key.size()) {
        const ssize_t n = ::write(fd, key.constData() + written, size_t(key.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // Flushed before the link, so that the final name is not given to a key still on its way to
    // the disk.
    const bool whole = written == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = whole && ::link(temporary.constData(), nativePath.constData()) == 0;
    // Saved now, as unlink may overwrite errno before the EEXIST test.
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked) {
        lastKeyProblem().clear();
        return key;
    }
    if (whole && linkError == EEXIST) {
        if (const std::optional<QByteArray> other = readKeyFile(nativePath))
            return *other;
        return {};
    }
    sodium_memzero(key.data(), size_t(key.size()));
    return refuseKey(QStringLiteral("cannot be written"));
}

// Reads the key, creating it on first use.
QByteArray loadOrCreateKey()
{
    const QString path = keyFilePath();
    const QByteArray nativePath = QFile::encodeName(path);
    if (const std::optional<QByteArray> key = readKeyFile(nativePath))
        return *key;

    // Reached only when no file exists: a refused one came back above as an empty key. Replacing
    // it would lose whatever was sealed under it.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return refuseKey(QStringLiteral("its folder cannot be created"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return createKeyFile(path, nativePath);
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

QString keyProblem()
{
    return lastKeyProblem();
}

bool looksSealed(const QByteArray &bytes)
{
    // At least 25 + 16 = 41 bytes, the size of a sealed empty text. The size is tested first
    // because at(0) needs a byte to read.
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
    // secretbox needs a new nonce for each message under one key; the same text sealed twice
    // therefore gives different bytes.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(out.data() + kHeader),
        reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<unsigned long long>(plain.size()),
        nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

std::optional<QByteArray> unprotect(const QByteArray &sealed)
{
    if (!looksSealed(sealed) || !sodiumReady())
        return std::nullopt;
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return std::nullopt;

    // Tag and ciphertext together. looksSealed assured at least 16 bytes, so the size of plain
    // cannot go negative: 51 sealed bytes leave 26 here and 10 of plain text.
    const qsizetype cipherLen = sealed.size() - kHeader;
    QByteArray plain(cipherLen - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData() + 1);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
            reinterpret_cast<const unsigned char *>(sealed.constData() + kHeader),
            static_cast<unsigned long long>(cipherLen), nonce, reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        sodium_memzero(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    return plain;
}

} // namespace protection
