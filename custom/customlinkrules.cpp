/*
 * Builds the custom tab's rich-text prompts and decides which of them a link earns. An empty
 * answer from linkRefusal means acceptance, so a caller can go on to its own duplicate check.
 */
#include "custom/customlinkrules.h"

#include "browser/webaddress.h"

#include <QStringList>

namespace customlinks {

QString addFailedPrompt()
{
    return QStringLiteral("<font color=red size=4><B>添加商品链接失败，请重新添加！</B></font>");
}

QString foreignLinkPrompt()
{
    return QStringLiteral("<font color=red size=4><B>此链接非Tarnex官网链接，请重新添加！</B></font>");
}

QString duplicatePrompt()
{
    return QStringLiteral("<font color=red size=4><B>此链接已存在。</B></font>");
}

QString listIncompletePrompt()
{
    return QStringLiteral("<font color=red size=4><B>链接列表尚未完整读取,请稍后再试。</B></font>");
}

QString linkRefusal(const QString &link, const QString &domainLabel)
{
    // Tested first, so that an empty entry gets the add-failed text rather than the foreign-link
    // one.
    if (link.isEmpty())
        return addFailedPrompt();
    if (!isLoadableProductLink(link) || !link.contains(domainLabel))
        return foreignLinkPrompt();
    return {};
}

QString rowListText(const QList<int> &rows)
{
    QStringList numbers;
    // Table rows count from 0: {1, 4} becomes 第2、5行.
    for (const int row : rows)
        numbers << QString::number(row + 1);
    return QStringLiteral("第") + numbers.join(QStringLiteral("、")) + QStringLiteral("行");
}

} // namespace customlinks
