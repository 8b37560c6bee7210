#pragma once

#include "enum/listingparser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The pieces of vantrel-inspect that need no process around them.
namespace inspect {

// A source on the command line is an address when it starts with http:// or
// https://, and a file otherwise.
bool isAddress(const QString &source);

// One product as one line of JSON (no newline), with its keys in record order.
QByteArray productJson(const ShangPinInfo &info);

// Runs the command line without the program's name. Output lines go to out,
// the one-line error (if any) to error. Returns the exit status: 0, or 2 for
// bad arguments or an unreadable file.
int run(const QStringList &arguments, QByteArray &out, QString &error);

} // namespace inspect
