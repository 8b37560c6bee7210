#pragma once

#include "rush/applystatus.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"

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
        const QTableWidgetItem *item = m_widget.item(row, column);
        return item ? item->text() : QString();
    }

private:
    ProductColumns m_columns;
    QTableWidget m_widget;
    ProductTable m_table;
};

// What a run told through its signals, in order: "started", "pass N", each
// product's link, "applied <name>", "stopped".
class RunEvents final
{
public:
    explicit RunEvents(RushApplyRun &run)
    {
        QObject::connect(&run, &RushApplyRun::started, &run, [this] { m_events << QStringLiteral("started"); });
        QObject::connect(&run, &RushApplyRun::stopped, &run, [this] { m_events << QStringLiteral("stopped"); });
        QObject::connect(&run, &RushApplyRun::passStarted, &run,
            [this](int roundNo) { m_events << QStringLiteral("pass %1").arg(roundNo); });
        QObject::connect(&run, &RushApplyRun::productStarted, &run, [this](const QString &link) { m_events << link; });
        QObject::connect(&run, &RushApplyRun::firstApplied, &run,
            [this](const QString &name) { m_events << QStringLiteral("applied ") + name; });
    }

    const QStringList &events() const { return m_events; }
    // Only the entries that start with prefix, such as "applied".
    QStringList only(const QString &prefix) const
    {
        QStringList picked;
        for (const QString &event : m_events) {
            if (event.startsWith(prefix))
                picked << event;
        }
        return picked;
    }

private:
    QStringList m_events;
};
