#pragma once

#include <QString>

// The site's list-page addresses.
namespace listpage {

// The part of every list-page address before the page number: the configured
// root, the category, "_", the sort code, with every "%1" then replaced by the
// category (a root address may carry the category in its path).
QString stem(const QString &rootAddress, const QString &fenleiId, const QString &paixuId);
// stem + "_" + page + "_4.html" with the "开启待追加" option on, else "_99.html".
QString pageUrl(const QString &stem, int page, bool keepWaiting);

} // namespace listpage
