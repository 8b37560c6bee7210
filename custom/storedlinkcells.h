#pragma once

#include <QList>
#include <QString>

class QTableWidget;
class QTableWidgetItem;

// A custom-tab row remembers the stored row it came from on its link cell:
// the stored row's mid and the link as stored, so that a change reaches
// exactly that stored row and a refused edit can be put back.
namespace storedlinkcells {

void remember(QTableWidgetItem &linkCell, qint64 storedId, const QString &storedLink);
qint64 storedId(const QTableWidgetItem &linkCell);
QString storedLink(const QTableWidgetItem &linkCell);
void rememberLink(QTableWidgetItem &linkCell, const QString &storedLink);

// The row whose link cell holds that mid; -1 when none.
int rowOfStoredId(const QTableWidget &table, int linkColumn, qint64 id);
// The mids of every row shown, in row order.
QList<qint64> shownIds(const QTableWidget &table, int linkColumn);

} // namespace storedlinkcells
