#pragma once

#include "rush/applystatus.h"

#include <QList>
#include <QObject>
#include <QString>

// One product as a rush-apply run sees it: its row and the link it had when
// the entry was made. Rows come and go while a run goes on, so an entry is
// used only while holds() says the row still has that link.
struct ProductEntry
{
    int row = 0;
    QString link;
};

// The rows a rush-apply run works over, as the run reads and writes them:
// no widget, so that the run is the same over a tab's table and over a
// test's rows.
class ProductRows : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ProductRows)

public:
    using QObject::QObject;

    virtual int rowCount() const = 0;
    virtual bool isChecked(int row) const = 0;
    virtual QString name(int row) const = 0;
    virtual QString link(int row) const = 0;
    virtual QString state(int row) const = 0;
    // The apply status cell's text.
    virtual QString applyStatus(int row) const = 0;
    // Writes a run's result into the row's status and state cells.
    virtual void writeStatus(int row, const ApplyStatusUpdate &update) = 0;
    virtual void setApplyStatus(int row, const StatusCell &cell) = 0;

    // Top to bottom: the checked rows, or every row.
    QList<ProductEntry> checkedEntries() const;
    QList<ProductEntry> allEntries() const;
    bool hasCheckedRow() const;
    // Whether entry's row still holds entry's product.
    bool holds(const ProductEntry &entry) const;
};
