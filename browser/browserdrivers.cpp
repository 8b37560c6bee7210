#include "browser/browserdrivers.h"

#include "browser/sitesession.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

QList<QPointer<WebBrowserClick>> &driverList()
{
    static QList<QPointer<WebBrowserClick>> list;
    return list;
}

bool g_signedIn = false;

} // namespace

QList<QPointer<WebBrowserClick>> browserDrivers()
{
    return driverList();
}

void clearBrowserDrivers()
{
    // The list is emptied before the first retire(), so a driver added during the loop stays
    // listed and isn't retired.
    const QList<QPointer<WebBrowserClick>> dropped = std::exchange(driverList(), {});
    for (const QPointer<WebBrowserClick> &driver : dropped) {
        if (driver)
            driver->retire();
    }
}

void addBrowserDriver(WebBrowserClick *driver)
{
    driverList().append(driver);
    // The readers that need the session use this driver's: its profile's
    // cookies, as they change, and none of an earlier driver's.
    SiteSession &session = SiteSession::instance();
    session.clearCookies();
    WebControl *control = driver ? driver->control() : nullptr;
    if (!control || !control->profile())
        return;
    QWebEngineCookieStore *store = control->profile()->cookieStore();
    const QPointer<WebBrowserClick> current(driver);
    const auto isCurrent = [current] { return current && driverList().contains(current); };
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, driver, [isCurrent](const QNetworkCookie &cookie) {
        if (isCurrent())
            SiteSession::instance().setCookie(cookie);
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, driver, [isCurrent](const QNetworkCookie &cookie) {
        if (isCurrent())
            SiteSession::instance().removeCookie(cookie);
    });
    store->loadAllCookies();
}

bool signedIn()
{
    return g_signedIn;
}

void setSignedIn(bool on)
{
    g_signedIn = on;
    SiteSession::instance().setSignedIn(on);
}
