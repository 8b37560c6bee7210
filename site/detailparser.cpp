#include "site/detailparser.h"

#include "core/textutil.h"
#include "site/sitewords.h"

#include <QDebug>

namespace {

const QString kGalleryMarker = QStringLiteral("goodsDetail-gallery");
const QString kActiveButtonMarker = QStringLiteral("postbuy(this)\">");
const QString kDisabledButtonMarker = QStringLiteral("btn-buy-disable\">");
const QString kCaptionEnd = QStringLiteral("</a>");

// A caption longer than this is markup or page text that the button search ran
// into, and the product is taken as open.
constexpr qsizetype kLongestCaption = 20;

// Without any button the status is read from a fixed offset of the page. That
// text is page mark-up, which the length rule turns into "我要抢购" for every
// page longer than a few characters; pages that short give their own tail.
constexpr qsizetype kFallbackOffset = 16;

std::optional<QString> captionAfter(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + marker.size();
    const qsizetype end = text.indexOf(kCaptionEnd, at);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

} // namespace

QString pageFromGallery(const QString &page)
{
    const qsizetype gallery = page.indexOf(kGalleryMarker);
    return gallery < 0 ? page : page.mid(gallery);
}

std::optional<QString> applyButtonCaption(const QString &pageTail)
{
    if (std::optional<QString> caption = captionAfter(pageTail, kActiveButtonMarker))
        return caption;
    return captionAfter(pageTail, kDisabledButtonMarker);
}

ShangPinDetail parseDetailPage(const QString &page, const QString &cururl, const QString &imageurlIn)
{
    ShangPinDetail detail;
    detail.geturl = cururl;
    detail.title = textBetween(page, QStringLiteral("<title>"), QStringLiteral("</title>"));
    qDebug() << "titletitle" << detail.title;
    detail.huansuan_price
        = textBetween(page, QStringLiteral("下单价<em class=\"font-highlight\">"), QStringLiteral("</em>"));
    detail.xiandan_price
        = textBetween(page, QStringLiteral("Detail-HXJ-num font-highlight\">"), QStringLiteral("</span>"));

    const qsizetype gallery = page.indexOf(kGalleryMarker);
    const QString tail = pageFromGallery(page);
    detail.imageurl
        = gallery < 0 ? imageurlIn : textBetween(tail, QStringLiteral("<img src=\""), QStringLiteral("\" wid"));
    qDebug() << "sttstt" << gallery;

    if (std::optional<QString> caption = applyButtonCaption(tail))
        detail.state = *caption;
    else
        detail.state = tail.mid(kFallbackOffset);
    if (detail.state.size() > kLongestCaption) {
        qDebug() << "state___size>>>>20";
        detail.state = sitewords::kApplyNow;
    }
    return detail;
}
