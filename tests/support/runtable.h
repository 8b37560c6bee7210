/*
 * Puts a real QTableWidget under a ProductTable so that a run can be tested against true table
 * items. The RunKind picks the column set once, and the widget, the ProductTable and the text
 * readers all go by that same set. Rows go in through the ProductTable, while check marks and
 * readings go straight to the widget's items.
 */
#pragma once

#include "rush/applystatus.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "support/runevents.h"

#include <QObject>
#include <QStringList>
#include <QTableWidget>

// A bare product table with a tab's columns, as a rush-apply run sees it: no
// page around it. Rows start "待申请" with the state given.
class RunTable final
{
public:
    explicit RunTable(RunKind kind)
        : m_columns(kind == RunKind::Enumerated ? kEnumeratedColumns : kCustomColumns)
        , m_widget(0, m_columns.count)
        , m_table(&m_widget, m_columns)
    {
    }
    RunTable(const RunTable &) = delete;
    RunTable &operator=(const RunTable &) = delete;

    ProductTable *table() { return &m_table; }
    QTableWidget &widget() { return m_widget; }
    const ProductColumns &columns() const { return m_columns; }

    int addRow(const QString &name, const QString &link, const QString &state = QStringLiteral("我要抢购"),
        bool checked = true)
    {
        NewProductRow row;
        row.checkable = true;
        row.texts = {{m_columns.name, name}, {m_columns.link, link}};
        row.styled = {{m_columns.applyStatus, {QStringLiteral("待申请"), QColor(0, 0, 204), false}},
            {m_columns.state, {state, QColor(0, 0, 204), false}}};
        const int at = m_table.appendRows({row});
        m_widget.item(at, m_columns.name)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return at;
    }
    QString status(int row) const { return text(row, m_columns.applyStatus); }
    QString state(int row) const { return text(row, m_columns.state); }
    QString text(int row, int column) const
    {
        // A cell without an item reads as an empty string, the same as a cell with empty text.
        const QTableWidgetItem *item = m_widget.item(row, column);
        return item ? item->text() : QString();
    }

private:
    // The order of these members counts: both others are built from m_columns, and m_table works
    // on m_widget.
    ProductColumns m_columns;
    QTableWidget m_widget;
    ProductTable m_table;
};
