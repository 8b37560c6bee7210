#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

// Every setting of the program, declared once in VANTREL_SETTINGS below.
// Values live in one process-wide AppSettings loaded at start-up; a writer
// stores the key in the file and, unless the key is file-only, in memory too.

enum class StoredForm {
    Text, // plain text
    Integer, // integer; text that is not a number reads as 0
    Base64, // Base64 of the UTF-8 bytes
    Protected, // sealed for the user, Base64; the older plain Base64 is still read
    Date, // a date variant as QSettings stores it
};

// The longest apply interval (main/waitsec) the settings dialog offers.
constexpr int kMaxWaitSec = 30;

// The fastest a watched page is read again.
constexpr int kMinWatchMs = 300;

// How many watched pages may be read a second in all (main/watchrate), and
// the number read when the file holds none in range.
constexpr int kMinWatchRate = 1;
constexpr int kMaxWatchRate = 50;
constexpr int kDefaultWatchRate = 8;

// Value checks. Every value on its way into memory, loaded from the file or
// set by a writer, passes through the check its setting declares.
template <typename T>
T anyValue(T value)
{
    return value;
}

// A hand-edited interval of hours, or a negative one, is no interval; the
// settings dialog shows such a value as 0 too.
constexpr int waitSecInRange(int value)
{
    return value < 0 || value > kMaxWaitSec ? 0 : value;
}

// Faster would only load the site; a value below the floor is read as the floor.
constexpr int atLeastMinWatchMs(int value)
{
    return value < kMinWatchMs ? kMinWatchMs : value;
}

// A rate outside the range is a mistake, not a wish for the nearest bound:
// reading fifty pages a second because the file says 5000 would get the
// address banned, so such a value reads as the default.
constexpr int watchRateInRange(int value)
{
    return value < kMinWatchRate || value > kMaxWatchRate ? kDefaultWatchRate : value;
}

// A scheduled start begins its first pass this long before the moment set.
constexpr int kDefaultStartLeadMs = 300;
constexpr int kMaxStartLeadMs = 10000;
constexpr int startLeadInRange(int value)
{
    return value < 0 || value > kMaxStartLeadMs ? kDefaultStartLeadMs : value;
}

// The settings, one line each, in the order in which they are loaded:
// S(name in Setting, type in memory, field of AppSettings, key in the file,
//   StoredForm, value when the key is missing, value check).
// Adding a setting is adding its line; the enum, the fields of AppSettings,
// the table of settingDecls() and the accessors all follow from it.
// clang-format off
#define VANTREL_SETTINGS(S) \
    S(ShowQq, QString, supportContact, "show/qq", Base64, QStringLiteral("3197254680"), anyValue) \
    S(ShowUrl, QString, showUrl, "show/url", Text, QStringLiteral("http://www.vantrel.cn/"), anyValue) \
    S(ShowTitle, QString, title, "show/title", Text, QStringLiteral("Vantrel自动试用软件V2.8"), anyValue) \
    S(EnumJianLou, int, enumJianLou, "main/enum_jianlou", Integer, 0, anyValue) \
    S(ZiJianLou, int, ziJianLou, "main/zi_jianlou", Integer, 0, anyValue) \
    S(ShowPasswd, int, showPasswd, "show/passwd", Integer, 1, anyValue) \
    S(ShowShenqing, int, showShenqing, "show/shenqing", Integer, 0, anyValue) \
    S(MainDaili, int, daili, "main/daili", Integer, 0, anyValue) \
    S(MailAddress, QString, mailAddress, "mail/address", Base64, QString(), anyValue) \
    S(MailPasswd, QString, mailPasswd, "mail/passwd", Protected, QString(), anyValue) \
    S(MailSave, int, mailSave, "mail/save", Integer, 1, anyValue) \
    S(MailClickNum, int, mailClickNum, "mail/clicknum", Integer, 0, anyValue) \
    S(MailClickDate, QDate, mailClickDate, "mail/clickdate", Date, QDate(), anyValue) \
    S(LoginUrl, QString, loginUrl, "weburl/loginurl", Text, QStringLiteral("http://login.tarnex.com/"), anyValue) \
    S(AllGoodsUrl, QString, allGoodsUrl, "weburl/allgoodsurl", Text, QStringLiteral("http://try.tarnex.com/"), anyValue) \
    S(AutoLogin, int, autoLogin, "main/autologin", Integer, 0, anyValue) \
    S(LgUser, QString, lgUser, "main/lguser", Base64, QString(), anyValue) \
    S(LgPasswd, QString, lgPasswd, "main/lgpasswd", Protected, QString(), anyValue) \
    S(WaitSec, int, waitSec, "main/waitsec", Integer, 0, waitSecInRange) \
    /* the help page that "开启smtp方法" opens */ \
    S(MailSmtpHelpUrl, QString, mailSmtpHelpUrl, "mail/smtphelpurl", Text, \
        QStringLiteral("http://www.vantrel.cn/help/smtp.html"), anyValue) \
    /* what a link must contain to be added to the custom tab */ \
    S(DomainLabel, QString, domainLabel, "weburl/domainlabel", Text, QStringLiteral("tarnex"), anyValue) \
    /* whether "即将上线" pages are read between visits, how often each, and */ \
    /* how many of them a second in all */ \
    S(Watch, int, watch, "main/watch", Integer, 1, anyValue) \
    S(WatchMs, int, watchMs, "main/watchms", Integer, 1000, atLeastMinWatchMs) \
    S(WatchRate, int, watchRate, "main/watchrate", Integer, kDefaultWatchRate, watchRateInRange) \
    /* how long before a scheduled start, on the site's clock, its first */ \
    /* pass begins (the page's load and the click take that long) */ \
    S(StartLeadMs, int, startLeadMs, "main/startleadms", Integer, kDefaultStartLeadMs, startLeadInRange) \
    /* where the main window was: "x,y,width,height" of its normal (not */ \
    /* maximised) geometry, and 1 when it was maximised */ \
    S(WindowGeometry, QString, windowGeometry, "main/window_geometry", Text, QString(), anyValue) \
    S(WindowMaximized, int, windowMaximized, "main/window_maximized", Integer, 0, anyValue) \
    /* where messages to the user's phone go: the address (it holds the */ \
    /* user's key, so it is sealed like the password), the service, and */ \
    /* whether only wins are told */ \
    S(NotifyAddress, QString, notifyAddress, "notify/address", Protected, QString(), anyValue) \
    S(NotifyKind, int, notifyKind, "notify/kind", Integer, 0, anyValue) \
    S(NotifyWinsOnly, int, notifyWinsOnly, "notify/winsonly", Integer, 0, anyValue)
// clang-format on

#define VANTREL_SETTING_NAME(name, type, field, key, form, defaultValue, check) name,
enum class Setting { VANTREL_SETTINGS(VANTREL_SETTING_NAME) };
#undef VANTREL_SETTING_NAME

// One row of the table that the loader and the writers go through.
struct SettingDecl
{
    Setting id;
    const char *key;
    StoredForm form;
    QVariant defaultValue; // in memory form (decoded text, int or QDate)
};

// The table of settings, in the order in which they are loaded.
const std::vector<SettingDecl> &settingDecls();
const SettingDecl &declFor(Setting id);

// Built-in values that name the maker: the default of show/qq.
QString builtInSupportContact();

#define VANTREL_SETTING_FIELD(name, type, field, key, form, defaultValue, check) type field = defaultValue;
struct AppSettings
{
    VANTREL_SETTINGS(VANTREL_SETTING_FIELD)

    QVariant value(Setting id) const;
    // Passes the value through its setting's check.
    void setValue(Setting id, const QVariant &v);
};
#undef VANTREL_SETTING_FIELD

// The values held in memory for the whole process.
AppSettings &appSettings();

// Whether the settings hold what signing in unasked needs ("保存信息").
bool hasStoredPassword(const AppSettings &settings);

// Path of the settings file: program folder + "/tarnex.xdv".
QString settingsFilePath();

// Removes what an earlier run may have left beside the settings file at path:
// QSettings' lock file "<name>.lock" (a stale one makes every write wait for
// it) and the temporary copies "<name>.XXXXXX" a write makes before it
// replaces the file. Only while the single-instance lock is held, so that no
// other instance is writing.
void removeStaleSettingsHelpers(const QString &path);

// Reads every key of the file at path, each with its default and through its check.
AppSettings loadSettingsFile(const QString &path);

// Stored forms. encode* give the text written to the file; decode* read it back.
QString encodeBase64Text(const QString &text);
QString decodeBase64Text(const QString &stored);
QString encodeProtectedText(const QString &text);
QString decodeProtectedText(const QString &stored);
int decodeInteger(const QVariant &stored);

// Writes keys into the settings file in one open-set-close. When updateMemory
// is set, the in-memory values change as well (through their checks), whether
// or not the file write succeeded. The file gets the values as given; an
// invalid QVariant() removes its key from the file, and in memory the setting
// goes back to its default. Returns whether the file was written.
bool writeSettings(
    const QString &path, std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory = true);
bool saveSettings(std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory = true);
