#include "app/cshowmainwin.h"
#include "core/appfolders.h"
#include "core/commonsk.h"
#include "core/productstore.h"
#include "core/protection.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "kit/titlewidget.h"
#include "kit/toolwidget.h"
#include "signin/cloginweb.h"

#include <QtTest>

#include <QTabWidget>

#include <unistd.h>

// The main window built from a settings file of its own, in a temporary program folder.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void titleAndLayoutFollowSettings();

private:
    QTemporaryDir m_dir;
    QStringList m_prompts;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString program = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QFile settings(program + QStringLiteral("/tarnex.xdv"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[show]\ntitle=X\n[weburl]\nloginurl=http://127.0.0.1:9/\nallgoodsurl=http://127.0.0.1:9/\n");
    settings.close();
    appfolders::setProgramFolderOverride(program);
    protection::setKeyFilePath(m_dir.filePath(QStringLiteral("key/protect.key")));
    qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
    QDir().mkpath(m_dir.filePath(QStringLiteral("appdata")));
    CommonSk::setPromptHandler([this](const QString &, const QString &message, QWidget *) {
        m_prompts << message;
        return 0;
    });
}

void TestMainWindow::cleanupTestCase()
{
    CommonSk::setPromptHandler({});
    appfolders::setProgramFolderOverride({});
}

void TestMainWindow::titleAndLayoutFollowSettings()
{
    CShowMainWin window;
    QCOMPARE(window.windowTitle(), QStringLiteral("X"));
    QCOMPARE(window.titleBar()->title(), QStringLiteral("X"));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(73, 165, 236));

    QCOMPARE(window.tabWidget()->count(), 2);
    QCOMPARE(window.tabWidget()->tabText(0), QStringLiteral("枚举抢购"));
    QCOMPARE(window.tabWidget()->tabText(1), QStringLiteral("自定义抢购"));
    QCOMPARE(window.tabWidget()->widget(0), static_cast<QWidget *>(window.enumPage()));

    // Everything, the collection progress included, fits the 1060 x 600 window.
    QVERIFY2(window.minimumSizeHint().height() <= 600, qPrintable(QString::number(window.minimumSizeHint().height())));
    QVERIFY(window.minimumSizeHint().width() <= 1060);
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1060, 600));
    // Title bar, tool bar, then the tabs with the sign-in panel to their right.
    QCOMPARE(window.titleBar()->geometry().top(), 0);
    QCOMPARE(window.titleBar()->height(), 20);
    QCOMPARE(window.toolBar()->geometry().top(), window.titleBar()->geometry().bottom() + 1);
    QVERIFY(window.tabWidget()->geometry().top() > window.toolBar()->geometry().top());
    QWidget *panel = window.loginPanel();
    QVERIFY(panel->geometry().left() >= window.tabWidget()->geometry().right());

    QCOMPARE(productstore::openDatabasePath(),
        m_dir.filePath(QStringLiteral("appdata")) + QStringLiteral("/Tarnex/mlautarnex.dll"));
    QCOMPARE(appSettings().supportContact, builtInSupportContact());
    QVERIFY(m_prompts.isEmpty());
}

int main(int argc, char **argv)
{
    // The main window may start the browser engine, which refuses to run as
    // root inside its sandbox.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The shipped style sheet, as the program loads it: it decides the sizes.
    QFile style(QCoreApplication::applicationDirPath() + QStringLiteral("/jie.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
