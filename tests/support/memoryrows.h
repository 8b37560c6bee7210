#pragma once

#include "rush/applystatus.h"
#include "rush/productrows.h"

#include <QList>
#include <QString>

// Product rows held in memory, as a rush-apply run sees a tab's table, for
// the tests of the run that need no widget. Rows start "待申请" with the
// state given; the test changes them as a user would between the run's steps.
class MemoryRows final : public ProductRows
{
public:
    struct Row
    {
        QString name;
        QString link;
        bool checked = true;
        StatusCell status;
        StatusCell state;
    };

    int addRow(const QString &name, const QString &link, const QString &state = QStringLiteral("我要抢购"),
        bool checked = true)
    {
        m_rows.append(
            {name, link, checked, {QStringLiteral("待申请"), kStatusBlue, false}, {state, kStatusBlue, false}});
        return int(m_rows.size()) - 1;
    }
    void setChecked(int row, bool checked) { m_rows[row].checked = checked; }
    void setName(int row, const QString &name) { m_rows[row].name = name; }
    void setLink(int row, const QString &link) { m_rows[row].link = link; }
    void removeRow(int row) { m_rows.removeAt(row); }
    void clearRows() { m_rows.clear(); }

    QString status(int row) const { return m_rows.value(row).status.text; }
    const StatusCell &statusCell(int row) const { return m_rows.at(row).status; }
    const StatusCell &stateCell(int row) const { return m_rows.at(row).state; }

    int rowCount() const override { return int(m_rows.size()); }
    bool isChecked(int row) const override { return m_rows.value(row).checked; }
    QString name(int row) const override { return m_rows.value(row).name; }
    QString link(int row) const override { return m_rows.value(row).link; }
    QString state(int row) const override { return m_rows.value(row).state.text; }
    QString applyStatus(int row) const override { return m_rows.value(row).status.text; }
    void writeStatus(int row, const ApplyStatusUpdate &update) override
    {
        if (row < 0 || row >= m_rows.size())
            return;
        m_rows[row].status = update.applyStatus;
        m_rows[row].state = update.productState;
    }
    void setApplyStatus(int row, const StatusCell &cell) override
    {
        if (row >= 0 && row < m_rows.size())
            m_rows[row].status = cell;
    }

private:
    QList<Row> m_rows;
};
