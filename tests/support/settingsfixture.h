#pragma once

// A program folder of its own for one test: a settings file with the given
// content, a key file for the protection layer, the values loaded into memory
// as at start-up, and prompts recorded instead of shown.

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/protection.h"
#include "core/settingsstore.h"
#include "support/freshsettingsfile.h"
#include "support/logcapture.h"
#include "support/scopedanswers.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

class SettingsFixture
{
public:
    explicit SettingsFixture(const QByteArray &ini)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        writeRaw(ini);
        appfolders::setProgramFolderOverride(m_dir->path());
        protection::setKeyFilePath(m_dir->filePath(QStringLiteral("key/protect.key")));
        if (!CommonSk::instance())
            m_sk = std::make_unique<CommonSk>();
        restart();
    }

    ~SettingsFixture()
    {
        appfolders::setProgramFolderOverride({});
        protection::setKeyFilePath({});
    }

    QString folder() const { return m_dir->path(); }
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("tarnex.xdv")); }

    // What a new start of the program would load.
    void restart() { appSettings() = loadSettingsFile(settingsPath()); }

    void writeRaw(const QByteArray &ini)
    {
        QFile file(settingsPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(ini);
            file.close();
            markSettingsFileRewritten(settingsPath());
        }
    }

    QByteArray fileBytes() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The stored form of a key, as it stands in the file.
    QVariant stored(const QString &key) const
    {
        QSettings file(settingsPath(), QSettings::IniFormat);
        return file.value(key);
    }

    QStringList takePrompts() { return m_answers.takePrompts(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CommonSk> m_sk;
    ScopedAnswers m_answers;
};
