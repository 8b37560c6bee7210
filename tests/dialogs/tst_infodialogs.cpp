/*
 * Tests the two dialogs that show a local page and the about dialog. The page tests run once per
 * row of addPageDialogRows(), whose factory builds the dialog inside the test, after a
 * SettingsFixture has set up the program folder. The about tests write a title and an address into
 * the fixture's settings and look for them in the labels. Links are watched through a handler
 * installed in linkopener, which outlives a single test, so cleanup() takes it away.
 */
#include "dialogs/aboutusdialog.h"
#include "dialogs/cdailidlg.h"
#include "dialogs/csoftexplaindlg.h"
#include "dialogs/linkopener.h"
#include "support/settingsfixture.h"
#include "support/testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <functional>

// Test data columns hold their values as QVariant, which needs this declaration for the function
// type. It names the full type because the alias Factory comes later and stands for the same one.
Q_DECLARE_METATYPE(std::function<LocalPageDialog *()>)

namespace {

using Factory = std::function<LocalPageDialog *()>;

// The shipped pages lie beside the test executables, as they do beside the program.
QString shippedFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

} // namespace

class TestInfoDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup();
    void missingPageLeavesEmptyArea_data() { addPageDialogRows(); }
    void missingPageLeavesEmptyArea();
    void shippedPageIsShownAndLinksLeave_data() { addPageDialogRows(); }
    void shippedPageIsShownAndLinksLeave();
    void aboutShowsTitleAndVersion_data();
    void aboutShowsTitleAndVersion();
    void aboutSureHides();
    void aboutDragsWithLeftButtonOnly();
    void aboutSiteLinkOpensThroughOpener();

private:
    static void addPageDialogRows();
};

void TestInfoDialogs::cleanup()
{
    // The handlers capture a test's local list by reference, so one left installed would write to
    // a list that no longer exists.
    linkopener::setHandler({});
}

// Shared by both page tests. The rows hold factories rather than dialogs because a dialog must be
// built after the test's own fixture.
void TestInfoDialogs::addPageDialogRows()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("explain") << Factory([] { return new CSoftExplainDlg; }) << QStringLiteral("explain")
                             << QSize(546, 188);
    QTest::newRow("daili") << Factory([] { return new CDailiDlg; }) << QStringLiteral("daili") << QSize(424, 340);
}

void TestInfoDialogs::missingPageLeavesEmptyArea()
{
    QFETCH(Factory, make);
    QFETCH(QSize, size);
    SettingsFixture fx(""); // a program folder without pages or icons
    std::unique_ptr<LocalPageDialog> dlg(make());
    dlg->show();
    QVERIFY(dlg->browser()->toPlainText().isEmpty());
    // The window keeps its size even when there is no page to fill it.
    QCOMPARE(dlg->size(), size);
    QVERIFY(!(dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(fx.takePrompts().isEmpty());
}

void TestInfoDialogs::shippedPageIsShownAndLinksLeave()
{
    QFETCH(Factory, make);
    QFETCH(QString, file);
    SettingsFixture fx("");
    // The page is copied before the dialog is made, since its text is read right after
    // construction, without show() or a wait.
    QVERIFY(QFile::copy(shippedFile(file), fx.folder() + QLatin1Char('/') + file));
    std::unique_ptr<LocalPageDialog> dlg(make());
    const QString text = dlg->browser()->toPlainText();
    // Decoded as UTF-8: the Chinese caption survives.
    QVERIFY2(text.contains(file == QLatin1String("explain") ? QStringLiteral("使用介绍") : QStringLiteral("代理合作")),
        qPrintable(text.left(80)));
    // With openLinks off, QTextBrowser emits anchorClicked and does not load the target in place
    // of the page.
    QVERIFY(!dlg->browser()->openLinks());

    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    // Emitting the signal stands in for a mouse click on a link. The web address must reach the
    // handler and the file address must be dropped, while the page text stays as it was.
    Q_EMIT dlg->browser()->anchorClicked(QUrl(QStringLiteral("http://www.vantrel.cn/")));
    Q_EMIT dlg->browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://www.vantrel.cn/"))});
    QCOMPARE(dlg->browser()->toPlainText(), text);
}

void TestInfoDialogs::aboutShowsTitleAndVersion_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("version");
    // The version line takes the title from its V on: a title ending in V2.8 gives V2.8. A title
    // without a version is repeated whole, as the next row shows.
    QTest::newRow("default title") << QStringLiteral("Vantrel自动试用软件V2.8") << QStringLiteral("程序版本:V2.8");
    QTest::newRow("no version") << QStringLiteral("自动试用软件") << QStringLiteral("程序版本:自动试用软件");
    // Shown as the text it is: a picture tag draws nothing.
    QTest::newRow("markup") << QStringLiteral("<img src=x>V3.1") << QStringLiteral("程序版本:V3.1");
}

void TestInfoDialogs::aboutShowsTitleAndVersion()
{
    QFETCH(QString, title);
    QFETCH(QString, version);
    // The settings are given as bytes, so the Chinese title is encoded as UTF-8 by hand.
    SettingsFixture fx("[show]\ntitle=" + title.toUtf8() + "\nurl=http://site.example/\n");
    AboutUsDialog dlg;
    QCOMPARE(dlg.windowTitle(), title);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("titleLabel"))->text(), title);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("titleLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("versionLabel"))->text(), version);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("siteLabel"))->text(),
        QStringLiteral("软件官网:<a href = \"http://site.example/\">http://site.example/</a>"));
}

void TestInfoDialogs::aboutSureHides()
{
    SettingsFixture fx("");
    AboutUsDialog dlg;
    dlg.show();
    QPushButton *sure = dlg.findChild<QPushButton *>();
    QCOMPARE(sure->text(), QStringLiteral("确定"));
    QTest::mouseClick(sure, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
}

void TestInfoDialogs::aboutDragsWithLeftButtonOnly()
{
    SettingsFixture fx("");
    AboutUsDialog dlg;
    dlg.move(100, 100);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QPoint start = dlg.pos();
    const QPoint grip(10, 10);

    // Presses at the grip, moves by (30, 20) and releases there. The move is built by hand so that
    // it carries the held button and a matching global position, taken before the window has
    // moved.
    auto drag = [&dlg, grip](Qt::MouseButton button) {
        QTest::mousePress(&dlg, button, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)),
            QPointF(dlg.mapToGlobal(grip) + QPoint(30, 20)), Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &move);
        QTest::mouseRelease(&dlg, button, {}, grip + QPoint(30, 20));
    };

    drag(Qt::RightButton);
    // A drag with the right button leaves the window where it was; the same drag with the left
    // button shifts it by exactly the offset of the mouse.
    QCOMPARE(dlg.pos(), start);
    drag(Qt::LeftButton);
    QCOMPARE(dlg.pos(), start + QPoint(30, 20));
}

void TestInfoDialogs::aboutSiteLinkOpensThroughOpener()
{
    SettingsFixture fx("[show]\nurl=http://site.example/\n");
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    AboutUsDialog dlg;
    Q_EMIT dlg.findChild<QLabel *>(QStringLiteral("siteLabel"))->linkActivated(QStringLiteral("http://site.example/"));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://site.example/"))});
}

VANTREL_TEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
