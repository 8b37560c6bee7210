#pragma once

#include "site/detailparser.h"
#include "site/listingparser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

// The pieces of vantrel-inspect that need no process around them.
namespace inspect {

// A source on the command line is an address when it starts with http:// or
// https://, and a file otherwise.
bool isAddress(const QString &source);

// One product as one line of JSON (no newline), with its keys in record order.
QByteArray productJson(const ShangPinInfo &info);

// One product's detail page as one line of JSON (no newline): geturl, title,
// xiandan_price (the rush price), state, huansuan_price (the order price),
// imageurl.
QByteArray detailJson(const ShangPinDetail &detail);

// Runs the command line without the program's name: "listing" prints one line
// per open product of the sources, "detail" one line for its one source, whose
// geturl is the source as given. Output lines go to out,
// the one-line error (if any) to error. Returns the exit status: 0, or 2 for
// bad arguments, an unreadable file, or an address that gave no whole page
// with a 2xx status (error then names the address and the status or what
// failed). A file source is read whole: one that is not a regular file (a
// FIFO, a device, a directory) or holds more than pagefetcher::kMaxHtmlBytes
// fails, as a fetched page over that size would.
int run(const QStringList &arguments, QByteArray &out, QString &error);

// Writes out to stream and flushes it. False with a one-line error when any
// of it could not be written (the program then exits with 2).
bool writeOutput(std::FILE *stream, const QByteArray &out, QString &error);

} // namespace inspect
