/*
 * Turns the counters and flags of a pass into the text shown to the user. An ended or cut pass
 * goes through summaryLine, one still going through progressLine, and both put the same notices
 * last. stoppedText gives only the ending, which the caller joins on.
 */
#include "rush/runsummary.h"

#include "core/runhistory.h"

#include <QStringList>

QString siteDownText()
{
    return QStringLiteral("网站无法访问,稍后重试");
}

QString recordFailedText()
{
    return QStringLiteral("记录无法保存");
}

QString throttledText()
{
    return QStringLiteral("网站限流,稍后重试");
}

namespace {

// The flags are independent, so several notices can follow one another, in this order.
void appendNotices(QStringList &parts, const PassSummary &summary)
{
    if (summary.siteDown)
        parts << siteDownText();
    if (summary.recordFailed)
        parts << recordFailedText();
    if (summary.throttled)
        parts << throttledText();
    if (summary.historyFailed)
        parts << runhistory::failureText();
}

} // namespace

// other is in the sum, or products in unlisted states would go missing.
int countedProducts(const PassSummary &summary)
{
    return summary.applied + summary.comingSoon + summary.ended + summary.notLoaded + summary.signedOut + summary.other;
}

QString summaryLine(const PassSummary &summary)
{
    // 27 of 50 is cut; 50 of 50, or an empty pass with 0 of 0, is not.
    const bool cut = summary.done < summary.total;
    QStringList parts{cut ? QStringLiteral("第%1次 %2/%3").arg(summary.roundNo).arg(summary.done).arg(summary.total)
                          : QStringLiteral("第%1次").arg(summary.roundNo),
        QStringLiteral("已抢购 %1").arg(summary.applied), QStringLiteral("即将上线 %1").arg(summary.comingSoon),
        QStringLiteral("活动结束 %1").arg(summary.ended), QStringLiteral("打开失败 %1").arg(summary.notLoaded),
        QStringLiteral("未登录 %1").arg(summary.signedOut)};
    if (summary.other > 0)
        parts << QStringLiteral("其他 %1").arg(summary.other);
    if (!cut) {
        // A negative time shows as 0.0; 7380 ms shows as 7.4.
        parts << QStringLiteral("上一轮 %1 秒")
                     .arg(QString::number(double(qMax<qint64>(0, summary.passMs)) / 1000.0, 'f', 1));
    }
    appendNotices(parts, summary);
    return parts.join(QStringLiteral(" · "));
}

QString progressLine(const PassSummary &soFar)
{
    QStringList parts{
        QStringLiteral("第%1次进行中").arg(soFar.roundNo), QStringLiteral("%1/%2").arg(soFar.done).arg(soFar.total)};
    appendNotices(parts, soFar);
    return parts.join(QStringLiteral(" · "));
}

QString stoppedText(const QString &reason, const QTime &time)
{
    // Without an AM/PM mark, hh is the 24-hour clock with a leading zero.
    const QString when = time.toString(QStringLiteral("hh:mm"));
    if (reason.isEmpty())
        return QStringLiteral("已暂停 ") + when;
    return QStringLiteral("已停止:") + reason + QLatin1Char(' ') + when;
}
