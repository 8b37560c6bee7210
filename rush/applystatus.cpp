/*
 * Builds the status cells a rush-apply run shows from what a visit yielded, such as the button
 * caption, an HTTP status or the pass number, and later reads some of those texts back. Nothing is
 * kept between calls: the text in a cell is the only record, so namelessRowSitsOut and
 * isUnderWayStatus recognise a status by its wording. Wording changed in a builder has to change
 * in those two as well. applyStatusFor compares captions exactly and expects them to have gone
 * through effectiveButtonText first.
 */
#include "rush/applystatus.h"

#include "site/sitewords.h"

using namespace sitewords;

namespace {

StatusCell red(const QString &text)
{
    return {text, kStatusRed, true};
}

} // namespace

QString effectiveButtonText(const QString &buttonText)
{
    return buttonText.trimmed().isEmpty() ? kStillAChance : buttonText;
}

StatusCell waitingStatus()
{
    return {QStringLiteral("待申请"), kStatusBlue, false};
}

StatusCell listedState(const QString &state)
{
    return {state, kStatusBlue, false};
}

StatusCell refusedLinkStatus()
{
    return red(QStringLiteral("链接无效"));
}

StatusCell linkErrorStatus(int httpStatus)
{
    return red(QStringLiteral("链接无效(HTTP %1)").arg(httpStatus));
}

StatusCell readAgainStatus()
{
    return {QStringLiteral("待读取"), kStatusBlue, false};
}

StatusCell needsSignInStatus()
{
    return {QStringLiteral("需登录后读取"), kStatusBlue, false};
}

bool namelessRowSitsOut(const QString &applyStatus)
{
    // The refused-link text is also the start of what linkErrorStatus writes, so one prefix test
    // catches both "链接无效" and "链接无效(HTTP 404)".
    return applyStatus == waitingStatus().text || applyStatus.startsWith(refusedLinkStatus().text);
}

StatusCell notLoadedStatus(int roundNo, const QString &reason)
{
    StatusCell cell = red(QStringLiteral("打开失败(第%1次)").arg(roundNo));
    cell.toolTip = reason;
    return cell;
}

StatusCell throttledStatus(int roundNo, const QString &reason, const QTime &nextTry)
{
    StatusCell cell = red(QStringLiteral("网站限流(第%1次)").arg(roundNo));
    const QString when = QStringLiteral("%1 再试").arg(nextTry.toString(QStringLiteral("hh:mm:ss")));
    // With a reason the tooltip reads "HTTP 503 · 09:05:07 再试"; without one, just "09:05:07 再试".
    cell.toolTip = reason.isEmpty() ? when : reason + QStringLiteral(" · ") + when;
    return cell;
}

StatusCell wonStatus(int roundNo)
{
    return red(QStringLiteral("抢购成功(第%1次)").arg(roundNo));
}

StatusCell pausedStatus(int roundNo)
{
    // This text starts with none of the prefixes in isUnderWayStatus, so a paused cell no longer
    // counts as under way.
    return {QStringLiteral("已暂停(第%1次)").arg(roundNo), kStatusGrey, false};
}

bool isUnderWayStatus(const QString &text)
{
    // Each prefix stops before the pass number, so any pass matches. They repeat the openings
    // applyStatusFor writes; its "失败" is left out because that row is finished.
    static const QString kUnderWay[] = {QStringLiteral("正在抢购("), QStringLiteral("正在申请("),
        kComingSoon + QStringLiteral("(检测"), QStringLiteral("继续抢购(")};
    for (const QString &prefix : kUnderWay) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

ClickVerdict clickVerdict(const QString &captionAfter)
{
    const QString after = captionAfter.trimmed();
    if (after == kApplied)
        return ClickVerdict::Confirmed;
    // An unreadable caption is no refusal: the click did happen, only its answer is unknown.
    if (after.isEmpty() || after.startsWith(kApplying))
        return ClickVerdict::Clicked;
    return ClickVerdict::Refused;
}

QString captionsToolTip(const QString &before, const QString &after, bool clicked)
{
    const auto shown = [](const QString &caption) {
        return caption.trimmed().isEmpty() ? QStringLiteral("(无按钮)") : caption.trimmed();
    };
    QString tip = QStringLiteral("点击前: ") + shown(before);
    if (clicked)
        tip += QStringLiteral("\n点击后: ") + shown(after);
    return tip;
}

StatusCell signedOutStatus(int roundNo)
{
    return red(QStringLiteral("未登录(第%1次)").arg(roundNo));
}

QString appliedStateText()
{
    return QStringLiteral("已抢购");
}

std::optional<ApplyStatusUpdate> applyStatusFor(const QString &buttonText, int optionValue, int roundNo, RunKind kind)
{
    const QString round = QString::number(roundNo);
    if (buttonText == kApplied || buttonText.startsWith(kApplying))
        return ApplyStatusUpdate{red(QStringLiteral("正在抢购(第%1次)").arg(round)), red(appliedStateText())};
    if (buttonText == kStillAChance) {
        // With option value 1 and pass 3 both kinds get "正在申请(第3次)"; a custom row keeps its state
        // in the listed blue, an enumerated one turns red. With any other value a custom row is
        // closed as failed, while an enumerated row keeps its cells.
        if (optionValue == 1) {
            StatusCell state = kind == RunKind::Custom ? listedState(buttonText) : red(buttonText);
            return ApplyStatusUpdate{red(QStringLiteral("正在申请(第%1次)").arg(round)), state};
        }
        if (kind == RunKind::Custom)
            return ApplyStatusUpdate{red(QStringLiteral("失败")), red(kEnded)};
        return std::nullopt;
    }
    if (buttonText == kComingSoon)
        return ApplyStatusUpdate{red(kComingSoon + QStringLiteral("(检测第%1次)").arg(round)), red(buttonText)};
    // An ended product still gets an under-way status, so isUnderWayStatus matches it.
    if (buttonText == kEnded)
        return ApplyStatusUpdate{red(QStringLiteral("继续抢购(第%1次)").arg(round)), red(buttonText)};
    if (buttonText == kApplyNow)
        return ApplyStatusUpdate{red(QStringLiteral("正在抢购(第%1次)").arg(round)), red(buttonText)};
    return std::nullopt;
}

QString applyAddress(const QString &link, const QTime &time)
{
    // Two calls within the same second give the same address.
    return link + QStringLiteral("?time=") + time.toString(QStringLiteral("hh:mm:ss")) + QString::number(time.second());
}
