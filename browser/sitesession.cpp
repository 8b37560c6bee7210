#include "browser/sitesession.h"

#include "browser/pagefetcher.h"
#include "browser/webaddress.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 && a.path() == b.path();
}

bool domainMatches(const QString &cookieDomain, const QString &host)
{
    QString domain = cookieDomain.toLower();
    if (domain.isEmpty())
        return false;
    if (!domain.startsWith(QLatin1Char('.')))
        return host == domain; // host-only
    domain.remove(0, 1);
    if (host == domain)
        return true;
    // An address is never under a domain.
    if (!QHostAddress(host).isNull())
        return false;
    return host.endsWith(QLatin1Char('.') + domain);
}

bool pathMatches(const QString &cookiePath, const QString &requestPath)
{
    const QString path = cookiePath.isEmpty() ? QStringLiteral("/") : cookiePath;
    const QString request = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (request == path)
        return true;
    if (!request.startsWith(path))
        return false;
    return path.endsWith(QLatin1Char('/')) || request.at(path.size()) == QLatin1Char('/');
}

// A value that could end the header or start another: never sent.
bool safeForHeader(const QByteArray &bytes)
{
    return std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

SiteSession &SiteSession::instance()
{
    static SiteSession *session = new SiteSession;
    return *session;
}

void SiteSession::setCookie(const QNetworkCookie &cookie)
{
    removeCookie(cookie);
    m_cookies.append(cookie);
}

void SiteSession::removeCookie(const QNetworkCookie &cookie)
{
    m_cookies.erase(std::remove_if(m_cookies.begin(), m_cookies.end(),
                        [&cookie](const QNetworkCookie &kept) { return sameCookie(kept, cookie); }),
        m_cookies.end());
}

void SiteSession::clearCookies()
{
    m_cookies.clear();
}

void SiteSession::setSignedIn(bool on)
{
    if (on == m_signedIn)
        return;
    m_signedIn = on;
    if (!on)
        m_gatedHosts.clear();
    Q_EMIT signedInChanged(on);
}

void SiteSession::markNeedsSession(const QString &address)
{
    if (isWebAddress(QUrl(address)))
        m_gatedHosts.insert(siteHostKey(address));
}

bool SiteSession::needsSession(const QString &address) const
{
    // Asked for every watched page often: no host marked, nothing to parse.
    return !m_gatedHosts.isEmpty() && isWebAddress(QUrl(address)) && m_gatedHosts.contains(siteHostKey(address));
}

SiteSession::Access SiteSession::accessFor(const QString &address) const
{
    if (!needsSession(address))
        return Access::Anonymous;
    return m_signedIn ? Access::WithSession : Access::NeedsSignIn;
}

QByteArray SiteSession::cookieHeaderFor(const QUrl &url, const QDateTime &nowUtc) const
{
    const QString loginHost = QUrl::fromUserInput(appSettings().loginUrl).host();
    if (!isWebAddress(url) || !isSignInSiteHost(url.host(), loginHost))
        return {};
    QList<QNetworkCookie> sent;
    for (const QNetworkCookie &cookie : m_cookies) {
        if (cookieMatches(cookie, url, nowUtc) && safeForHeader(cookie.name()) && safeForHeader(cookie.value()))
            sent.append(cookie);
    }
    // Longer paths first, as browsers send them.
    std::stable_sort(sent.begin(), sent.end(),
        [](const QNetworkCookie &a, const QNetworkCookie &b) { return a.path().size() > b.path().size(); });
    QByteArrayList pairs;
    for (const QNetworkCookie &cookie : std::as_const(sent))
        pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    return pairs.join("; ");
}

void SiteSession::reset()
{
    m_cookies.clear();
    m_gatedHosts.clear();
    m_signedIn = false;
}

std::optional<QByteArray> readCookies(const QString &address)
{
    const SiteSession &session = SiteSession::instance();
    switch (session.accessFor(address)) {
    case SiteSession::Access::Anonymous:
        return QByteArray();
    case SiteSession::Access::WithSession:
        return session.cookieHeaderFor(QUrl(address), Clock::now().toUTC());
    case SiteSession::Access::NeedsSignIn:
        break;
    }
    return std::nullopt;
}

bool cookieMatches(const QNetworkCookie &cookie, const QUrl &url, const QDateTime &nowUtc)
{
    if (!isWebAddress(url))
        return false;
    if (cookie.isSecure() && url.scheme() != QLatin1String("https"))
        return false;
    if (!cookie.isSessionCookie() && cookie.expirationDate().toUTC() <= nowUtc)
        return false;
    return domainMatches(cookie.domain(), url.host().toLower()) && pathMatches(cookie.path(), url.path());
}

bool landsOnSignInPage(const QUrl &requested, const HttpTransfers::Result &result, const QString &loginUrl)
{
    const QUrl signIn = QUrl::fromUserInput(loginUrl);
    if (loginUrl.isEmpty() || !isSignInSiteHost(requested.host(), signIn.host()))
        return false;
    if (result.status >= 300 && result.status < 400) {
        const QUrl target = requested.resolved(QUrl::fromEncoded(result.location));
        return signIn.path().length() > 1 && target.host().compare(signIn.host(), Qt::CaseInsensitive) == 0
            && target.path() == signIn.path();
    }
    if (result.status < 200 || result.status >= 300)
        return false;
    static const QRegularExpression passwordInput(
        QStringLiteral(R"(<input\b[^>]*\btype\s*=\s*["']?password\b)"), QRegularExpression::CaseInsensitiveOption);
    return pagefetcher::decodePageBody(result.body).contains(passwordInput);
}
