#include "rush/runsummary.h"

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

QString summaryLine(const PassSummary &summary)
{
    QStringList parts{QStringLiteral("第%1次").arg(summary.roundNo), QStringLiteral("已抢购 %1").arg(summary.applied),
        QStringLiteral("即将上线 %1").arg(summary.comingSoon), QStringLiteral("活动结束 %1").arg(summary.ended),
        QStringLiteral("打开失败 %1").arg(summary.notLoaded), QStringLiteral("未登录 %1").arg(summary.signedOut),
        QStringLiteral("上一轮 %1 秒").arg(QString::number(double(qMax<qint64>(0, summary.passMs)) / 1000.0, 'f', 1))};
    if (summary.siteDown)
        parts << siteDownText();
    if (summary.recordFailed)
        parts << recordFailedText();
    if (summary.throttled)
        parts << throttledText();
    return parts.join(QStringLiteral(" · "));
}
