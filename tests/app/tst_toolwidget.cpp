/*
 * Builds a ToolWidget, clicks its buttons and judges the outcome by the dialogs that turn up as
 * its direct children, by the signal it emits and by the links it opens. Every test that needs a
 * bar creates its SettingsFixture first, so the settings are in place when the bar is constructed.
 * The expected entries are written as one string of caption, dialog class and window title, and
 * describe() puts what a click made into that same form. The link test installs a handler that
 * records addresses, and cleanup() takes it out after every test. A last table loads the picture
 * files beside the executable and needs no bar.
 */
#include "app/toolwidget.h"

#include "dialogs/aboutusdialog.h"
#include "dialogs/cdailidlg.h"
#include "dialogs/cjiangx.h"
#include "dialogs/csoftexplaindlg.h"
#include "dialogs/linkopener.h"
#include "kit/ctoolbutton.h"
#include "signin/csoftsetdlg.h"
#include "support/settingsfixture.h"
#include "support/testmain.h"

#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

namespace {

// The dialogs the bar has opened so far, oldest first.
QList<QDialog *> openedDialogs(ToolWidget &bar)
{
    // New children are appended to the parent's list, which is why last() in the tests is the
    // newest dialog. A dialog owned by another dialog is not counted.
    return bar.findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
}

// Which dialog a click made, as "class|window title".
QString describe(QDialog *dialog)
{
    // A CDailiDlg titled 代理合作 gives "CDailiDlg|代理合作". The class name comes from the meta-object,
    // so it is that of the real class although the pointer is a plain QDialog.
    return QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char('|') + dialog->windowTitle();
}

} // namespace

// Keeps no state between tests: each bar lives on the stack of its test, and the dialogs it opened
// are its children and go with it.
class TestToolWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup();
    void entriesFollowDaili_data();
    void entriesFollowDaili();
    void everyClickOpensAnotherDialog();
    void historyButtonAsksForTheWindow();
    void unknownPositionsDoNothing();
    void contactAndChatLink();
    void shippedPicturesLoad_data();
    void shippedPicturesLoad();
};

// Qt Test runs this after each test and each data row, failed ones included. The handler of
// contactAndChatLink() refers to a local list, so it must not outlive that test.
void TestToolWidget::cleanup()
{
    linkopener::setHandler({});
}

void TestToolWidget::entriesFollowDaili_data()
{
    // The captions keep their font markup because caption() is compared as it stands.
    const QString explain = QStringLiteral("<font color='yellow'>使用介绍</font>|CSoftExplainDlg|使用介绍");
    const QString daili = QStringLiteral("<font color='yellow'>代理合作</font>|CDailiDlg|代理合作");
    const QString settings = QStringLiteral("<font color='yellow'>功能设置</font>|CSoftSetDlg|功能设置");
    const QString checkIn = QStringLiteral("<font color='yellow'>有奖参与</font>|CJiangX|有奖参与");
    const QString about = QStringLiteral("<font color='yellow'>关于软件</font>|AboutUsDialog|关于软件");
    QTest::addColumn<QByteArray>("daili");
    QTest::addColumn<QStringList>("expected"); // caption|dialog class|window title, in bar order
    QTest::newRow("daili 0") << QByteArray("0") << QStringList{explain, daili, settings, checkIn, about};
    // Only 1 takes the 代理合作 entry away. The rows for 2 and for text that is no number expect the
    // same five entries as 0.
    QTest::newRow("daili 1") << QByteArray("1") << QStringList{explain, settings, checkIn, about};
    QTest::newRow("daili 2") << QByteArray("2") << QStringList{explain, daili, settings, checkIn, about};
    QTest::newRow("daili not a number") << QByteArray("yes") << QStringList{explain, daili, settings, checkIn, about};
}

void TestToolWidget::entriesFollowDaili()
{
    QFETCH(QByteArray, daili);
    QFETCH(QStringList, expected);
    SettingsFixture fx("[main]\ndaili=" + daili + "\n");
    ToolWidget bar;
    bar.resize(1060, 70);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.height(), 70);

    const QList<CToolButton *> &buttons = bar.toolButtons();
    QCOMPARE(buttons.size(), expected.size());
    // Starting at -1 lets the first button stand at x 0.
    int lastX = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        QVERIFY2(buttons[i]->x() > lastX, "buttons stand left to right in bar order");
        lastX = buttons[i]->x();
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        const QList<QDialog *> dialogs = openedDialogs(bar);
        // Click i must leave i + 1 dialogs: one new one each time, with the earlier ones still
        // there.
        QCOMPARE(dialogs.size(), i + 1);
        QVERIFY(dialogs.last()->isVisible());
        // A modal dialog would shut the user out of the bar until it was closed.
        QVERIFY(!dialogs.last()->isModal());
        QCOMPARE(buttons[i]->caption() + QLatin1Char('|') + describe(dialogs.last()), expected[i]);
    }
}

void TestToolWidget::everyClickOpensAnotherDialog()
{
    SettingsFixture fx("");
    ToolWidget bar;
    bar.show();
    // Without a daili setting the bar has five entries and the settings stand at position 2. With
    // daili=1 they would have moved to position 1.
    CToolButton *settings = bar.toolButtons().at(2);
    QTest::mouseClick(settings, Qt::LeftButton);
    // The right button opens a dialog as the left one does, and a second one of the same class is
    // made instead of the first being raised.
    QTest::mouseClick(settings, Qt::RightButton);
    const QList<QDialog *> dialogs = openedDialogs(bar);
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(qobject_cast<CSoftSetDlg *>(dialogs[0]));
    QVERIFY(qobject_cast<CSoftSetDlg *>(dialogs[1]));
    QVERIFY(dialogs[0]->isVisible() && dialogs[1]->isVisible());
}

void TestToolWidget::historyButtonAsksForTheWindow()
{
    SettingsFixture fx("");
    ToolWidget bar;
    bar.show();
    // Looked up by object name, because toolButtons() does not list this button, as the check
    // below confirms.
    auto *history = bar.findChild<CToolButton *>(QStringLiteral("historyButton"));
    QVERIFY(history);
    QVERIFY(!bar.toolButtons().contains(history));
    QVERIFY(history->x() > bar.toolButtons().last()->x());
    QCOMPARE(history->caption(), QStringLiteral("<font color='yellow'>运行记录</font>"));
    // The spy has to be connected before the click, or the signal would go uncounted.
    QSignalSpy requested(&bar, &ToolWidget::historyRequested);
    QTest::mouseClick(history, Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // The main window keeps the one history window: the bar opens nothing itself.
    QVERIFY(openedDialogs(bar).isEmpty());
}

void TestToolWidget::unknownPositionsDoNothing()
{
    // daili=1 leaves four entries, so counted from zero "4" is the first position past the end.
    // The other strings are negative, empty or no whole number.
    SettingsFixture fx("[main]\ndaili=1\n");
    ToolWidget bar;
    for (const char *position : {"4", "-1", "", "x", "1.5"})
        bar.slotTurnPage(QString::fromLatin1(position));
    QVERIFY(openedDialogs(bar).isEmpty());
}

void TestToolWidget::contactAndChatLink()
{
    // The settings hold the number in base64, while the label is expected to show the plain
    // digits.
    SettingsFixture fx("[show]\nqq=" + QByteArray("123456").toBase64() + "\n");
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    ToolWidget bar;
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("contactLabel"))->text(),
        QStringLiteral("<font color='white' size=4><B>客服QQ:123456</B></font>"));
    auto *chat = bar.findChild<QLabel *>(QStringLiteral("chatLabel"));
    QVERIFY(chat->text().contains(QStringLiteral("target=\"blank\"")));
    QVERIFY(chat->text().contains(QStringLiteral("qq.gif")));
    QVERIFY(chat->text().endsWith(QStringLiteral("</B></font>")));

    const QString link = QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=123456&site=qq&menu=yes");
    // Inside the rich text each & of the address is written as &amp;, but the signal below carries
    // the plain address.
    QVERIFY(chat->text().contains(link.toHtmlEscaped()));
    // Emitting the signal directly spares the test from finding where the link is drawn in the
    // label.
    Q_EMIT chat->linkActivated(link);
    QCOMPARE(opened, QList<QUrl>{QUrl(link)});
}

void TestToolWidget::shippedPicturesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("minSide");
    for (const char *name : {"explain", "daili", "set", "jiang", "about", "history"})
        QTest::newRow(name) << QStringLiteral("icon/title/%1.ico").arg(QLatin1String(name)) << 16;
    QTest::newRow("Laugh") << QStringLiteral("icon/sysButton/Laugh.png") << 64;
    QTest::newRow("Sad") << QStringLiteral("icon/sysButton/Sad.png") << 64;
    QTest::newRow("qq.gif") << QStringLiteral("qq.gif") << 16;
}

void TestToolWidget::shippedPicturesLoad()
{
    QFETCH(QString, path);
    QFETCH(int, minSide);
    // The pictures ship beside every executable, the tests' included.
    const QPixmap picture(QCoreApplication::applicationDirPath() + QLatin1Char('/') + path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    // minSide applies to the shorter side, so a wide but flat picture would fail too.
    QVERIFY(qMin(picture.width(), picture.height()) >= minSide);
}

VANTREL_TEST_MAIN(TestToolWidget)
#include "tst_toolwidget.moc"
