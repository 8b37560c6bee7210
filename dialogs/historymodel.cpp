/*
 * Turns a list of run-history events into table cells and keeps attached views in step as the list
 * changes. cellText supplies the text for both roles: data() flattens it to one line for the cell
 * and keeps it whole for the tooltip. setEvents replaces the rows and remembers their filter,
 * which addRecorded then applies to each new event. applyChanges finds its rows by id. Rows may be
 * added, removed or replaced only between the matching begin and end calls, because views track
 * the row count through them.
 */
#include "dialogs/historymodel.h"

#include <QHash>
#include <QTextDocument>

#include <utility>

using runhistory::Event;
using runhistory::Kind;

namespace {

// An invalid end time marks a span that is still open. Only clock times are printed, but the
// length comes from the full date and time: from 23:59:50 to 00:00:10 on the next day is 20000 ms.
QString spanText(const Event &event)
{
    const QString format = QStringLiteral("hh:mm:ss");
    if (!event.endTime.isValid())
        return event.time.toString(format) + QStringLiteral(" 起(进行中)");
    return QStringLiteral("%1 – %2 (%3)")
        .arg(event.time.toString(format), event.endTime.toString(format),
            runhistory::durationText(event.time.msecsTo(event.endTime)));
}

QString detailText(const Event &event)
{
    // Tested before the span check because a click's text is made from its count; its detail is
    // not shown.
    if (event.kind == Kind::Clicked)
        return QStringLiteral("点击 %1 次").arg(event.count);
    if (!runhistory::isSpan(event.kind))
        return event.detail;
    const QString span = spanText(event);
    return event.detail.isEmpty() ? span : span + QStringLiteral(" · ") + event.detail;
}

} // namespace

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

HistoryModel::~HistoryModel() = default;

QString HistoryModel::cellText(const Event &event, int column)
{
    switch (column) {
    case TimeColumn:
        return event.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case TabColumn:
        return event.tab;
    case KindColumn:
        return runhistory::kindName(event.kind);
    case ProductColumn:
        return event.product;
    case DetailColumn:
        return detailText(event);
    default:
        return QString();
    }
}

void HistoryModel::setEvents(QList<Event> events, const runhistory::Filter &filter)
{
    // The filter changes inside the same reset as the rows, so that addRecorded judges the next
    // event by the filter these rows were read with.
    beginResetModel();
    m_events = std::move(events);
    m_filter = filter;
    endResetModel();
}

void HistoryModel::addRecorded(const Event &event)
{
    if (!runhistory::passes(m_filter, event))
        return;
    beginInsertRows(QModelIndex(), 0, 0);
    m_events.prepend(event);
    endInsertRows();
    // The new row goes in first and the surplus comes off the end: with a limit of 3 and 3 rows,
    // the insert makes 4 and row 3 is removed. A limit of 0 or less means no cap.
    if (m_filter.limit > 0 && m_events.size() > m_filter.limit) {
        const int from = m_filter.limit;
        const int to = int(m_events.size()) - 1;
        beginRemoveRows(QModelIndex(), from, to);
        m_events.resize(m_filter.limit);
        endRemoveRows();
    }
}

void HistoryModel::applyChanges(const QList<Event> &changes)
{
    // Holds pointers into the caller's list, valid for the length of this call. When an id occurs
    // twice, the later change wins.
    QHash<qint64, const Event *> byId;
    for (const Event &change : changes)
        byId.insert(change.id, &change);
    for (int row = 0; row < m_events.size() && !byId.isEmpty(); ++row) {
        // take() also removes the entry, so the loop ends once each change has found its row. It
        // yields null for a row without a change, and ids that are not among the rows are passed
        // over.
        const Event *change = byId.take(m_events[row].id);
        if (!change)
            continue;
        m_events[row].count = change->count;
        m_events[row].endTime = change->endTime;
        Q_EMIT dataChanged(index(row, TimeColumn), index(row, DetailColumn));
    }
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_events.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_events.size())
        return QVariant();
    const Event &event = m_events.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // One line per row: page texts may hold line breaks.
        return cellText(event, index.column()).simplified();
    case Qt::ToolTipRole: {
        QString text = cellText(event, index.column());
        // The link goes on a line of its own below the product, or stands alone when the product
        // text is empty.
        if (index.column() == ProductColumn && !event.link.isEmpty())
            text = text.isEmpty() ? event.link : text + QLatin1Char('\n') + event.link;
        // Qt would read a tooltip that looks like markup as markup: page texts
        // are shown as the plain text they are.
        return text.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    }
    default:
        return QVariant();
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TimeColumn:
        return QStringLiteral("时间");
    case TabColumn:
        return QStringLiteral("标签页");
    case KindColumn:
        return QStringLiteral("类型");
    case ProductColumn:
        return QStringLiteral("商品");
    case DetailColumn:
        return QStringLiteral("详情");
    default:
        return QVariant();
    }
}
