/*
 * Builds list-page addresses in two steps: stem joins what the pages share, pageUrl adds the page
 * number and the ending.
 */
#include "site/listpageaddress.h"

namespace listpage {

QString stem(const QString &rootAddress, const QString &fenleiId, const QString &paixuId)
{
    QString stem = rootAddress + fenleiId + QLatin1Char('_') + paixuId;
    // With root "r/%1/", category "7" and sort code "2", "r/%1/7_2" becomes "r/7/7_2".
    stem.replace(QStringLiteral("%1"), fenleiId);
    return stem;
}

QString pageUrl(const QString &stem, int page, bool keepWaiting)
{
    return stem + QLatin1Char('_') + QString::number(page)
        + (keepWaiting ? QStringLiteral("_4.html") : QStringLiteral("_99.html"));
}

} // namespace listpage
