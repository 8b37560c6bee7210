#pragma once

#include <QUrl>

#include <functional>

// Hands web addresses to the desktop's default browser. Every link the program
// opens goes through here, so tests can catch them instead of starting a browser.
namespace linkopener {

// Opens url when its scheme is http or https; anything else (file:, javascript:,
// a relative anchor from a local page) is refused. Returns whether it was handed on.
bool openWebLink(const QUrl &url);

// Test seam: receives the accepted links instead of the desktop. Empty: the desktop.
using Handler = std::function<void(const QUrl &url)>;
void setHandler(Handler handler);

} // namespace linkopener
