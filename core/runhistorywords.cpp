/*
 * Turns event kinds, lengths of time and run totals into the text the user reads, and kinds into
 * the keys kept in the file and back. One constant table feeds the names, the keys and the list of
 * kinds, so a new kind needs its row there. Nothing here holds changing state, so the functions
 * can be called in any order.
 */
#include "core/runhistory.h"

namespace runhistory {
namespace {

struct KindWords
{
    Kind kind;
    const char *name; // what the user reads
    const char *key; // what the file holds: never changes once shipped
};

// One row per kind, in the enum's order.
constexpr KindWords kKinds[] = {
    {Kind::RunStarted, "运行开始", "run_started"},
    {Kind::RunStopped, "运行停止", "run_stopped"},
    {Kind::Won, "抢购成功", "won"},
    {Kind::Clicked, "点击", "clicked"},
    {Kind::NotLoaded, "打开失败", "not_loaded"},
    {Kind::SessionEnded, "登录失效", "session_ended"},
    {Kind::SignedInAgain, "重新登录", "signed_in_again"},
    {Kind::SignInFailed, "自动登录失败", "sign_in_failed"},
    {Kind::SiteUnreachable, "网站无法访问", "site_unreachable"},
    {Kind::ReadsHeld, "网站限流", "reads_held"},
    {Kind::RecordFailed, "记录无法保存", "record_failed"},
};

// Searches by value, so the position of a row does not matter here. A kind without a row falls
// back to the first one, and would be shown and stored as RunStarted.
const KindWords &wordsOf(Kind kind)
{
    for (const KindWords &words : kKinds) {
        if (words.kind == kind)
            return words;
    }
    return kKinds[0];
}

} // namespace

QList<Kind> allKinds()
{
    QList<Kind> kinds;
    for (const KindWords &words : kKinds)
        kinds << words.kind;
    return kinds;
}

QString kindName(Kind kind)
{
    return QString::fromUtf8(wordsOf(kind).name);
}

bool isSpan(Kind kind)
{
    return kind == Kind::SiteUnreachable || kind == Kind::ReadsHeld;
}

bool passes(const Filter &filter, const Event &event)
{
    if (!filter.tab.isEmpty() && !event.tab.isEmpty() && event.tab != filter.tab)
        return false;
    return !filter.kind || *filter.kind == event.kind;
}

QString durationText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
    // From an hour up the seconds are dropped: 11530000 ms is 11530 s, giving 3 hours and 730 / 60
    // = 12 minutes.
    return QStringLiteral("%1小时%2分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString totalsLine(const Totals &totals)
{
    return QStringLiteral("本次运行 %1 · 抢购成功 %2 · 点击 %3 · 重新登录 %4 · 网站无法访问 %5")
        .arg(durationText(totals.runMs))
        .arg(totals.won)
        .arg(totals.clicks)
        .arg(totals.signedInAgain)
        .arg(durationText(totals.unreachableMs));
}

QString failureText()
{
    return QStringLiteral("运行记录无法保存");
}

QString storedKey(Kind kind)
{
    return QString::fromLatin1(wordsOf(kind).key);
}

std::optional<Kind> kindFromStoredKey(const QString &key)
{
    // The match is exact, including case; an unknown key gives nothing, not the first row as in
    // wordsOf().
    for (const KindWords &words : kKinds) {
        if (key == QLatin1String(words.key))
            return words.kind;
    }
    return std::nullopt;
}

} // namespace runhistory
