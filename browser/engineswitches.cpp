#include "browser/engineswitches.h"

#include <QList>

namespace {

const QList<QByteArray> &fullPace()
{
    static const QList<QByteArray> switches{
        QByteArrayLiteral("--disable-background-timer-throttling"),
        QByteArrayLiteral("--disable-renderer-backgrounding"),
        QByteArrayLiteral("--disable-backgrounding-occluded-windows"),
    };
    return switches;
}

// Whether the words of flags hold the switch, with or without a value.
bool names(const QList<QByteArray> &words, const QByteArray &name)
{
    for (const QByteArray &word : words) {
        if (word == name || word.startsWith(QByteArray(name + '=')))
            return true;
    }
    return false;
}

} // namespace

QByteArray fullPaceSwitches()
{
    return fullPace().join(' ');
}

QByteArray withFullPaceSwitches(const QByteArray &existing)
{
    QByteArray flags = existing.trimmed();
    const QList<QByteArray> words = flags.simplified().split(' ');
    for (const QByteArray &name : fullPace()) {
        if (names(words, name))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += name;
    }
    return flags;
}
