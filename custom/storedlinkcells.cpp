/*
 * Keeps the stored id and link as item data on a table's link cell, so that they move with the row
 * when others are removed. The searches walk the table from the top and pass over rows without a
 * link cell. Writing this data can raise the table's change signals, so a page that listens to
 * them has to guard the call.
 */
#include "custom/storedlinkcells.h"

#include <QTableWidget>

namespace storedlinkcells {
namespace {

constexpr int kStoredIdRole = Qt::UserRole + 2;
constexpr int kStoredLinkRole = Qt::UserRole + 3;

} // namespace

void remember(QTableWidgetItem &linkCell, qint64 storedId, const QString &storedLink)
{
    linkCell.setData(kStoredIdRole, storedId);
    rememberLink(linkCell, storedLink);
}

qint64 storedId(const QTableWidgetItem &linkCell)
{
    // A cell that was given no id answers 0, as an invalid QVariant converts to 0.
    return linkCell.data(kStoredIdRole).toLongLong();
}

QString storedLink(const QTableWidgetItem &linkCell)
{
    return linkCell.data(kStoredLinkRole).toString();
}

void rememberLink(QTableWidgetItem &linkCell, const QString &storedLink)
{
    linkCell.setData(kStoredLinkRole, storedLink);
}

int rowOfStoredId(const QTableWidget &table, int linkColumn, qint64 id)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem *item = table.item(row, linkColumn);
        if (item && storedId(*item) == id)
            return row;
    }
    return -1;
}

QList<qint64> shownIds(const QTableWidget &table, int linkColumn)
{
    QList<qint64> ids;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (const QTableWidgetItem *item = table.item(row, linkColumn))
            ids << storedId(*item);
    }
    return ids;
}

} // namespace storedlinkcells
