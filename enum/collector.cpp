#include "enum/collector.h"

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
    return QString::number(radioId == 0 ? 0 : radioId * 2 - 1);
}

QString sortCodeForSecondEntry(int radioId)
{
    if (radioId < 1 || radioId > 4)
        return {};
    return QString::number(radioId * 2);
}

QString listStem(const QString &rootAddress, const QString &fenleiId, const QString &paixuId)
{
    QString stem = rootAddress + fenleiId + QLatin1Char('_') + paixuId;
    stem.replace(QStringLiteral("%1"), fenleiId);
    return stem;
}

QString listPageUrl(const QString &stem, int page, bool keepWaiting)
{
    return stem + QLatin1Char('_') + QString::number(page)
        + (keepWaiting ? QStringLiteral("_4.html") : QStringLiteral("_99.html"));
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

} // namespace collector
