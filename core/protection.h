#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Per-user protection of stored passwords: libsodium secretbox with a random
// key kept in the user's configuration folder (file 0600, folder 0700).
// Sealed form: version byte, nonce, ciphertext.
namespace protection {

// Path of the key file; tests point it at a temporary folder.
QString keyFilePath();
void setKeyFilePath(const QString &path); // empty: back to the default

// Seals data for the current user; empty result when no key can be had.
QByteArray protect(const QByteArray &plain);

// Opens a sealed value; nullopt when it does not authenticate with this user's key.
std::optional<QByteArray> unprotect(const QByteArray &sealed);

// Whether bytes have the shape of a sealed value (version byte and minimum length).
bool looksSealed(const QByteArray &bytes);

// Why the key file cannot be used (not a regular file, another owner, open to
// others than the user, the wrong size, unreadable), as found by the last
// protect or unprotect; empty when the key was usable. Such a key is never
// used, and the finding is written to the debug log.
QString keyProblem();

} // namespace protection
