#pragma once

#include <QString>

// The trial site's own words, as its pages write them: the captions of a
// product's apply button and of a listing block. The parsers look for them
// in pages and the status rules compare against them, so each is spelt once.
namespace sitewords {

inline const QString kApplyNow = QStringLiteral("我要抢购");
inline const QString kComingSoon = QStringLiteral("即将上线");
inline const QString kEnded = QStringLiteral("活动结束");
// Not decided yet; the run also reads a page without an active button so.
inline const QString kStillAChance = QStringLiteral("还有机会");
// A listing block's word for a product waiting for more copies.
inline const QString kAwaitingMore = QStringLiteral("待追加");
// What the button says once the visitor applied, and its prefix while the
// apply is being handled.
inline const QString kApplied = QStringLiteral("抢购成功");
inline const QString kApplying = QStringLiteral("抢购中");

} // namespace sitewords
