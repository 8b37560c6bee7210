#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DemoSite;

// Settings files for tests: a copy of the shipped tarnex.xdv with chosen keys
// changed, so a test runs against its own site and never the real one.

// Writes "<folder>/tarnex.xdv": the shipped defaults, with weburl/loginurl and
// weburl/allgoodsurl pointed at the site, weburl/domainlabel set to its host
// (so the custom tab accepts the site's product links), then the extra
// "group/key" values.
// Returns the file's path, or an empty text when it could not be written.
QString writeDemoSettings(
    const QString &folder, const DemoSite &site, const QList<QPair<QString, QString>> &extra = {});

// Sets "group/key" values in an ini text, keeping every other line as it is;
// missing groups and keys are appended.
QString setIniValues(const QString &ini, const QList<QPair<QString, QString>> &values);

// Path of the shipped settings file in the source tree.
QString shippedSettingsPath();
