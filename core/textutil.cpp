/*
 * Cuts text out between two markers by case-sensitive search; a missing marker or nothing between
 * them gives an empty string.
 */
#include "core/textutil.h"

QString textBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const qsizetype s = text.indexOf(startMarker, 0, Qt::CaseSensitive);
    if (s <= 0)
        return {};
    const qsizetype e = text.indexOf(endMarker, s, Qt::CaseSensitive);
    // Identical markers match at the same place, so e equals s and the result is empty.
    if (e < 0 || e <= s)
        return {};
    const qsizetype from = s + startMarker.size();
    const qsizetype len = e - s - startMarker.size();
    if (len <= 0)
        return {};
    QString part = text.mid(from, len);
    part.remove(QLatin1Char('"'));
    return part.trimmed();
}
