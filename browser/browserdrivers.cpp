/*
 * Holds the process-wide list of browser drivers and a separate signed-in flag; clearing the list
 * leaves the flag as it was.
 */
#include "browser/browserdrivers.h"

#include "browser/webbrowserclick.h"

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
}

bool signedIn()
{
    return g_signedIn;
}

void setSignedIn(bool on)
{
    g_signedIn = on;
}
