#pragma once

#include <QDateTime>
#include <QList>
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
// folder when missing. The line is written whole or not at all: a write the
// disk cuts short is taken back. False when it could not be written.
bool append(const QString &path, const Entry &entry);

// The record of one run engine: what a full disk keeps out of the file waits
// here, in order, and goes in first once there is room again, so that a
// night's records come through a disk that filled for a while.
class Writer final
{
    Q_DISABLE_COPY_MOVE(Writer)

public:
    // Records kept at most while the file cannot be written; beyond that the
    // oldest are dropped.
    static constexpr int kMaxWaiting = 10000;

    explicit Writer(const QString &path = QString());

    // Records waiting keep their place and go to the new file.
    void setPath(const QString &path)
    {
        m_path = path;
        m_checked = false;
    }
    const QString &path() const { return m_path; }
    // Writes the records waiting, then entry; what cannot be written waits.
    // True when nothing waits afterwards. Without a path, nothing is kept.
    bool append(const Entry &entry);
    // Writes the records waiting; true when nothing waits afterwards.
    bool retry();
    int waiting() const { return int(m_waiting.size()); }

private:
    QString m_path;
    QList<Entry> m_waiting;
    // Whether the file at m_path was looked at whole for a record an older
    // crash left open.
    bool m_checked = false;
};

} // namespace appliedrecord
