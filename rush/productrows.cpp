/*
 * Snapshots rows with their links through the virtual accessors, so that a later check can tell
 * whether a row still matches.
 */
#include "rush/productrows.h"

QList<ProductEntry> ProductRows::checkedEntries() const
{
    QList<ProductEntry> entries;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (isChecked(row))
            entries.append({row, link(row)});
    }
    return entries;
}

QList<ProductEntry> ProductRows::allEntries() const
{
    QList<ProductEntry> entries;
    const int rows = rowCount();
    entries.reserve(rows);
    for (int row = 0; row < rows; ++row)
        entries.append({row, link(row)});
    return entries;
}

bool ProductRows::hasCheckedRow() const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (isChecked(row))
            return true;
    }
    return false;
}

bool ProductRows::holds(const ProductEntry &entry) const
{
    // The range test comes first, so link() never sees a removed row: with 5 rows left, an entry
    // for row 5 fails here.
    return entry.row >= 0 && entry.row < rowCount() && link(entry.row) == entry.link;
}
