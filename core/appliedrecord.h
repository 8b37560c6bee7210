#pragma once

#include <QDateTime>
#include <QString>

// The record of products applied for, kept beside the link database as
// "applied.csv" so that what a night brought outlives the program: a line for
// a product's first click in a run and one for the site's first confirmation
// (one line when the click was confirmed at once), UTF-8, with a header row.
// A file begun before the column "点击后按钮文字" keeps its columns: its new
// lines have as many fields as its header.
namespace appliedrecord {

struct Entry
{
    QDateTime time;
    QString tab;
    QString productName;
    QString link;
    QString caption; // the button's before the click, or as the page showed it
    QString captionAfter; // after the click; empty without one
};

// The file in the data folder (the folder of the link database).
QString defaultPath();

// One field as spreadsheets read it: always quoted, quotes doubled, so that
// commas, quotes and line breaks stay inside the field. A field that starts
// with =, +, - or @ gets a leading apostrophe, so that no spreadsheet reads
// text from a web page as a formula.
QString csvField(const QString &text);
// The line for entry with fields fields (6, or 5 for a file of the first
// form), ending in CRLF.
QString csvLine(const Entry &entry, int fields = 6);

// Appends entry to the file at path, creating the file (with a byte-order
// mark, so that spreadsheets read it as UTF-8, and the header row) and its
// folder when missing. False when it cannot be written; nothing half-written
// is left behind by this call beyond what the system wrote before failing.
bool append(const QString &path, const Entry &entry);

} // namespace appliedrecord
