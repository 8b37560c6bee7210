#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Every setting of the program, declared once: key, stored form and default.
// Values live in one process-wide AppSettings loaded at start-up; a writer
// stores the key in the file and, unless the key is file-only, in memory too.

enum class Setting {
    ShowQq,
    ShowUrl,
    ShowTitle,
    EnumJianLou,
    ZiJianLou,
    ShowPasswd,
    ShowShenqing,
    MainDaili,
    MailAddress,
    MailPasswd,
    MailSave,
    MailClickNum,
    MailClickDate,
    LoginUrl,
    AllGoodsUrl,
    AutoLogin,
    LgUser,
    LgPasswd,
    WaitSec,
    MailSmtpHelpUrl,
    DomainLabel,
    Watch,
    WatchMs,
};

enum class StoredForm {
    Text, // plain text
    Integer, // integer; text that is not a number reads as 0
    Base64, // Base64 of the UTF-8 bytes
    Protected, // sealed for the user, Base64; the older plain Base64 is still read
    Date, // a date variant as QSettings stores it
};

struct SettingSpec
{
    Setting id;
    const char *key;
    StoredForm form;
    QVariant defaultValue; // in memory form (decoded text, int or QDate)
};

// The table of keys, in the order in which they are loaded.
const std::initializer_list<SettingSpec> &settingSpecs();
const SettingSpec &specFor(Setting id);

// The longest apply interval (main/waitsec) the settings dialog offers; a
// loaded value outside 0 to kMaxWaitSec reads as 0, as the dialog shows it.
constexpr int kMaxWaitSec = 30;

// Built-in values that name the maker.
QString builtInSupportContact();

// The fastest a watched page is read again.
constexpr int kMinWatchMs = 300;

struct AppSettings
{
    QString supportContact; // show/qq
    QString showUrl;
    QString title;
    int enumJianLou = 0;
    int ziJianLou = 0;
    int showPasswd = 1;
    int showShenqing = 0;
    int daili = 0;
    QString mailAddress;
    QString mailPasswd;
    int mailSave = 1;
    int mailClickNum = 0;
    QDate mailClickDate;
    QString loginUrl;
    QString allGoodsUrl;
    int autoLogin = 0;
    QString lgUser;
    QString lgPasswd;
    int waitSec = 0;
    QString mailSmtpHelpUrl; // help page that "开启smtp方法" opens
    int watch = 1; // main/watch: read "即将上线" pages between visits
    int watchMs = 1000; // main/watchms: how often, at least kMinWatchMs
    QString domainLabel; // what a link must contain to be added to the custom tab

    QVariant value(Setting id) const;
    void setValue(Setting id, const QVariant &v);
};

// The values held in memory for the whole process.
AppSettings &appSettings();

// Path of the settings file: program folder + "/tarnex.xdv".
QString settingsFilePath();

// Removes what an earlier run may have left beside the settings file at path:
// QSettings' lock file "<name>.lock" (a stale one makes every write wait for
// it) and the temporary copies "<name>.XXXXXX" a write makes before it
// replaces the file. Only while the single-instance lock is held, so that no
// other instance is writing.
void removeStaleSettingsHelpers(const QString &path);

// Reads every key of the file at path, each with its default.
AppSettings loadSettingsFile(const QString &path);

// Stored forms. encode* give the text written to the file; decode* read it back.
QString encodeBase64Text(const QString &text);
QString decodeBase64Text(const QString &stored);
QString encodeProtectedText(const QString &text);
QString decodeProtectedText(const QString &stored);
int decodeInteger(const QVariant &stored);

// Writes keys into the settings file in one open-set-close. When updateMemory
// is set, the in-memory values change as well, whether or not the file write
// succeeded. Returns whether the file was written.
bool writeSettings(
    const QString &path, std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory = true);
bool saveSettings(std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory = true);
