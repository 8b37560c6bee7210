#pragma once

#include <QList>
#include <QSet>
#include <QString>

// One product of a listing page. Every field is text exactly as cut from the
// page: prices and counts are never turned into numbers.
struct ShangPinInfo
{
    QString title;
    QString url;
    QString imageurl;
    QString order_price;
    QString remain;
    QString rush_price;
    QString state;
};

struct ListingParseResult
{
    QList<ShangPinInfo> products; // in page order
    // The page held a product whose link was already known; parsing stopped there.
    bool stoppedAtDuplicate = false;
};

// Cuts the open products out of one listing page. keepWaiting is the
// "开启待追加" option (its box checked and main/enum_jianlou 1): with it,
// "待追加" and "还有机会" blocks count as open besides "我要抢购" ones.
// knownLinks holds the links already in the table; each accepted product's link
// is added to it, so a repeat later on the same page stops the parse too.
ListingParseResult parseListingText(const QString &html, bool keepWaiting, QSet<QString> &knownLinks);
