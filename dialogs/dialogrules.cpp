#include "dialogs/dialogrules.h"

#include <QRegularExpression>

QString versionFromTitle(const QString &title)
{
    // The product name itself may begin with a capital V, so the version starts
    // at the first V that is followed by a digit.
    static const QRegularExpression version(QStringLiteral("V\\d"));
    const int at = title.indexOf(version);
    return at < 0 ? title : title.mid(at);
}

QStringList acceptedMailSuffixes()
{
    return {QStringLiteral("@163.com"), QStringLiteral("@126.com"), QStringLiteral("@qq.com")};
}

bool isAcceptedMailAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    for (const QString &suffix : acceptedMailSuffixes()) {
        if (trimmed.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

CheckInOutcome checkInOutcome(
    const QString &address, const QString &password, const QDate &lastCheckIn, const QDate &today)
{
    if (address.trimmed().isEmpty() || password.trimmed().isEmpty())
        return CheckInOutcome::MissingMailFields;
    if (!isAcceptedMailAddress(address))
        return CheckInOutcome::UnsupportedDomain;
    // An invalid date never equals today, so the first check-in always counts.
    return lastCheckIn == today ? CheckInOutcome::AlreadyToday : CheckInOutcome::Counted;
}
