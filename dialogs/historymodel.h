#pragma once

#include "core/runhistory.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the history window: events newest first, as read under one
// filter, with the events recorded since on top. A model rather than a
// table of items, so that thousands of rows open at once.
class HistoryModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryModel)

public:
    enum Column { TimeColumn, TabColumn, KindColumn, ProductColumn, DetailColumn, ColumnCount };

    explicit HistoryModel(QObject *parent = nullptr);
    ~HistoryModel() override;

    // The whole text of a cell (its tooltip, as plain text); the cell itself
    // shows it on one line.
    // 时间: "yyyy-MM-dd hh:mm:ss". 详情: for Clicked "点击 N 次"; for a span
    // "hh:mm:ss – hh:mm:ss (2分10秒)", or "hh:mm:ss 起(进行中)" while open,
    // followed by the detail when there is one; else the detail.
    static QString cellText(const runhistory::Event &event, int column);

    // Replaces the rows: events as read under filter, newest first.
    void setEvents(QList<runhistory::Event> events, const runhistory::Filter &filter);
    // A recorded event that passes the filter goes on top; past the filter's
    // limit the oldest row falls off.
    void addRecorded(const runhistory::Event &event);
    // Takes over the count and end of the rows with those ids.
    void applyChanges(const QList<runhistory::Event> &changes);

    const runhistory::Event &eventAt(int row) const { return m_events.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<runhistory::Event> m_events;
    runhistory::Filter m_filter;
};
