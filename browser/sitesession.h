#pragma once

#include "browser/httptransfers.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The signed-in browser's session as the anonymous readers may use it. A
// site may show its product pages only to a signed-in visitor: once an
// anonymous read of a host of the sign-in site's registered domain lands on
// the sign-in page, the reads of that host carry the browser's cookies for
// it (as its cookie store holds them, kept here in memory only, never
// written or logged), and while no session exists they are not made at all.
// A sign-out forgets which hosts asked, so that reads are anonymous again.
// Used from the GUI thread.
class SiteSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SiteSession)

public:
    enum class Access {
        Anonymous, // the host shows its pages to anyone
        WithSession, // send the cookies
        NeedsSignIn, // the host wants a session and there is none: do not read
    };

    static SiteSession &instance();

    // The browser's cookie store as it changes: a cookie is one by its
    // name, domain and path.
    void setCookie(const QNetworkCookie &cookie);
    void removeCookie(const QNetworkCookie &cookie);
    void clearCookies();
    int cookieCount() const { return int(m_cookies.size()); }

    void setSignedIn(bool on);
    bool isSignedIn() const { return m_signedIn; }

    // An anonymous read of address landed on the sign-in page.
    void markNeedsSession(const QString &address);
    bool needsSession(const QString &address) const;
    Access accessFor(const QString &address) const;
    // The Cookie header for a read of url: the cookies whose own scope
    // holds it, on a host of the sign-in site only; empty when none.
    QByteArray cookieHeaderFor(const QUrl &url, const QDateTime &nowUtc) const;

    // For tests: no cookie, no host, signed out.
    void reset();

Q_SIGNALS:
    // A session began (true) or ended (false).
    void signedInChanged(bool on);

private:
    SiteSession() = default;

    QList<QNetworkCookie> m_cookies;
    QSet<QString> m_gatedHosts;
    bool m_signedIn = false;
};

// What a read of address sends as its Cookie header (empty: none), or
// nothing when it is not to be made: its host wants a session and there is
// none.
std::optional<QByteArray> readCookies(const QString &address);

// Whether cookie, as a browser stores it, is sent with a request for url at
// nowUtc: its domain (the host itself for a host-only cookie, the domain and
// every host under it for a domain cookie; an IP address only itself), its
// path, secure-only over https alone, and not expired.
bool cookieMatches(const QNetworkCookie &cookie, const QUrl &url, const QDateTime &nowUtc);

// Whether the answer to an anonymous read of requested is the sign-in page
// of the site whose sign-in address is loginUrl, by the rule the apply uses:
// the host is one of the sign-in site's, and the answer sends the reader to
// the sign-in address (a redirect) or is a page with a password field.
bool landsOnSignInPage(const QUrl &requested, const HttpTransfers::Result &result, const QString &loginUrl);
