#pragma once

#include <QString>

#include <optional>

// What the custom tab shows of one product, read from its detail page. Every
// value is text exactly as cut from the page: prices are never numbers. The
// names follow the page's slot: xiandan_price is the rush price and
// huansuan_price the order price.
struct ShangPinDetail
{
    QString geturl;
    QString title;
    QString xiandan_price;
    QString state;
    QString huansuan_price;
    QString imageurl;
};

// Reads a detail page that was fetched from cururl. geturl is always cururl;
// imageurl stays imageurlIn when the page has no gallery. An empty page (a
// failed fetch) gives empty texts for everything else.
ShangPinDetail parseDetailPage(const QString &page, const QString &cururl, const QString &imageurlIn = QString());

// The part of the page from the gallery marker on, where the apply button is
// looked for; the whole page when there is no gallery. Buttons above the
// gallery belong to other products (recommendations) and are not this one's.
QString pageFromGallery(const QString &page);

// The caption of the apply button in a page as pageFromGallery leaves it: the
// text after the active button's marker, else after the disabled button's, up
// to the next caption end or the end of the text; neither trimmed nor stripped
// of quotes. Nothing when neither marker occurs.
std::optional<QString> applyButtonCaption(const QString &pageTail);
