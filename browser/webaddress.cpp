#include "browser/webaddress.h"

#include <QHostAddress>

#include <libpsl.h>

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool isLoadableProductLink(const QString &address)
{
    // The control turns text into an address the way a browser's address bar
    // does; the check must see the address the control would load.
    return isWebAddress(QUrl::fromUserInput(address));
}

namespace {

QString registeredDomain(const QString &host)
{
    const psl_ctx_t *list = psl_builtin();
    if (!list)
        return {};
    const QByteArray ace = QUrl::toAce(host);
    const char *domain = psl_registrable_domain(list, ace.toLower().constData());
    return domain ? QString::fromLatin1(domain) : QString();
}

} // namespace

bool isSignInSiteHost(const QString &pageHost, const QString &signInHost)
{
    const QString page = pageHost.toLower();
    const QString signIn = signInHost.toLower();
    if (page.isEmpty() || signIn.isEmpty())
        return false;
    QHostAddress pageAddress;
    QHostAddress signInAddress;
    const bool pageIsAddress = pageAddress.setAddress(page);
    const bool signInIsAddress = signInAddress.setAddress(signIn);
    if (pageIsAddress || signInIsAddress)
        return pageIsAddress && signInIsAddress && pageAddress.isEqual(signInAddress);
    if (page == signIn)
        return true;
    // A host that is itself a public suffix, or a single label such as
    // localhost, has no registered domain and matches only itself.
    const QString domain = registeredDomain(signIn);
    return !domain.isEmpty() && registeredDomain(page) == domain;
}
