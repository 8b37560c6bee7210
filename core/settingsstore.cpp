#include "core/settingsstore.h"

#include "core/appfolders.h"
#include "core/protection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString kSupportContact = QStringLiteral("3197254680");

} // namespace

QString builtInSupportContact()
{
    return kSupportContact;
}

const std::initializer_list<SettingSpec> &settingSpecs()
{
    static const std::initializer_list<SettingSpec> specs = {
        {Setting::ShowQq, "show/qq", StoredForm::Base64, kSupportContact},
        {Setting::ShowUrl, "show/url", StoredForm::Text, QStringLiteral("http://www.vantrel.cn/")},
        {Setting::ShowTitle, "show/title", StoredForm::Text, QStringLiteral("Vantrel自动试用软件V2.8")},
        {Setting::EnumJianLou, "main/enum_jianlou", StoredForm::Integer, 0},
        {Setting::ZiJianLou, "main/zi_jianlou", StoredForm::Integer, 0},
        {Setting::ShowPasswd, "show/passwd", StoredForm::Integer, 1},
        {Setting::ShowShenqing, "show/shenqing", StoredForm::Integer, 0},
        {Setting::MainDaili, "main/daili", StoredForm::Integer, 0},
        {Setting::MailAddress, "mail/address", StoredForm::Base64, QString()},
        {Setting::MailPasswd, "mail/passwd", StoredForm::Protected, QString()},
        {Setting::MailSave, "mail/save", StoredForm::Integer, 1},
        {Setting::MailClickNum, "mail/clicknum", StoredForm::Integer, 0},
        {Setting::MailClickDate, "mail/clickdate", StoredForm::Date, QDate()},
        {Setting::LoginUrl, "weburl/loginurl", StoredForm::Text, QStringLiteral("http://login.tarnex.com/")},
        {Setting::AllGoodsUrl, "weburl/allgoodsurl", StoredForm::Text, QStringLiteral("http://try.tarnex.com/")},
        {Setting::AutoLogin, "main/autologin", StoredForm::Integer, 0},
        {Setting::LgUser, "main/lguser", StoredForm::Base64, QString()},
        {Setting::LgPasswd, "main/lgpasswd", StoredForm::Protected, QString()},
        {Setting::WaitSec, "main/waitsec", StoredForm::Integer, 0},
        {Setting::MailSmtpHelpUrl, "mail/smtphelpurl", StoredForm::Text,
            QStringLiteral("http://www.vantrel.cn/help/smtp.html")},
        {Setting::DomainLabel, "weburl/domainlabel", StoredForm::Text, QStringLiteral("tarnex")},
        {Setting::Watch, "main/watch", StoredForm::Integer, 1},
        {Setting::WatchMs, "main/watchms", StoredForm::Integer, 1000},
    };
    return specs;
}

const SettingSpec &specFor(Setting id)
{
    for (const SettingSpec &spec : settingSpecs()) {
        if (spec.id == id)
            return spec;
    }
    Q_UNREACHABLE();
}

QVariant AppSettings::value(Setting id) const
{
    switch (id) {
    case Setting::ShowQq:
        return supportContact;
    case Setting::ShowUrl:
        return showUrl;
    case Setting::ShowTitle:
        return title;
    case Setting::EnumJianLou:
        return enumJianLou;
    case Setting::ZiJianLou:
        return ziJianLou;
    case Setting::ShowPasswd:
        return showPasswd;
    case Setting::ShowShenqing:
        return showShenqing;
    case Setting::MainDaili:
        return daili;
    case Setting::MailAddress:
        return mailAddress;
    case Setting::MailPasswd:
        return mailPasswd;
    case Setting::MailSave:
        return mailSave;
    case Setting::MailClickNum:
        return mailClickNum;
    case Setting::MailClickDate:
        return mailClickDate;
    case Setting::LoginUrl:
        return loginUrl;
    case Setting::AllGoodsUrl:
        return allGoodsUrl;
    case Setting::AutoLogin:
        return autoLogin;
    case Setting::LgUser:
        return lgUser;
    case Setting::LgPasswd:
        return lgPasswd;
    case Setting::WaitSec:
        return waitSec;
    case Setting::MailSmtpHelpUrl:
        return mailSmtpHelpUrl;
    case Setting::DomainLabel:
        return domainLabel;
    case Setting::Watch:
        return watch;
    case Setting::WatchMs:
        return watchMs;
    }
    return {};
}

void AppSettings::setValue(Setting id, const QVariant &v)
{
    switch (id) {
    case Setting::ShowQq:
        supportContact = v.toString();
        break;
    case Setting::ShowUrl:
        showUrl = v.toString();
        break;
    case Setting::ShowTitle:
        title = v.toString();
        break;
    case Setting::EnumJianLou:
        enumJianLou = v.toInt();
        break;
    case Setting::ZiJianLou:
        ziJianLou = v.toInt();
        break;
    case Setting::ShowPasswd:
        showPasswd = v.toInt();
        break;
    case Setting::ShowShenqing:
        showShenqing = v.toInt();
        break;
    case Setting::MainDaili:
        daili = v.toInt();
        break;
    case Setting::MailAddress:
        mailAddress = v.toString();
        break;
    case Setting::MailPasswd:
        mailPasswd = v.toString();
        break;
    case Setting::MailSave:
        mailSave = v.toInt();
        break;
    case Setting::MailClickNum:
        mailClickNum = v.toInt();
        break;
    case Setting::MailClickDate:
        mailClickDate = v.toDate();
        break;
    case Setting::LoginUrl:
        loginUrl = v.toString();
        break;
    case Setting::AllGoodsUrl:
        allGoodsUrl = v.toString();
        break;
    case Setting::AutoLogin:
        autoLogin = v.toInt();
        break;
    case Setting::LgUser:
        lgUser = v.toString();
        break;
    case Setting::LgPasswd:
        lgPasswd = v.toString();
        break;
    case Setting::WaitSec:
        waitSec = v.toInt();
        break;
    case Setting::MailSmtpHelpUrl:
        mailSmtpHelpUrl = v.toString();
        break;
    case Setting::DomainLabel:
        domainLabel = v.toString();
        break;
    case Setting::Watch:
        watch = v.toInt();
        break;
    case Setting::WatchMs:
        // Faster would only load the site; a value below the floor is read as the floor.
        watchMs = qMax(kMinWatchMs, v.toInt());
        break;
    }
}

AppSettings &appSettings()
{
    static AppSettings settings = [] {
        AppSettings s;
        for (const SettingSpec &spec : settingSpecs())
            s.setValue(spec.id, spec.defaultValue);
        return s;
    }();
    return settings;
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

QVariant readStored(QSettings &file, const SettingSpec &spec)
{
    const QString key = QString::fromLatin1(spec.key);
    switch (spec.form) {
    case StoredForm::Text: {
        // An unquoted comma in a hand-edited line makes QSettings read a list.
        const QVariant v = file.value(key, spec.defaultValue);
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(QLatin1Char(','));
        return v.toString();
    }
    case StoredForm::Integer:
        return file.contains(key) ? decodeInteger(file.value(key)) : spec.defaultValue.toInt();
    case StoredForm::Base64:
        return decodeBase64Text(file.value(key, encodeBase64Text(spec.defaultValue.toString())).toString());
    case StoredForm::Protected:
        return file.contains(key) ? decodeProtectedText(file.value(key).toString()) : spec.defaultValue.toString();
    case StoredForm::Date: {
        const QVariant v = file.value(key);
        return v.canConvert<QDate>() ? v.toDate() : QDate();
    }
    }
    return spec.defaultValue;
}

QVariant toStored(const SettingSpec &spec, const QVariant &value)
{
    switch (spec.form) {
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
    for (const SettingSpec &spec : settingSpecs())
        loaded.setValue(spec.id, readStored(file, spec));
    // A hand-edited interval of hours, or a negative one, is no interval.
    if (loaded.waitSec < 0 || loaded.waitSec > kMaxWaitSec)
        loaded.waitSec = 0;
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
            const SettingSpec &spec = specFor(id);
            const QVariant stored = toStored(spec, value);
            // A password that could not be sealed keeps its old stored value
            // rather than being wiped from the file.
            if (spec.form == StoredForm::Protected && stored.toString().isEmpty() && !value.toString().isEmpty())
                continue;
            file.setValue(QString::fromLatin1(spec.key), stored);
        }
        file.sync();
        written = file.status() == QSettings::NoError;
    }
    if (updateMemory) {
        for (const auto &[id, value] : values)
            appSettings().setValue(id, value);
    }
    return written;
}

bool saveSettings(std::initializer_list<std::pair<Setting, QVariant>> values, bool updateMemory)
{
    return writeSettings(settingsFilePath(), values, updateMemory);
}
