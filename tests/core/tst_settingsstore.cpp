#include "core/protection.h"
#include "core/settingsstore.h"

#include "support/testmain.h"

#include <QSettings>
#include <QTest>

#include <unistd.h>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void missingKeyReadsItsDefault_data();
    void missingKeyReadsItsDefault();
    void everyDeclaredKeyIsPinned();
    void shippedFileHoldsEveryKeyWithItsDefault();
    void storedForms_data();
    void storedForms();
    void valueChecks_data();
    void valueChecks();
    void protectedValueRoundTrip();
    void unsealablePasswordKeepsStoredValue();
    void writeChangesFileAndMemory();
    void invalidValueRemovesTheKey();
    void fileOnlyWriteKeepsMemory();
    void readOnlyFolderChangesMemoryOnly();
    void missingFileIsNeverCreated();
    void staleHelpersAreRemoved();

private:
    QString writeFile(const QByteArray &content);
    // The folder is replaced by the next init and not deleted in cleanup, so the last one lives as
    // long as the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    // Sealed passwords get a key inside the temporary folder, so the tests never touch a key
    // outside it.
    protection::setKeyFilePath(m_dir->filePath(QStringLiteral("key/protect.key")));
    // Several tests change the settings in memory; without this reset their values would show in
    // the next row.
    appSettings() = AppSettings{};
}

void TestSettingsStore::cleanup()
{
    // Restore write permission so the temporary folder can be removed.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    protection::setKeyFilePath({});
}

// Each call replaces the same file, so a test can have just one settings file at a time. The path
// comes back empty if the file cannot be opened.
QString TestSettingsStore::writeFile(const QByteArray &content)
{
    const QString path = m_dir->filePath(QStringLiteral("tarnex.xdv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

namespace {

struct PinnedDefault
{
    const char *key;
    StoredForm form;
    QVariant value;
};

// Every key of the settings file in load order, with its stored form and the
// value it reads as when missing, written out rather than taken from the
// declarations, so that a changed default or form fails here.
const std::vector<PinnedDefault> &pinnedDefaults()
{
    static const std::vector<PinnedDefault> pinned = {
        {"show/qq", StoredForm::Base64, QStringLiteral("3197254680")},
        {"show/url", StoredForm::Text, QStringLiteral("http://www.vantrel.cn/")},
        {"show/title", StoredForm::Text, QStringLiteral("Vantrel自动试用软件V2.8")},
        {"main/enum_jianlou", StoredForm::Integer, 0},
        {"main/zi_jianlou", StoredForm::Integer, 0},
        {"show/passwd", StoredForm::Integer, 1},
        {"show/shenqing", StoredForm::Integer, 0},
        {"main/daili", StoredForm::Integer, 0},
        {"mail/address", StoredForm::Base64, QString()},
        {"mail/passwd", StoredForm::Protected, QString()},
        {"mail/save", StoredForm::Integer, 1},
        {"mail/clicknum", StoredForm::Integer, 0},
        {"mail/clickdate", StoredForm::Date, QDate()},
        {"weburl/loginurl", StoredForm::Text, QStringLiteral("http://login.tarnex.com/")},
        {"weburl/allgoodsurl", StoredForm::Text, QStringLiteral("http://try.tarnex.com/")},
        {"main/autologin", StoredForm::Integer, 0},
        {"main/lguser", StoredForm::Base64, QString()},
        {"main/lgpasswd", StoredForm::Protected, QString()},
        {"main/waitsec", StoredForm::Integer, 0},
        {"mail/smtphelpurl", StoredForm::Text, QStringLiteral("http://www.vantrel.cn/help/smtp.html")},
        {"weburl/domainlabel", StoredForm::Text, QStringLiteral("tarnex")},
        {"main/watch", StoredForm::Integer, 1},
        {"main/watchms", StoredForm::Integer, 1000},
        {"main/watchrate", StoredForm::Integer, 8},
        {"main/startleadms", StoredForm::Integer, 300},
        {"main/window_geometry", StoredForm::Text, QString()},
        {"main/window_maximized", StoredForm::Integer, 0},
        {"notify/address", StoredForm::Protected, QString()},
        {"notify/kind", StoredForm::Integer, 0},
        {"notify/winsonly", StoredForm::Integer, 0},
    };
    return pinned;
}

// Compares the text of the keys and not their addresses, and gives nullptr for a key that is not
// declared.
const SettingDecl *declWithKey(const QByteArray &key)
{
    for (const SettingDecl &decl : settingDecls()) {
        if (key == decl.key)
            return &decl;
    }
    return nullptr;
}

} // namespace

void TestSettingsStore::missingKeyReadsItsDefault_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("form");
    QTest::addColumn<QVariant>("expected");
    // Each pinned key becomes a row named after it, so a failure names the setting at once.
    for (const PinnedDefault &pinned : pinnedDefaults())
        QTest::newRow(pinned.key) << QByteArray(pinned.key) << int(pinned.form) << pinned.value;
}

void TestSettingsStore::missingKeyReadsItsDefault()
{
    QFETCH(QByteArray, key);
    QFETCH(int, form);
    QFETCH(QVariant, expected);
    const SettingDecl *decl = declWithKey(key);
    // Stops the row here if the key is not declared, since the next lines use the pointer.
    QVERIFY(decl);
    QCOMPARE(int(decl->form), form);
    // The values in memory before the file is read, and those read from a file without the key.
    QCOMPARE(AppSettings().value(decl->id), expected);
    // An empty file lacks every key, so the one file serves all rows.
    QCOMPARE(loadSettingsFile(writeFile("")).value(decl->id), expected);
}

void TestSettingsStore::everyDeclaredKeyIsPinned()
{
    QList<QByteArray> declared;
    for (const SettingDecl &decl : settingDecls())
        declared.append(decl.key);
    QList<QByteArray> pinned;
    for (const PinnedDefault &p : pinnedDefaults())
        pinned.append(p.key);
    // Comparing the lists as a whole catches a key that is missing, added or moved.
    QCOMPARE(declared, pinned);
    QCOMPARE(builtInSupportContact(), QStringLiteral("3197254680"));
}

void TestSettingsStore::shippedFileHoldsEveryKeyWithItsDefault()
{
    // The copy that the build puts beside every executable.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnex.xdv");
    QVERIFY(QFile::exists(path));
    // The file is also opened directly because the loaded settings cannot show whether a key is
    // there: a missing key reads as its default and would pass the comparison of values.
    const QSettings file(path, QSettings::IniFormat);
    const AppSettings loaded = loadSettingsFile(path);
    for (const SettingDecl &decl : settingDecls()) {
        QVERIFY2(file.contains(QString::fromLatin1(decl.key)), decl.key);
        QCOMPARE(loaded.value(decl.id), decl.defaultValue);
    }
}

void TestSettingsStore::storedForms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("expected");

    // The setting travels as an int, a type that a test column takes without further declaration,
    // and is turned back in the test.
    const auto row = [](const char *name, const QByteArray &file, Setting s, const QVariant &v) {
        QTest::newRow(name) << file << int(s) << v;
    };
    row("only title set", "[show]\ntitle=X\n", Setting::ShowTitle, QStringLiteral("X"));
    row("only title set: other keys default", "[show]\ntitle=X\n", Setting::ShowPasswd, 1);
    row("integer", "[main]\nwaitsec=7\n", Setting::WaitSec, 7);
    row("integer not a number", "[main]\nwaitsec=abc\n", Setting::WaitSec, 0);
    // The number is beyond the largest int, 2147483647. It reads as 0 and is not cut to its lower
    // bits.
    row("integer beyond int", "[main]\nwaitsec=99999999999\n", Setting::WaitSec, 0);
    // A key that is there but empty is not a missing key: it reads as 0, while the default of this
    // setting is 1.
    row("integer empty", "[mail]\nsave=\n", Setting::MailSave, 0);
    row("negative integer", "[mail]\nclicknum=-3\n", Setting::MailClickNum, -3);
    row("interval of 30 s", "[main]\nwaitsec=30\n", Setting::WaitSec, 30);
    // Values outside 0 to 30 become 0 instead of the nearest limit, so 31 gives no interval rather
    // than 30 s.
    row("interval beyond 30 s reads as none", "[main]\nwaitsec=31\n", Setting::WaitSec, 0);
    row("interval of INT_MAX reads as none", "[main]\nwaitsec=2147483647\n", Setting::WaitSec, 0);
    row("negative interval reads as none", "[main]\nwaitsec=-3\n", Setting::WaitSec, 0);
    row("qq missing gives built-in", "[show]\ntitle=X\n", Setting::ShowQq, builtInSupportContact());
    row("qq base64", "[show]\nqq=MTIzNDU=\n", Setting::ShowQq, QStringLiteral("12345"));
    // The star, the exclamation mark and the space are skipped. What remains is MTIzNDU=, which
    // decodes to 12345.
    row("base64 with characters outside the alphabet", "[show]\nqq=MT*Iz!ND U=\n", Setting::ShowQq,
        QStringLiteral("12345"));
    row("chinese user name", "[main]\nlguser=" + QStringLiteral("张三").toUtf8().toBase64() + "\n", Setting::LgUser,
        QStringLiteral("张三"));
    // A password stored only as Base64 is still read, so a file written that way keeps its login.
    row("older plain password form", "[main]\nlgpasswd=" + QByteArray("s3cret").toBase64() + "\n", Setting::LgPasswd,
        QStringLiteral("s3cret"));
    // The value is valid Base64, but its content of a first byte 1 and 60 letters cannot be
    // unsealed. It reads as empty, so the raw bytes never appear as a password.
    row("damaged sealed password reads empty",
        "[main]\nlgpasswd=" + QByteArray(QByteArray(1, '\x01') + QByteArray(60, 'z')).toBase64() + "\n",
        Setting::LgPasswd, QString());
    row("mail password plain form", "[mail]\npasswd=" + QByteArray("m@il").toBase64() + "\n", Setting::MailPasswd,
        QStringLiteral("m@il"));
    // Lines that are no setting must not stop the reading of those after them, and the name
    // without a value before the section does not count for waitsec.
    row("garbage lines ignored", "%%%\n=\n[[[\nwaitsec\n[main]\nwaitsec=5\n", Setting::WaitSec, 5);
    // QSettings takes an unquoted comma for a list separator and drops the space after it. The
    // parts are joined again with a bare comma, so the space is lost.
    row("unquoted comma in text", "[show]\ntitle=Vantrel, V2\n", Setting::ShowTitle, QStringLiteral("Vantrel,V2"));
    row("login url", "[weburl]\nloginurl=http://127.0.0.1:8080/login\n", Setting::LoginUrl,
        QStringLiteral("http://127.0.0.1:8080/login"));
    row("domain label", "[weburl]\ndomainlabel=127.0.0.1\n", Setting::DomainLabel, QStringLiteral("127.0.0.1"));
    row("watch missing is on", "[main]\nwaitsec=1\n", Setting::Watch, 1);
    row("watch off", "[main]\nwatch=0\n", Setting::Watch, 0);
    row("watch interval missing", "[main]\nwaitsec=1\n", Setting::WatchMs, 1000);
    row("watch interval", "[main]\nwatchms=450\n", Setting::WatchMs, 450);
    row("watch interval below the floor reads as the floor", "[main]\nwatchms=10\n", Setting::WatchMs, 300);
    // Text that is no number first becomes 0 and is then raised to the floor of 300, not to the
    // default of 1000.
    row("watch interval not a number reads as the floor", "[main]\nwatchms=x\n", Setting::WatchMs, 300);
    row("watch rate missing", "[main]\nwatch=1\n", Setting::WatchRate, 8);
    row("watch rate", "[main]\nwatchrate=20\n", Setting::WatchRate, 20);
    // The rate is treated differently from the watch interval: a value outside 1 to 50 falls back
    // to the default of 8 and is not moved to the nearest limit.
    row("watch rate above 50 reads as the default", "[main]\nwatchrate=51\n", Setting::WatchRate, 8);
    row("watch rate of 0 reads as the default", "[main]\nwatchrate=0\n", Setting::WatchRate, 8);
    row("watch rate not a number reads as the default", "[main]\nwatchrate=fast\n", Setting::WatchRate, 8);
    // The commas split this value as well, but with no spaces after them it is joined to the same
    // text again.
    row("window geometry, its commas unquoted", "[main]\nwindow_geometry=10,20,1100,650\n", Setting::WindowGeometry,
        QStringLiteral("10,20,1100,650"));
    // An empty or unreadable date gives an invalid QDate, the same as a missing key.
    row("empty click date", "[mail]\nclickdate=\n", Setting::MailClickDate, QDate());
    row("garbage click date", "[mail]\nclickdate=yesterday\n", Setting::MailClickDate, QDate());
}

void TestSettingsStore::storedForms()
{
    QFETCH(QByteArray, file);
    QFETCH(int, setting);
    QFETCH(QVariant, expected);
    const AppSettings loaded = loadSettingsFile(writeFile(file));
    QCOMPARE(loaded.value(Setting(setting)), expected);
}

// These rows cover the edges of each checked range from both sides. The test applies them to a
// load and to a write, which must agree.
void TestSettingsStore::valueChecks_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    const auto row = [](const char *name, Setting s, int value, int expected) {
        QTest::newRow(name) << int(s) << value << expected;
    };
    row("interval of none", Setting::WaitSec, 0, 0);
    row("interval of 30 s, the longest", Setting::WaitSec, 30, 30);
    row("interval of 31 s is none", Setting::WaitSec, 31, 0);
    row("negative interval is none", Setting::WaitSec, -1, 0);
    row("watch interval at the floor", Setting::WatchMs, 300, 300);
    row("watch interval just above the floor", Setting::WatchMs, 301, 301);
    row("watch interval just below the floor", Setting::WatchMs, 299, 300);
    row("watch interval of 0", Setting::WatchMs, 0, 300);
    row("negative watch interval", Setting::WatchMs, -1000, 300);
    row("watch rate of 1, the slowest", Setting::WatchRate, 1, 1);
    row("watch rate of 50, the fastest", Setting::WatchRate, 50, 50);
    row("watch rate of 51 is the default", Setting::WatchRate, 51, 8);
    row("watch rate of 0 is the default", Setting::WatchRate, 0, 8);
    row("negative watch rate is the default", Setting::WatchRate, -8, 8);
    // This setting has no range, so even a negative number is kept.
    row("unchecked integer keeps any value", Setting::MailClickNum, -7, -7);
}

void TestSettingsStore::valueChecks()
{
    QFETCH(int, setting);
    QFETCH(int, value);
    QFETCH(int, expected);
    const Setting id = Setting(setting);
    const QByteArray key = declFor(id).key;
    // The part before the slash names the section and the rest the key. For main/waitsec and 31
    // the file holds the section main with the line waitsec=31.
    const int slash = key.indexOf('/');
    const QString path
        = writeFile('[' + key.left(slash) + "]\n" + key.mid(slash + 1) + '=' + QByteArray::number(value) + '\n');
    QCOMPARE(loadSettingsFile(path).value(id), QVariant(expected));

    // A writer stores the value as given; memory holds it checked, as a later load reads it.
    QVERIFY(writeSettings(path, {{id, value}}));
    QCOMPARE(appSettings().value(id), QVariant(expected));
    // For an interval of 31 the file holds 31 while memory and the next load both give 0.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(key)).toInt(), value);
    QCOMPARE(loadSettingsFile(path).value(id), QVariant(expected));
}

void TestSettingsStore::protectedValueRoundTrip()
{
    const QString path = writeFile("[main]\nlgpasswd=" + QByteArray("old").toBase64() + "\n");
    QCOMPARE(loadSettingsFile(path).lgPasswd, QStringLiteral("old"));

    const QString password = QStringLiteral("新的Pass,word=1");
    QVERIFY(writeSettings(path, {{Setting::LgPasswd, password}, {Setting::LgUser, QStringLiteral("张三")}}));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(!stored.contains(password.toUtf8()));
    QVERIFY(!stored.contains(password.toUtf8().toBase64()));
    // The older plain form is gone (a bare "old" could turn up by chance in
    // the random bytes of the sealed form).
    const QByteArray olderForm = QByteArray("lgpasswd=").append(QByteArray("old").toBase64());
    QVERIFY(!stored.contains(olderForm));
    QCOMPARE(loadSettingsFile(path).lgPasswd, password);
    QCOMPARE(loadSettingsFile(path).lgUser, QStringLiteral("张三"));
}

void TestSettingsStore::unsealablePasswordKeepsStoredValue()
{
    const QString path = writeFile("[main]\nlgpasswd=" + QByteArray("old").toBase64() + "\n");
    // A key that cannot be created: its folder would have to live under a file.
    protection::setKeyFilePath(path + QStringLiteral("/key/protect.key"));
    writeSettings(path, {{Setting::LgPasswd, QStringLiteral("new")}, {Setting::WaitSec, 2}});
    // The new password holds in memory even though it could not be sealed, so it can be used until
    // the program ends.
    QCOMPARE(appSettings().lgPasswd, QStringLiteral("new"));
    const AppSettings reread = loadSettingsFile(path);
    // The file keeps the old password, as storing the new one unsealed would expose it. The old
    // one is in the plain form and needs no key to be read.
    QCOMPARE(reread.lgPasswd, QStringLiteral("old"));
    // A value that cannot be sealed does not hold back the others given in the same call.
    QCOMPARE(reread.waitSec, 2);
}

void TestSettingsStore::writeChangesFileAndMemory()
{
    const QString path = writeFile("[show]\ntitle=keep me\n");
    const QDate day(2026, 12, 15);
    QVERIFY(writeSettings(path, {{Setting::WaitSec, 3}, {Setting::MailClickDate, day}}));
    QCOMPARE(appSettings().waitSec, 3);
    QCOMPARE(appSettings().mailClickDate, day);
    const AppSettings reread = loadSettingsFile(path);
    QCOMPARE(reread.waitSec, 3);
    QCOMPARE(reread.mailClickDate, day);
    // A key that is not among the changes keeps its value in the file.
    QCOMPARE(reread.title, QStringLiteral("keep me"));
}

void TestSettingsStore::invalidValueRemovesTheKey()
{
    // Integer keys whose defaults are not 0, so that a key left empty or as
    // 0 would read differently from one removed.
    const QString path = writeFile("[main]\nwatchms=5000\nwatch=0\nwaitsec=2\n");
    appSettings() = loadSettingsFile(path);
    QVERIFY(writeSettings(path, {{Setting::WatchMs, QVariant()}, {Setting::Watch, QVariant()}}));

    QSettings file(path, QSettings::IniFormat);
    QVERIFY(!file.contains(QStringLiteral("main/watchms")));
    QVERIFY(!file.contains(QStringLiteral("main/watch")));
    QCOMPARE(file.value(QStringLiteral("main/waitsec")).toInt(), 2);
    QCOMPARE(appSettings().watchMs, declFor(Setting::WatchMs).defaultValue.toInt());
    QCOMPARE(appSettings().watch, 1);
    QCOMPARE(loadSettingsFile(path).watchMs, appSettings().watchMs);
}

void TestSettingsStore::fileOnlyWriteKeepsMemory()
{
    const QString path = writeFile("");
    appSettings().showPasswd = 1;
    // The last argument turns off the change in memory, so the file and appSettings() differ after
    // this call on purpose.
    QVERIFY(writeSettings(path, {{Setting::ShowPasswd, 0}}, false));
    QCOMPARE(appSettings().showPasswd, 1);
    QCOMPARE(loadSettingsFile(path).showPasswd, 0);
}

void TestSettingsStore::readOnlyFolderChangesMemoryOnly()
{
    QByteArray content = "[main]\nwaitsec=1\n";
    QString path = writeFile(content);
    if (::geteuid() == 0) {
        // Permission bits do not stop root; /proc is read-only for everyone.
        path = QStringLiteral("/proc/version");
        QFile current(path);
        QVERIFY(current.open(QIODevice::ReadOnly));
        content = current.readAll();
    } else {
        // Both the file and its folder lose the write bit. With the folder still writable, a new
        // file could be put in place of the read-only one.
        QFile::setPermissions(path, QFile::ReadOwner);
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    QVERIFY(!writeSettings(path, {{Setting::WaitSec, 9}}));
    // The call reports that the file was not changed, yet the new value is in force in memory.
    QCOMPARE(appSettings().waitSec, 9);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestSettingsStore::missingFileIsNeverCreated()
{
    const QString path = m_dir->filePath(QStringLiteral("absent.xdv"));
    // A missing file makes the write fail instead of starting a new file with only the changed
    // keys; memory takes the value all the same.
    QVERIFY(!writeSettings(path, {{Setting::WaitSec, 4}}));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(appSettings().waitSec, 4);
}

void TestSettingsStore::staleHelpersAreRemoved()
{
    const QString path = writeFile("[main]\nwaitsec=1\n");
    // QSettings works with a lock file and a temporary file beside the settings. The first has
    // .lock after the full name, the second a dot and six characters.
    const QStringList stale{QStringLiteral("tarnex.xdv.lock"), QStringLiteral("tarnex.xdv.aB3dE9")};
    // Each of these misses the pattern in one way: three characters after the dot, seven instead
    // of six, another file's lock, and a name that merely ends like the right one.
    const QStringList others{QStringLiteral("tarnex.xdv.old"), QStringLiteral("tarnex.xdv.aB3dE9x"),
        QStringLiteral("other.xdv.lock"), QStringLiteral("xtarnex.xdv.lock")};
    for (const QString &name : stale + others) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("junk that is no lock\n");
    }
    removeStaleSettingsHelpers(path);
    QStringList expected = others + QStringList{QStringLiteral("tarnex.xdv")};
    // The folder is listed by name, so the expected names are sorted as well. The settings file
    // itself has to be among those left.
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), expected);

    // With the junk lock gone a write goes through at once.
    QVERIFY(writeSettings(path, {{Setting::WaitSec, 4}}));
    QCOMPARE(loadSettingsFile(path).waitSec, 4);
}

VANTREL_GUILESS_TEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
