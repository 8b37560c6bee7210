/*
 * Passes http and https addresses to the installed handler or, when none is set, to the desktop,
 * and refuses every other scheme.
 */
#include "dialogs/linkopener.h"

#include <QDebug>
#include <QDesktopServices>

namespace linkopener {
namespace {

Handler &handler()
{
    // Built on first use, so setHandler works even when called during static initialisation.
    static Handler h;
    return h;
}

} // namespace

bool openWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qDebug() << "openlink_refused" << url.toDisplayString();
        return false;
    }
    if (handler())
        handler()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace linkopener
