#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Decisions of the about box and the check-in dialog, kept free of widgets.

// Version shown by the about box: the title from the first "V" that starts a
// version number ("V2.8") to the end; the whole title when there is none.
QString versionFromTitle(const QString &title);

// The mail services whose addresses the check-in dialog accepts.
QStringList acceptedMailSuffixes();

// Whether the trimmed address ends, ignoring case, with an accepted suffix.
bool isAcceptedMailAddress(const QString &address);

enum class CheckInOutcome {
    MissingMailFields, // address or password empty after trimming
    UnsupportedDomain, // address at a service not in acceptedMailSuffixes()
    Counted, // first check-in of the day
    AlreadyToday, // the last check-in was today
};

// What a click on a mood button does, given the two fields as typed and the
// day of the last check-in (invalid before the first).
CheckInOutcome checkInOutcome(
    const QString &address, const QString &password, const QDate &lastCheckIn, const QDate &today);
