#include "core/settingsstore.h"

#include "core/appfolders.h"
#include "core/protection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

const std::vector<SettingDecl> &settingDecls()
{
#define VANTREL_SETTING_DECL(name, type, field, key, form, defaultValue, check)                                        \
    {Setting::name, key, StoredForm::form, QVariant::fromValue<type>(defaultValue)},
    static const std::vector<SettingDecl> decls = {VANTREL_SETTINGS(VANTREL_SETTING_DECL)};
#undef VANTREL_SETTING_DECL
    return decls;
}

const SettingDecl &declFor(Setting id)
{
    // The rows follow the order of the enum; both come from VANTREL_SETTINGS.
    return settingDecls()[static_cast<std::size_t>(id)];
}

QString builtInSupportContact()
{
    return declFor(Setting::ShowQq).defaultValue.toString();
}

QVariant AppSettings::value(Setting id) const
{
    switch (id) {
#define VANTREL_SETTING_GET(name, type, field, key, form, defaultValue, check)                                         \
    case Setting::name:                                                                                                \
        return QVariant::fromValue<type>(field);
        VANTREL_SETTINGS(VANTREL_SETTING_GET)
#undef VANTREL_SETTING_GET
    }
    return {};
}

void AppSettings::setValue(Setting id, const QVariant &v)
{
    switch (id) {
#define VANTREL_SETTING_SET(name, type, field, key, form, defaultValue, check)                                         \
    case Setting::name:                                                                                                \
        field = check(v.value<type>());                                                                                \
        break;
        VANTREL_SETTINGS(VANTREL_SETTING_SET)
#undef VANTREL_SETTING_SET
    }
}

AppSettings &appSettings()
{
    static AppSettings settings;
    return settings;
}

bool hasStoredPassword(const AppSettings &settings)
{
    return settings.autoLogin == 1 && !settings.lgUser.trimmed().isEmpty() && !settings.lgPasswd.trimmed().isEmpty();
}

QString settingsFilePath()
{
    return appfolders::programFolder() + QStringLiteral("/tarnex.xdv");
}

QString encodeBase64Text(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString decodeBase64Text(const QString &stored)
{
    // QByteArray::fromBase64 skips characters outside the alphabet.
    return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

QString encodeProtectedText(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray sealed = protection::protect(text.toUtf8());
    if (sealed.isEmpty()) {
        // Without a usable key nothing is written rather than the password in a
        // form anyone can read back.
        return {};
    }
    return QString::fromLatin1(sealed.toBase64());
}

QString decodeProtectedText(const QString &stored)
{
    const QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
    if (bytes.isEmpty())
        return {};
    if (const auto plain = protection::unprotect(bytes))
        return QString::fromUtf8(*plain);
    // A sealed value that does not open (another user's key, a damaged value)
    // must not turn into a garbage password; anything else is the older plain form.
    if (protection::looksSealed(bytes))
        return {};
    return QString::fromUtf8(bytes);
}

int decodeInteger(const QVariant &stored)
{
    // QVariant's own conversion would truncate a number beyond int to garbage.
    bool ok = false;
    const int v = stored.typeId() == QMetaType::QString ? stored.toString().trimmed().toInt(&ok) : stored.toInt(&ok);
    return ok ? v : 0;
}

namespace {

QVariant readStored(QSettings &file, const SettingDecl &decl)
{
    const QString key = QString::fromLatin1(decl.key);
    // A key that is there but empty or malformed reads as its form says, not as the default.
    if (!file.contains(key))
        return decl.defaultValue;
    const QVariant stored = file.value(key);
    switch (decl.form) {
    case StoredForm::Text:
        // An unquoted comma in a hand-edited line makes QSettings read a list.
        if (stored.typeId() == QMetaType::QStringList)
            return stored.toStringList().join(QLatin1Char(','));
        return stored.toString();
    case StoredForm::Integer:
        return decodeInteger(stored);
    case StoredForm::Base64:
        return decodeBase64Text(stored.toString());
    case StoredForm::Protected:
        return decodeProtectedText(stored.toString());
    case StoredForm::Date:
        return stored.canConvert<QDate>() ? stored.toDate() : QDate();
    }
    return decl.defaultValue;
}

QVariant toStored(const SettingDecl &decl, const QVariant &value)
{
    switch (decl.form) {
    case StoredForm::Text:
        return value.toString();
    case StoredForm::Integer:
        return value.toInt();
    case StoredForm::Base64:
        return encodeBase64Text(value.toString());
    case StoredForm::Protected:
        return encodeProtectedText(value.toString());
    case StoredForm::Date:
        return value.toDate();
    }
    return value;
}

} // namespace

void removeStaleSettingsHelpers(const QString &path)
{
    const QFileInfo file(path);
    QDir folder = file.absoluteDir();
    // "lock", or the six random letters and digits of a QSaveFile copy.
    const QRegularExpression helper(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.(lock|[A-Za-z0-9]{6})")));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (helper.match(name).hasMatch())
            folder.remove(name);
    }
}

AppSettings loadSettingsFile(const QString &path)
{
    AppSettings loaded;
    QSettings file(path, QSettings::IniFormat);
    for (const SettingDecl &decl : settingDecls())
        loaded.setValue(decl.id, readStored(file, decl));
    return loaded;
}

bool writeSettings(const QString &path, std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory)
{
    bool written = false;
    // QSettings would happily create a missing file; the file is installed with
    // the program and must not appear from a write.
    if (QFileInfo::exists(path)) {
        QSettings file(path, QSettings::IniFormat);
        for (const auto &[id, value] : values) {
            const SettingDecl &decl = declFor(id);
            if (!value.isValid()) {
                file.remove(QString::fromLatin1(decl.key));
                continue;
            }
            const QVariant stored = toStored(decl, value);
            // A password that could not be sealed keeps its old stored value
            // rather than being wiped from the file.
            if (decl.form == StoredForm::Protected && stored.toString().isEmpty() && !value.toString().isEmpty())
                continue;
            file.setValue(QString::fromLatin1(decl.key), stored);
        }
        file.sync();
        written = file.status() == QSettings::NoError;
    }
    if (updateMemory) {
        for (const auto &[id, value] : values)
            appSettings().setValue(id, value.isValid() ? value : declFor(id).defaultValue);
    }
    return written;
}

bool saveSettings(std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory)
{
    return writeSettings(settingsFilePath(), values, updateMemory);
}
