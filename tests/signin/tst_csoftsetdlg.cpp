#include "signin/csoftsetdlg.h"

#include "rush/notification.h"
#include "support/fixtureserver.h"

#include "support/settingsfixture.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QTest>

#include <unistd.h>

namespace {

// UTF-8 first, then Base64: the stored form of the user name and the older form of the password.
// For example, "kept" becomes "a2VwdA==".
QByteArray b64(const QString &text)
{
    return text.toUtf8().toBase64();
}

// Finds the button by its caption and returns null if no button carries it.
QPushButton *sureButton(CSoftSetDlg &dlg)
{
    for (QPushButton *button : dlg.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("确定"))
            return button;
    }
    return nullptr;
}

// T can't be deduced and must be named by the caller. The result is null when the name exists on a
// widget of another type.
template <typename T>
T *child(CSoftSetDlg &dlg, const char *name)
{
    return dlg.findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TestCSoftSetDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void saveAndReopenAfterRestart();
    void intervalOutOfRangeOpensAtZero_data();
    void intervalOutOfRangeOpensAtZero();
    void intervalShowsItsWholeValue_data();
    void intervalShowsItsWholeValue();
    void watchRateOutOfRangeOpensAtDefault_data();
    void watchRateOutOfRangeOpensAtDefault();
    void watchSettingsHaveTheirOwnGroup();
    void olderPasswordFormBecomesProtected();
    void damagedStoredValuesOpenWithFallbacks();
    void untickedSaveInfoForgetsThePassword();
    void closingWithoutSureChangesNothing();
    void twoDialogsSaveWhatEachShows();
    void unwritableFileStillClosesAndChangesMemory();
    void notificationAddressIsSealed();
    void testNotificationSaysWhatCameOfIt();
};

// Follows one set of values all the way: into the widgets, to memory, to the file, and back into a
// second dialog after a restart. The name and password hold non-ASCII characters, so a lossy
// conversion at any stage would show.
void TestCSoftSetDlg::saveAndReopenAfterRestart()
{
    SettingsFixture fx("[main]\nwaitsec=3\nautologin=0\n[show]\nshenqing=0\n");
    LogCapture log;
    const QString user = QStringLiteral("试用达人张三");
    const QString password = QStringLiteral("密码pässw0rd");
    {
        CSoftSetDlg dlg;
        dlg.show();
        QCOMPARE(child<QComboBox>(dlg, "intervalCombo")->currentText(), QStringLiteral("3"));
        // The 31 items are the numbers 0 to 30, so an item's index equals its value and choosing
        // index 17 stores 17 seconds.
        QCOMPARE(child<QComboBox>(dlg, "intervalCombo")->count(), 31);
        child<QComboBox>(dlg, "intervalCombo")->setCurrentIndex(17);
        // The surrounding blanks, and the tab after the password, must be gone from what is saved.
        child<QLineEdit>(dlg, "userEdit")->setText(QStringLiteral("  ") + user + QStringLiteral(" "));
        child<QLineEdit>(dlg, "passwordEdit")->setText(QStringLiteral(" ") + password + QStringLiteral("\t"));
        child<QCheckBox>(dlg, "saveInfoCheck")->setChecked(true);
        child<QCheckBox>(dlg, "showBrowserCheck")->setChecked(true);
        // The watch is on unless the file says otherwise.
        QVERIFY(child<QCheckBox>(dlg, "watchCheck")->isChecked());
        QCOMPARE(child<QCheckBox>(dlg, "watchCheck")->text(), QStringLiteral("即将上线商品实时监测"));
        child<QCheckBox>(dlg, "watchCheck")->setChecked(false);
        auto *rate = child<QSpinBox>(dlg, "watchRateSpin");
        // The file above has no watchrate key, so this is the default.
        QCOMPARE(rate->value(), 8);
        QCOMPARE(rate->minimum(), 1);
        QCOMPARE(rate->maximum(), 50);
        rate->setValue(20);
        QTest::mouseClick(sureButton(dlg), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }

    // Memory at once, trimmed.
    QCOMPARE(appSettings().waitSec, 17);
    QCOMPARE(appSettings().lgUser, user);
    QCOMPARE(appSettings().lgPasswd, password);
    // The widget and setting names differ: the saveInfoCheck box is stored as autoLogin, and
    // showBrowserCheck as showShenqing.
    QCOMPARE(appSettings().autoLogin, 1);
    QCOMPARE(appSettings().showShenqing, 1);
    QCOMPARE(appSettings().watch, 0);
    QCOMPARE(fx.stored(QStringLiteral("main/watch")).toInt(), 0);
    QCOMPARE(appSettings().watchRate, 20);
    QCOMPARE(fx.stored(QStringLiteral("main/watchrate")).toInt(), 20);

    // The file: user name as Base64, the password sealed and nowhere in clear.
    QCOMPARE(fx.stored(QStringLiteral("main/lguser")).toString().toLatin1(), b64(user));
    const QByteArray bytes = fx.fileBytes();
    QVERIFY(!bytes.contains(password.toUtf8()));
    // Base64 alone is readable by anyone, so the encoded form of the password must be absent as
    // well as the plain one.
    QVERIFY(!bytes.contains(b64(password)));
    // The sealed bytes are stored as Base64 text and must be decoded before they can be recognised
    // as sealed.
    QVERIFY(protection::looksSealed(
        QByteArray::fromBase64(fx.stored(QStringLiteral("main/lgpasswd")).toString().toLatin1())));
    QVERIFY(!log.mentions(password));

    // From here on the values can come from the file alone, which proves that the saved form can
    // be read back.
    fx.restart();
    CSoftSetDlg reopened;
    QCOMPARE(child<QComboBox>(reopened, "intervalCombo")->currentText(), QStringLiteral("17"));
    QCOMPARE(child<QLineEdit>(reopened, "userEdit")->text(), user);
    QCOMPARE(child<QLineEdit>(reopened, "passwordEdit")->text(), password);
    QCOMPARE(child<QLineEdit>(reopened, "passwordEdit")->echoMode(), QLineEdit::Password);
    QVERIFY(child<QCheckBox>(reopened, "saveInfoCheck")->isChecked());
    QVERIFY(child<QCheckBox>(reopened, "showBrowserCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(reopened, "watchCheck")->isChecked());
    QCOMPARE(child<QSpinBox>(reopened, "watchRateSpin")->value(), 20);
}

void TestCSoftSetDlg::intervalOutOfRangeOpensAtZero_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("above 30") << QByteArray("45");
    QTest::newRow("negative") << QByteArray("-1");
    QTest::newRow("not a number") << QByteArray("abc");
}

// A value outside 0 to 30, or one that is no number, opens as 0, and confirming writes that 0 over
// it. A stored 45 is therefore not cut down to 30.
void TestCSoftSetDlg::intervalOutOfRangeOpensAtZero()
{
    QFETCH(QByteArray, stored);
    SettingsFixture fx("[main]\nwaitsec=" + stored + "\n");
    CSoftSetDlg dlg;
    QCOMPARE(child<QComboBox>(dlg, "intervalCombo")->currentText(), QStringLiteral("0"));
    dlg.slotSureClick();
    QCOMPARE(fx.stored(QStringLiteral("main/waitsec")).toInt(), 0);
    QCOMPARE(appSettings().waitSec, 0);
}

void TestCSoftSetDlg::intervalShowsItsWholeValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("none") << QByteArray("0");
    QTest::newRow("one digit") << QByteArray("9");
    QTest::newRow("two digits") << QByteArray("17");
    QTest::newRow("the longest") << QByteArray("30");
}

// Measures the room for the number instead of comparing the text alone, because currentText() is
// right even when the drawn number is cut off.
void TestCSoftSetDlg::intervalShowsItsWholeValue()
{
    QFETCH(QByteArray, stored);
    SettingsFixture fx("[main]\nwaitsec=" + stored + "\n");
    // Under the shipped style sheet, as the program shows the dialog: its
    // padding is what left too little room for the number.
    QFile style(QCoreApplication::applicationDirPath() + QStringLiteral("/jie.qss"));
    // The style sheet has to lie next to the test program.
    QVERIFY(style.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    // The style sheet applies to the whole application. The guard takes it off on every way out,
    // including a failed check, so later tests don't run under it. Being declared before the
    // dialog, it acts after the dialog is destroyed.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    CSoftSetDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    auto *combo = child<QComboBox>(dlg, "intervalCombo");
    QCOMPARE(combo->currentText(), QString::fromLatin1(stored));
    // The field the text is drawn in holds the longest item with a digit to
    // spare for the label's own margins.
    QStyleOptionComboBox option;
    // initFrom() copies the general widget state, such as the rectangle and font, but knows
    // nothing of combo boxes, so the text is set separately.
    option.initFrom(combo);
    option.currentText = combo->currentText();
    const QRect field
        = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // "300" stands for the longest item, "30", plus one digit.
    QVERIFY2(field.width() >= combo->fontMetrics().horizontalAdvance(QStringLiteral("300")),
        qPrintable(QStringLiteral("%1 px").arg(field.width())));
}

void TestCSoftSetDlg::watchRateOutOfRangeOpensAtDefault_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("slowest") << QByteArray("1") << 1;
    QTest::newRow("fastest") << QByteArray("50") << 50;
    QTest::newRow("above 50") << QByteArray("51") << 8;
    QTest::newRow("zero") << QByteArray("0") << 8;
    QTest::newRow("not a number") << QByteArray("abc") << 8;
}

// Both ends of the range, 1 and 50, are kept. Anything else falls back to 8 and not to the nearest
// limit, so 51 opens as 8 and confirming stores 8.
void TestCSoftSetDlg::watchRateOutOfRangeOpensAtDefault()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, shown);
    SettingsFixture fx("[main]\nwatchrate=" + stored + "\n");
    CSoftSetDlg dlg;
    QCOMPARE(child<QSpinBox>(dlg, "watchRateSpin")->value(), shown);
    dlg.slotSureClick();
    QCOMPARE(fx.stored(QStringLiteral("main/watchrate")).toInt(), shown);
}

void TestCSoftSetDlg::watchSettingsHaveTheirOwnGroup()
{
    SettingsFixture fx("");
    CSoftSetDlg dlg;
    dlg.show();
    // Widget positions are compared below, and they mean nothing until the layout has run for a
    // shown window.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Looks at the direct parent alone and gives null when that is not a group box, so a widget
    // moved into a nested container would fail the check.
    const auto groupOf = [](QWidget *widget) { return qobject_cast<QGroupBox *>(widget->parentWidget()); };
    const auto labelsIn = [](QGroupBox *group) {
        QStringList texts;
        for (QLabel *label : group->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };
    auto *check = child<QCheckBox>(dlg, "watchCheck");
    auto *rate = child<QSpinBox>(dlg, "watchRateSpin");
    QGroupBox *interval = groupOf(child<QComboBox>(dlg, "intervalCombo"));
    QGroupBox *watch = groupOf(check);
    QVERIFY(interval && watch);
    QCOMPARE(interval->title(), QStringLiteral("申请间隔秒数"));
    QCOMPARE(labelsIn(interval), QStringList{QStringLiteral("间隔秒数：")});
    QCOMPARE(watch->title(), QStringLiteral("即将上线监测"));
    QCOMPARE(groupOf(rate), watch);
    // Fixes both the number and the order of the labels, which the at(0) and at(1) lookups below
    // depend on.
    QCOMPARE(labelsIn(watch), (QStringList{QStringLiteral("每秒最多检测："), QStringLiteral("次")}));

    // Read from the left: the box, the label, the number and its unit.
    const QList<QLabel *> rateLabels = watch->findChildren<QLabel *>();
    // Each right edge must lie strictly left of the next left edge, so touching or overlapping
    // widgets fail too.
    QVERIFY(check->geometry().right() < rateLabels.at(0)->geometry().left());
    QVERIFY(rateLabels.at(0)->geometry().right() < rate->geometry().left());
    QVERIFY(rate->geometry().right() < rateLabels.at(1)->geometry().left());
}

void TestCSoftSetDlg::olderPasswordFormBecomesProtected()
{
    const QString password = QStringLiteral("oldsecret");
    SettingsFixture fx("[main]\nautologin=1\nlgpasswd=" + b64(password) + "\n");
    CSoftSetDlg dlg;
    QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text(), password);
    dlg.slotSureClick();

    const QString stored = fx.stored(QStringLiteral("main/lgpasswd")).toString();
    QVERIFY(stored.toLatin1() != b64(password));
    QVERIFY(protection::looksSealed(QByteArray::fromBase64(stored.toLatin1())));
    QCOMPARE(decodeProtectedText(stored), password);
}

void TestCSoftSetDlg::damagedStoredValuesOpenWithFallbacks()
{
    // A sealed-looking value that does not open, and Base64 full of foreign characters.
    SettingsFixture fx("");
    QByteArray sealed = protection::protect("x");
    // XOR with a nonzero value always changes the byte, so the sealed value is certain to be
    // damaged while its length and beginning stay the same.
    sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 0x55);
    // "!!!!" has no character of the Base64 alphabet and decodes to nothing. The 7 is neither 0
    // nor 1 and must leave the box unticked.
    fx.writeRaw("[main]\nlguser=!!!!\nlgpasswd=" + sealed.toBase64() + "\nautologin=7\n");
    fx.restart();
    CSoftSetDlg dlg;
    dlg.show();
    QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>(dlg, "userEdit")->text(), QString());
    QVERIFY(!child<QCheckBox>(dlg, "saveInfoCheck")->isChecked());
}

void TestCSoftSetDlg::untickedSaveInfoForgetsThePassword()
{
    SettingsFixture fx("[main]\nautologin=0\n");
    const QString user = QStringLiteral("someone");
    const QString password = QStringLiteral("pw密码");
    {
        CSoftSetDlg dlg;
        child<QCheckBox>(dlg, "saveInfoCheck")->setChecked(true);
        child<QLineEdit>(dlg, "userEdit")->setText(user);
        child<QLineEdit>(dlg, "passwordEdit")->setText(password);
        dlg.slotSureClick();
    }
    QVERIFY(protection::looksSealed(
        QByteArray::fromBase64(fx.stored(QStringLiteral("main/lgpasswd")).toString().toLatin1())));
    QVERIFY(hasStoredPassword(appSettings()));

    {
        CSoftSetDlg dlg;
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text(), password);
        child<QCheckBox>(dlg, "saveInfoCheck")->setChecked(false);
        dlg.slotSureClick();
    }
    // Gone from the file, not left there empty; the user name stays.
    QVERIFY(!fx.fileBytes().contains("lgpasswd"));
    QCOMPARE(fx.stored(QStringLiteral("main/lguser")).toString().toLatin1(), b64(user));
    QCOMPARE(fx.stored(QStringLiteral("main/autologin")).toInt(), 0);
    QCOMPARE(appSettings().lgPasswd, QString());
    QCOMPARE(appSettings().lgUser, user);
    QVERIFY(!hasStoredPassword(appSettings()));

    fx.restart();
    QCOMPARE(appSettings().lgPasswd, QString());
    QCOMPARE(appSettings().lgUser, user);
    CSoftSetDlg reopened;
    QCOMPARE(child<QLineEdit>(reopened, "passwordEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>(reopened, "userEdit")->text(), user);
    QVERIFY(!child<QCheckBox>(reopened, "saveInfoCheck")->isChecked());
}

void TestCSoftSetDlg::closingWithoutSureChangesNothing()
{
    SettingsFixture fx("[main]\nwaitsec=2\nlguser=" + b64(QStringLiteral("kept")) + "\n");
    // Taken before the dialog exists, so a write made merely by opening it would be noticed as
    // well.
    const QByteArray before = fx.fileBytes();
    {
        CSoftSetDlg dlg;
        dlg.show();
        child<QComboBox>(dlg, "intervalCombo")->setCurrentIndex(9);
        child<QLineEdit>(dlg, "userEdit")->setText(QStringLiteral("other"));
        dlg.close();
    }
    QCOMPARE(fx.fileBytes(), before);
    QCOMPARE(appSettings().waitSec, 2);
    QCOMPARE(appSettings().lgUser, QStringLiteral("kept"));
}

// Each dialog saves its own widgets and doesn't pick up what the other has stored meanwhile. Both
// start from 1; the file then goes to 5 and on to 9, so the last one confirmed wins.
void TestCSoftSetDlg::twoDialogsSaveWhatEachShows()
{
    SettingsFixture fx("[main]\nwaitsec=1\n");
    CSoftSetDlg first;
    CSoftSetDlg second;
    child<QComboBox>(first, "intervalCombo")->setCurrentIndex(5);
    child<QComboBox>(second, "intervalCombo")->setCurrentIndex(9);
    first.slotSureClick();
    QCOMPARE(fx.stored(QStringLiteral("main/waitsec")).toInt(), 5);
    second.slotSureClick();
    QCOMPARE(fx.stored(QStringLiteral("main/waitsec")).toInt(), 9);
    QCOMPARE(appSettings().waitSec, 9);
}

// A failed save must not hold the dialog open or undo the change in memory: the running program
// uses 12 while the file keeps its old content.
void TestCSoftSetDlg::unwritableFileStillClosesAndChangesMemory()
{
    SettingsFixture fx("[main]\nwaitsec=4\n");
    if (::geteuid() == 0) {
        // Permission bits do not stop root; a settings file that leads into /proc does.
        QFile::remove(fx.settingsPath());
        // /proc/version can be read but not written, even by root, so loading works and saving
        // fails.
        QVERIFY(QFile::link(QStringLiteral("/proc/version"), fx.settingsPath()));
    } else {
        QFile::setPermissions(fx.settingsPath(), QFile::ReadOwner);
        // The folder is locked too, because a save that writes a new file and renames it over the
        // old one needs write access to the folder and not to the file.
        QFile::setPermissions(fx.folder(), QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray before = fx.fileBytes();
    {
        CSoftSetDlg dlg;
        dlg.show();
        child<QComboBox>(dlg, "intervalCombo")->setCurrentIndex(12);
        QTest::mouseClick(sureButton(dlg), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }
    QCOMPARE(appSettings().waitSec, 12);
    QCOMPARE(fx.fileBytes(), before);
    // Without write access to the folder, the files in it could not be deleted afterwards.
    QFile::setPermissions(fx.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestCSoftSetDlg::notificationAddressIsSealed()
{
    // The address holds the user's push key: sealed like the password.
    SettingsFixture fx("[main]\nwaitsec=0\n");
    const QString address = QStringLiteral("https://api.day.app/K3yS3cr3tXYZ/");
    {
        CSoftSetDlg dlg;
        child<QLineEdit>(dlg, "notifyAddressEdit")->setText(QStringLiteral("  ") + address);
        child<QComboBox>(dlg, "notifyKindCombo")->setCurrentIndex(int(notify::Service::Bark));
        child<QCheckBox>(dlg, "notifyWinsOnlyCheck")->setChecked(true);
        QTest::mouseClick(sureButton(dlg), Qt::LeftButton);
    }
    QCOMPARE(appSettings().notifyAddress, address);
    QCOMPARE(appSettings().notifyKind, int(notify::Service::Bark));
    QCOMPARE(appSettings().notifyWinsOnly, 1);
    QVERIFY(!fx.fileBytes().contains("K3yS3cr3t"));
    QVERIFY(protection::looksSealed(
        QByteArray::fromBase64(fx.stored(QStringLiteral("notify/address")).toString().toLatin1())));
    fx.restart();
    CSoftSetDlg reopened;
    QCOMPARE(child<QLineEdit>(reopened, "notifyAddressEdit")->text(), address);
    QCOMPARE(child<QComboBox>(reopened, "notifyKindCombo")->currentText(), QStringLiteral("Bark"));
}

void TestCSoftSetDlg::testNotificationSaysWhatCameOfIt()
{
    SettingsFixture fx("[main]\nwaitsec=0\n");
    FixtureServer server;
    server.post("/ok", [](const FixtureRequest &, FixtureResponse &res) { res.setContent("{}", "application/json"); });
    server.post("/refused", [](const FixtureRequest &, FixtureResponse &res) { res.status = 401; });
    QVERIFY(server.start());
    CSoftSetDlg dlg;
    auto *answer = child<QLabel>(dlg, "notifyAnswer");
    const auto tryAddress = [&](const QString &address) -> QString {
        child<QLineEdit>(dlg, "notifyAddressEdit")->setText(address);
        auto *button = child<QPushButton>(dlg, "notifyTestButton");
        button->click();
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 15000))
            return QStringLiteral("(no answer)");
        return answer->text();
    };

    QCOMPARE(tryAddress(server.url(QStringLiteral("/ok"))), QStringLiteral("已发送"));
    QCOMPARE(tryAddress(server.url(QStringLiteral("/refused"))), QStringLiteral("HTTP 401"));
    QCOMPARE(tryAddress(QStringLiteral("http://127.0.0.1:1/none")), QStringLiteral("网络错误,未能连接"));
    QCOMPARE(tryAddress(QStringLiteral("http://push.example.com/key")), QStringLiteral("通知地址应使用 https"));
    QCOMPARE(server.count(QStringLiteral("POST /ok")), 1);
    // Nothing was saved by testing.
    QCOMPARE(appSettings().notifyAddress, QString());
}

VANTREL_TEST_MAIN(TestCSoftSetDlg)
#include "tst_csoftsetdlg.moc"
