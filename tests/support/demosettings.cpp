/*
 * Produces a settings file for a test by editing the shipped one as plain text, which keeps its
 * comments and line order. writeDemoSettings() reads the shipped file, lets setIniValues() change
 * the keys and saves the result in the test's folder. The site must already be started, because
 * its addresses contain the port it is listening on.
 */
#include "demosettings.h"

#include "demosite.h"
#include "freshsettingsfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString shippedSettingsPath()
{
    return QStringLiteral(VANTREL_RESOURCES_DIR "/tarnex.xdv");
}

QString setIniValues(const QString &ini, const QList<QPair<QString, QString>> &values)
{
    QStringList lines = ini.split(QLatin1Char('\n'));
    // Text ending in a newline splits into one extra empty line. Dropping it avoids a growing gap
    // at the end, since the return adds a newline again.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const auto &[groupKey, value] : values) {
        const qsizetype slash = groupKey.indexOf(QLatin1Char('/'));
        const QString group = groupKey.left(slash);
        const QString key = groupKey.mid(slash + 1);
        const QString header = QLatin1Char('[') + group + QLatin1Char(']');
        const QString line = key + QLatin1Char('=') + value;

        qsizetype groupAt = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed() == header) {
                groupAt = i;
                break;
            }
        }
        if (groupAt < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << header << line;
            continue;
        }
        qsizetype end = groupAt + 1;
        bool replaced = false;
        for (; end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')); ++end) {
            const QString trimmed = lines[end].trimmed();
            // The second test is needed because section() returns the whole line when it has no
            // equals sign, so a bare word equal to the key would match.
            if (trimmed.section(QLatin1Char('='), 0, 0).trimmed() == key && trimmed.contains(QLatin1Char('='))) {
                lines[end] = line;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // After the group's last non-empty line, before any blank separator.
            qsizetype at = end;
            // With lines header, k=1, blank, next header, end is 3 and at becomes 2, so the new
            // key joins its own group.
            while (at > groupAt + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, line);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString writeDemoSettings(const QString &folder, const DemoSite &site, const QList<QPair<QString, QString>> &extra)
{
    QFile shipped(shippedSettingsPath());
    if (!shipped.open(QIODevice::ReadOnly))
        return QString();
    QList<QPair<QString, QString>> values{
        {QStringLiteral("weburl/loginurl"), site.loginUrl().toString()},
        {QStringLiteral("weburl/allgoodsurl"), site.baseUrl().toString()},
        {QStringLiteral("weburl/domainlabel"), site.baseUrl().host()},
    };
    // Pairs are applied in order, so an extra value for one of the keys above wins.
    values << extra;
    const QString text = setIniValues(QString::fromUtf8(shipped.readAll()), values);

    const QString path = QDir(folder).filePath(QStringLiteral("tarnex.xdv"));
    QSaveFile out(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        return QString();
    if (!markSettingsFileRewritten(path))
        return QString();
    return path;
}
