/*
 * Turns the choices and results of a collection into names, codes, checked ranges and message
 * texts. Nothing here keeps state between calls: callers pass everything in and get a value back.
 * Input out of range yields an empty string, a zero or an error text, which the caller has to test
 * for.
 */
#include "enum/collector.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace collector {

QString categoryName(int id)
{
    static const std::array<const char *, kCategoryCount> names = {
        "全部商品",
        "潮流女装",
        "精品男装",
        "鞋子箱包",
        "时尚配饰",
        "美食特产",
        "数码家电",
        "家居日用",
        "美容护肤",
        "综合商品",
    };
    if (id < 0 || id >= kCategoryCount)
        return {};
    return QString::fromUtf8(names[size_t(id)]);
}

QString sortCodeForRadio(int radioId)
{
    if (radioId < 0 || radioId > 4)
        return {};
    // Radios 1 to 4 take the odd codes: id 3 gives 3 * 2 - 1 = 5, and its second entry gives 6.
    return QString::number(radioId == 0 ? 0 : radioId * 2 - 1);
}

QString sortCodeForSecondEntry(int radioId)
{
    if (radioId < 1 || radioId > 4)
        return {};
    return QString::number(radioId * 2);
}

int pageNumber(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    return ok ? value : 0;
}

PageRange checkPageRange(const QString &firstField, const QString &lastField)
{
    PageRange range;
    range.first = pageNumber(firstField);
    range.last = pageNumber(lastField);
    if (range.first > range.last)
        range.error = QStringLiteral("<font size=5 color='red'><B>采集页数必须按照从小到达顺序</B></font>");
    else if (range.first < 1 || range.last < 1)
        range.error = QStringLiteral("<font size=5 color='red'><B>采集页数必须都大于0</B></font>");
    return range;
}

QString pageListText(QList<int> pages)
{
    std::sort(pages.begin(), pages.end());
    // unique drops only adjacent duplicates, so the sort has to come first; the run search below
    // also relies on strictly rising pages.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QStringList runs;
    qsizetype listed = 0;
    while (listed < pages.size() && runs.size() < kMaxListedRuns) {
        qsizetype last = listed;
        // For 2, 3, 4, 7 this stops at 4, giving "2-4", and the next run starts at 7.
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1)
            ++last;
        QString run = QString::number(pages[listed]);
        if (last > listed)
            run += QLatin1Char('-') + QString::number(pages[last]);
        runs << run;
        listed = last + 1;
    }
    QString text = QStringLiteral("第") + runs.join(QStringLiteral("、")) + QStringLiteral("页");
    if (listed < pages.size())
        text += QStringLiteral("等共%1页").arg(pages.size());
    return text;
}

QString collectionEndMessage(const CollectionEnd &end)
{
    // The fetched > 0 test keeps a collection that read no page from counting as all failed, since
    // 0 >= 0 holds.
    if (end.fetched > 0 && end.failedPages.size() >= end.fetched)
        return QStringLiteral("<font size=5 color='red'><B>无法访问网站,请检查网络连接或网址设置:<br>%1</B></font>")
            .arg(end.firstAddress.toHtmlEscaped());
    QString text = end.stopped ? QStringLiteral("采集已停止,已添加%1件商品。").arg(end.added)
                               : QStringLiteral("所有商品已经采集完毕!共添加%1件商品。").arg(end.added);
    if (!end.failedPages.isEmpty())
        text += QStringLiteral("<br>%1未能读取,可稍后重新采集。").arg(pageListText(end.failedPages));
    return QStringLiteral("<font size=5 color='red'><B>") + text + QStringLiteral("</B></font>");
}

} // namespace collector
