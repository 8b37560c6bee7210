/*
 * Cuts one listing page into product records by plain text search, without an HTML parser.
 * parseListingText walks from block marker to block marker, drops the blocks isOpenBlock turns
 * down, and cuts the fields of the others with textBetween. The caller's link set is both read and
 * extended, so a caller that passes the same set again has duplicates caught across pages too.
 */
#include "site/listingparser.h"

#include "core/textutil.h"
#include "site/sitewords.h"

#include <QDebug>

namespace {

const QString kBlockMarker = QStringLiteral("goodsShow-cont\">");

bool isOpenBlock(const QString &block, bool keepWaiting)
{
    if (keepWaiting && (block.contains(sitewords::kAwaitingMore) || block.contains(sitewords::kStillAChance)))
        return true;
    return block.contains(sitewords::kApplyNow);
}

// The remaining-copies cell reads "剩余<em>N</em>份"-like text after a one-character
// separator that the site puts first; that character goes, whatever it is.
QString cleanRemain(QString remain)
{
    // With separator "：", the text "：<em>5</em>份" becomes "：5份" here and "5份" below.
    remain.remove(QStringLiteral("<em>"));
    remain.remove(QStringLiteral("</em>"));
    if (!remain.isEmpty())
        remain.remove(0, 1);
    return remain.trimmed();
}

} // namespace

ListingParseResult parseListingText(const QString &html, bool keepWaiting, QSet<QString> &knownLinks)
{
    ListingParseResult result;
    qsizetype at = html.indexOf(kBlockMarker);
    while (at >= 0) {
        const qsizetype begin = at + kBlockMarker.size();
        // Moves on before any continue below, so a skipped block cannot stall the loop; the last
        // block runs to the end of the page.
        at = html.indexOf(kBlockMarker, begin);
        const QString block = html.mid(begin, (at < 0 ? html.size() : at) - begin);
        if (block.isEmpty() || !isOpenBlock(block, keepWaiting))
            continue;

        // Link and caption are cut from this text on; the title, prices and image come from the
        // whole block.
        const qsizetype tailAt = block.indexOf(QStringLiteral("查看此商品"));
        const QString tail = tailAt < 0 ? block : block.mid(tailAt);

        ShangPinInfo info;
        info.url = textBetween(tail, QStringLiteral("href=\""), QStringLiteral("\">")).trimmed();
        if (info.url.isEmpty())
            continue;
        if (knownLinks.contains(info.url)) {
            qDebug() << "theurl_is_chongfu,soquit" << info.url;
            result.stoppedAtDuplicate = true;
            break;
        }
        info.state = textBetween(tail, QStringLiteral("\">"), QStringLiteral("</a>")).trimmed();
        info.title = textBetween(block, QStringLiteral("title=\""), QStringLiteral("\">")).trimmed();
        qDebug() << "state" << info.state;
        qDebug() << "title" << info.title;
        // Leaves before the insert below, so an untitled product's link stays unknown and cannot
        // stop a later parse.
        if (info.title.isEmpty())
            continue;
        info.order_price = textBetween(block, QStringLiteral("下单价："), QStringLiteral("</span>")).trimmed();
        info.remain = cleanRemain(textBetween(block, QStringLiteral("剩余"), QStringLiteral("</span>")).trimmed());
        info.rush_price = textBetween(block, QStringLiteral("抢购价： <em>"), QStringLiteral("</em>")).trimmed();
        info.imageurl = textBetween(block, QStringLiteral("<img src=\""), QStringLiteral("\" alt=")).trimmed();

        knownLinks.insert(info.url);
        result.products.append(info);
    }
    return result;
}
