/*
 * Drives the mail and check-in dialog through real clicks and key presses, over a settings file
 * that each test writes first. The fixture has to exist before the dialog, since the dialog fills
 * its fields and counter from the loaded settings. Results are then read from three places that
 * may differ on purpose: the dialog's widgets, the settings in memory and the stored file.
 * Restarting the fixture loads the file again, which shows what survives a new start. The date and
 * the opening of links go through replaceable functions, so the tests choose the day and no
 * browser starts.
 */
#include "dialogs/cjiangx.h"

#include "core/clock.h"
#include "dialogs/linkopener.h"
#include "kit/ctoolbutton.h"
#include "support/settingsfixture.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QDate kDay(2026, 3, 14);

void setToday(const QDate &day)
{
    // The day is captured by value because the function is called long after setToday() has
    // returned.
    Clock::setNowFunction([day] { return QDateTime(day, QTime(9, 30)); });
}

// Both values are written as plain base64, so "pw" becomes "cHc=". The dialog itself stores the
// password in sealed form, as closeKeepsMailFields() checks, so this also covers reading an
// unsealed one.
QByteArray mailIni(const QString &address, const QString &password, int save = 1)
{
    return "[mail]\naddress=" + address.toUtf8().toBase64() + "\npasswd=" + password.toUtf8().toBase64()
        + "\nsave=" + QByteArray::number(save) + "\n";
}

QString counter(CJiangX &dlg)
{
    return dlg.findChild<QLabel *>(QStringLiteral("counterLabel"))->text();
}

QLineEdit *field(CJiangX &dlg, const char *name)
{
    return dlg.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// A click on a mood button as the user makes it, in a dialog built from the current settings.
void checkInOnce(int mood)
{
    CJiangX dlg;
    dlg.show();
    QTest::mouseClick(dlg.moodButton(mood), Qt::LeftButton);
    // The dialog closes after a counted check-in and also after a repeated one on the same day.
    // Only refused input keeps it open.
    QVERIFY(!dlg.isVisible());
}

} // namespace

class TestCJiangX : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup();
    void oneCheckInPerDay();
    void refusedInputLeavesCounter_data();
    void refusedInputLeavesCounter();
    void closeKeepsMailFields();
    void escapeAlsoKeepsMailFields();
    void unsavedFieldsStartEmptyAfterRestart();
    void damagedMailPasswordOpensEmpty();
    void smtpButtonOpensTwoPages();
};

// Both functions are global and would outlive the test that set them. The link handler also refers
// to a list local to its test, so it must not stay in place for the next one.
void TestCJiangX::cleanup()
{
    Clock::setNowFunction({});
    linkopener::setHandler({});
}

// Three clicks over two days: 14 March takes the count from 0 to 1, a second click that day leaves
// it at 1, and 15 March makes it 2. The stored date moves only with a counted click.
void TestCJiangX::oneCheckInPerDay()
{
    SettingsFixture fx(mailIni(QStringLiteral("me@qq.com"), QStringLiteral("pw")));
    setToday(kDay);

    checkInOnce(0);
    QCOMPARE(fx.takePrompts(),
        QStringList{
            QStringLiteral("提示|<font color='red' size=5><B>感谢您的参与！请注意每个月月末的邮件。</B><BR></font>")});
    QCOMPARE(appSettings().mailClickNum, 1);
    QCOMPARE(appSettings().mailClickDate, kDay);
    QCOMPARE(fx.stored(QStringLiteral("mail/clicknum")).toInt(), 1);
    QCOMPARE(fx.stored(QStringLiteral("mail/clickdate")).toDate(), kDay);

    // Same day, after a restart and with the other mood: not counted.
    fx.restart();
    {
        CJiangX dlg;
        QCOMPARE(counter(dlg), QStringLiteral("<font size=8>1</font>"));
    }
    checkInOnce(1);
    QCOMPARE(fx.takePrompts(),
        QStringList{
            QStringLiteral("提示|<font color='red' size=5><B>今天已经提交过了！感谢您的参与！</B><BR></font>")});
    QCOMPARE(fx.stored(QStringLiteral("mail/clicknum")).toInt(), 1);

    // The next day counts again, on top of the old count.
    setToday(kDay.addDays(1));
    // Built here instead of through checkInOnce(), because the counter label has to be read after
    // the click and that helper's dialog is gone by then.
    CJiangX dlg;
    dlg.show();
    QTest::mouseClick(dlg.moodButton(1), Qt::LeftButton);
    QCOMPARE(counter(dlg), QStringLiteral("<font size=8>2</font>"));
    QCOMPARE(fx.stored(QStringLiteral("mail/clicknum")).toInt(), 2);
    QCOMPARE(fx.stored(QStringLiteral("mail/clickdate")).toDate(), kDay.addDays(1));
}

// Missing fields are reported ahead of a bad domain, so the row with nothing typed gets the first
// prompt. A password of blanks alone counts as missing.
void TestCJiangX::refusedInputLeavesCounter_data()
{
    const QString missing = QStringLiteral("提示|<font color='red' size=5><B>请先填写好邮件信息！</B><BR></font>");
    const QString domain = QStringLiteral(
        "提示|<font color='red' size=5><B>请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！</B><BR></font>");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("nothing typed") << QString() << QString() << missing;
    QTest::newRow("blank password") << QStringLiteral("me@qq.com") << QStringLiteral("  ") << missing;
    QTest::newRow("no at sign") << QStringLiteral("meqq.com") << QStringLiteral("pw") << domain;
    QTest::newRow("other domain") << QStringLiteral("me@example.com") << QStringLiteral("pw") << domain;
}

void TestCJiangX::refusedInputLeavesCounter()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, prompt);
    // The count starts at 5 with no date. A refused click must leave both alone; a date set here
    // would use up the day's check-in although nothing was counted.
    SettingsFixture fx("[mail]\nclicknum=5\n");
    setToday(kDay);
    CJiangX dlg;
    dlg.show();
    field(dlg, "addressEdit")->setText(address);
    field(dlg, "passwordEdit")->setText(password);
    QTest::mouseClick(dlg.moodButton(0), Qt::LeftButton);
    QCOMPARE(fx.takePrompts(), QStringList{prompt});
    QVERIFY(dlg.isVisible());
    QCOMPARE(counter(dlg), QStringLiteral("<font size=8>5</font>"));
    QCOMPARE(appSettings().mailClickNum, 5);
    QVERIFY(!appSettings().mailClickDate.isValid());
}

void TestCJiangX::closeKeepsMailFields()
{
    SettingsFixture fx("[mail]\nsave=1\n");
    LogCapture log;
    // Characters outside ASCII make the round trip depend on the encoding, and the space added
    // when typing shows where trimming takes place.
    const QString password = QStringLiteral("邮箱密码42");
    {
        CJiangX dlg;
        dlg.show();
        field(dlg, "addressEdit")->setText(QStringLiteral(" Me@QQ.com "));
        field(dlg, "passwordEdit")->setText(password + QStringLiteral(" "));
        QCOMPARE(field(dlg, "passwordEdit")->echoMode(), QLineEdit::Password);
        dlg.close();
    }
    // File: as typed; memory: trimmed.
    QCOMPARE(fx.stored(QStringLiteral("mail/address")).toString(), encodeBase64Text(QStringLiteral(" Me@QQ.com ")));
    QCOMPARE(appSettings().mailAddress, QStringLiteral("Me@QQ.com"));
    QCOMPARE(appSettings().mailPasswd, password);
    const QString stored = fx.stored(QStringLiteral("mail/passwd")).toString();
    // The stored text is base64 around a sealed block. Decoding it must return the password with
    // its trailing space, while neither the file nor the log may show it readable.
    QVERIFY(protection::looksSealed(QByteArray::fromBase64(stored.toLatin1())));
    QCOMPARE(decodeProtectedText(stored), password + QStringLiteral(" "));
    QVERIFY(!fx.fileBytes().contains(password.toUtf8()));
    QVERIFY(!fx.fileBytes().contains(password.toUtf8().toBase64()));
    QVERIFY(!log.mentions(password));

    fx.restart();
    CJiangX reopened;
    // The fields are filled from the values as typed, so the spaces come back after a restart
    // although the copy in memory had been trimmed.
    QCOMPARE(field(reopened, "addressEdit")->text(), QStringLiteral(" Me@QQ.com "));
    QCOMPARE(field(reopened, "passwordEdit")->text(), password + QStringLiteral(" "));
    QVERIFY(reopened.findChild<QCheckBox *>(QStringLiteral("saveCheck"))->isChecked());
}

// Escape is a way out of the dialog other than close(), and it has to write the fields too.
void TestCJiangX::escapeAlsoKeepsMailFields()
{
    SettingsFixture fx("[mail]\nsave=1\n");
    CJiangX dlg;
    dlg.show();
    field(dlg, "addressEdit")->setText(QStringLiteral("esc@126.com"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(decodeBase64Text(fx.stored(QStringLiteral("mail/address")).toString()), QStringLiteral("esc@126.com"));
}

// Unticking the box writes 0 to the file at once but leaves 1 in memory, so the running program
// goes on as before. Only the restart reads the 0, and then the fields open empty although the
// address is still in the file.
void TestCJiangX::unsavedFieldsStartEmptyAfterRestart()
{
    SettingsFixture fx(mailIni(QStringLiteral("me@163.com"), QStringLiteral("pw")));
    {
        CJiangX dlg;
        dlg.show();
        QCOMPARE(field(dlg, "addressEdit")->text(), QStringLiteral("me@163.com"));
        dlg.findChild<QCheckBox *>(QStringLiteral("saveCheck"))->setChecked(false);
        // File only: memory keeps the value loaded at start-up.
        QCOMPARE(fx.stored(QStringLiteral("mail/save")).toInt(), 0);
        QCOMPARE(appSettings().mailSave, 1);
        dlg.close();
    }
    // Still written at close, though the box is unticked.
    QCOMPARE(decodeBase64Text(fx.stored(QStringLiteral("mail/address")).toString()), QStringLiteral("me@163.com"));
    fx.restart();
    CJiangX dlg;
    QCOMPARE(field(dlg, "addressEdit")->text(), QString());
    QCOMPARE(field(dlg, "passwordEdit")->text(), QString());
    QVERIFY(!dlg.findChild<QCheckBox *>(QStringLiteral("saveCheck"))->isChecked());
}

void TestCJiangX::damagedMailPasswordOpensEmpty()
{
    SettingsFixture fx("");
    QByteArray sealed = protection::protect("secret");
    // One flipped bit leaves valid base64 whose sealed content no longer opens. The password must
    // then come up empty rather than as garbage, and the unreadable count "x" must show as 0.
    sealed[5] = char(sealed.at(5) ^ 0x01);
    fx.writeRaw("[mail]\nsave=1\naddress=@@@\npasswd=" + sealed.toBase64() + "\nclicknum=x\nclickdate=yesterday\n");
    fx.restart();
    setToday(kDay);
    CJiangX dlg;
    dlg.show();
    QCOMPARE(field(dlg, "passwordEdit")->text(), QString());
    QCOMPARE(counter(dlg), QStringLiteral("<font size=8>0</font>"));
}

void TestCJiangX::smtpButtonOpensTwoPages()
{
    SettingsFixture fx("[show]\nurl=http://site.example/\n[mail]\nsmtphelpurl=https://help.example/smtp\n");
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    CJiangX dlg;
    dlg.show();
    QPushButton *smtp = nullptr;
    // The button is found by its caption, so a changed caption fails at the check below instead of
    // clicking a null pointer.
    for (QPushButton *button : dlg.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("开启smtp方法"))
            smtp = button;
    }
    QVERIFY(smtp);
    QTest::mouseClick(smtp, Qt::LeftButton);
    // The order counts: the mail help page opens first, then the site's own page.
    QCOMPARE(opened,
        (QList<QUrl>{QUrl(QStringLiteral("https://help.example/smtp")), QUrl(QStringLiteral("http://site.example/"))}));
}

VANTREL_TEST_MAIN(TestCJiangX)
#include "tst_cjiangx.moc"
