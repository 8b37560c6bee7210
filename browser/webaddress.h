#pragma once

#include <QString>
#include <QUrl>

// Checks on addresses that come from outside (cut from pages, read from the
// settings file), made where an address is used rather than where it is cut.

// An absolute http or https address with a host.
bool isWebAddress(const QUrl &url);

// Whether the browser control may load address as a product page: http and
// https only, read as the control reads it. javascript:, file:, data:,
// about: and empty links are refused, since a page loaded in the signed-in
// browser could read the session.
bool isLoadableProductLink(const QString &address);

// Whether a page on pageHost may be given the sign-in form's user name and
// password, the sign-in address being on signInHost: the same host, or both
// under the same registered domain (by the public suffix list, so that
// a.example.com.cn and b.other.com.cn are not one site). IP addresses match
// only the same address.
bool isSignInSiteHost(const QString &pageHost, const QString &signInHost);
