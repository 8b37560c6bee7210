#include "rush/applystatus.h"

namespace {

const QColor kRed(255, 0, 0, 255);
const QColor kBlue(0, 0, 204, 255);

StatusCell red(const QString &text)
{
    return {text, kRed, true};
}

} // namespace

QString effectiveButtonText(const QString &buttonText)
{
    return buttonText.trimmed().isEmpty() ? QStringLiteral("还有机会") : buttonText;
}

StatusCell refusedLinkStatus()
{
    return red(QStringLiteral("链接无效"));
}

StatusCell notLoadedStatus(int roundNo)
{
    return red(QStringLiteral("打开失败(第%1次)").arg(roundNo));
}

QString appliedStateText()
{
    return QStringLiteral("已抢购");
}

std::optional<ApplyStatusUpdate> applyStatusFor(const QString &buttonText, int optionValue, int roundNo, RunKind kind)
{
    const QString round = QString::number(roundNo);
    if (buttonText == QStringLiteral("抢购成功") || buttonText.startsWith(QStringLiteral("抢购中")))
        return ApplyStatusUpdate{red(QStringLiteral("正在抢购(第%1次)").arg(round)), red(appliedStateText())};
    if (buttonText == QStringLiteral("还有机会")) {
        if (optionValue == 1) {
            StatusCell state = kind == RunKind::Custom ? StatusCell{buttonText, kBlue, false} : red(buttonText);
            return ApplyStatusUpdate{red(QStringLiteral("正在申请(第%1次)").arg(round)), state};
        }
        if (kind == RunKind::Custom)
            return ApplyStatusUpdate{red(QStringLiteral("失败")), red(QStringLiteral("活动结束"))};
        return std::nullopt;
    }
    if (buttonText == QStringLiteral("即将上线"))
        return ApplyStatusUpdate{red(QStringLiteral("即将上线(检测第%1次)").arg(round)), red(buttonText)};
    if (buttonText == QStringLiteral("活动结束"))
        return ApplyStatusUpdate{red(QStringLiteral("继续抢购(第%1次)").arg(round)), red(buttonText)};
    if (buttonText == QStringLiteral("我要抢购"))
        return ApplyStatusUpdate{red(QStringLiteral("正在抢购(第%1次)").arg(round)), red(buttonText)};
    return std::nullopt;
}

QString applyAddress(const QString &link, const QTime &time)
{
    return link + QStringLiteral("?time=") + time.toString(QStringLiteral("hh:mm:ss")) + QString::number(time.second());
}
