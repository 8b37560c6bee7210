#pragma once

#include <QDateTime>
#include <QString>

// The record of products applied for, kept beside the link database as
// "applied.csv" so that what a night brought outlives the program: one line
// per product's first apply in a run, UTF-8, with a header row.
namespace appliedrecord {

struct Entry
{
    QDateTime time;
    QString tab;
    QString productName;
    QString link;
    QString caption;
};

// The file in the data folder (the folder of the link database).
QString defaultPath();

// One field as spreadsheets read it: always quoted, quotes doubled, so that
// commas, quotes and line breaks stay inside the field.
QString csvField(const QString &text);
// The line for entry, ending in CRLF.
QString csvLine(const Entry &entry);

// Appends entry to the file at path, creating the file (with a byte-order
// mark, so that spreadsheets read it as UTF-8, and the header row) and its
// folder when missing. False when it cannot be written; nothing half-written
// is left behind by this call beyond what the system wrote before failing.
bool append(const QString &path, const Entry &entry);

} // namespace appliedrecord
