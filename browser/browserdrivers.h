#pragma once

#include <QList>
#include <QPointer>

class WebBrowserClick;

// The process-wide sign-in state, kept by the sign-in panel and read by the
// rush-apply runs: the drivers that carry the signed-in browser session, and
// whether a sign-in has succeeded.

// The listed drivers, in order. Entries turn null when a driver goes away, so
// a caller that waits between calls holds the copy, not raw pointers.
QList<QPointer<WebBrowserClick>> browserDrivers();
// Drops every listed driver; each is destroyed once no call runs inside it.
void clearBrowserDrivers();
void addBrowserDriver(WebBrowserClick *driver);

bool signedIn();
void setSignedIn(bool on);
