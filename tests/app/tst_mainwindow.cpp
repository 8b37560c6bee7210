#include "app/cshowmainwin.h"
#include "app/toolwidget.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/productstore.h"
#include "core/protection.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "enum/enumqiangpage.h"
#include "kit/ctoolbutton.h"
#include "kit/titlewidget.h"
#include "signin/cloginweb.h"

#include "support/scopedanswers.h"
#include "support/testmain.h"

#include <QtTest>

#include <QAccessible>
#include <QTabWidget>

#include <unistd.h>

namespace {

// A part of the main window, found by its object name; null when missing.
template <typename T>
T *part(const CShowMainWin &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

} // namespace

// The main window built from a settings file of its own, in a temporary program folder.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void cleanupTestCase();
    void titleAndLayoutFollowSettings();
    void accessibleTreeNamesEveryControl();
    void keyboardStartsAtTheToolBar();

private:
    QTemporaryDir m_dir;
    ScopedAnswers m_answers;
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
}

void TestMainWindow::cleanupTestCase()
{
    appfolders::setProgramFolderOverride({});
}

void TestMainWindow::titleAndLayoutFollowSettings()
{
    CShowMainWin window;
    auto *titleBar = part<TitleWidget>(window, "titleBar");
    auto *toolBar = part<ToolWidget>(window, "toolBar");
    auto *tabWidget = part<QTabWidget>(window, "tabWidget");
    auto *loginPanel = part<CLoginWeb>(window, "loginPanel");
    QVERIFY(titleBar && toolBar && tabWidget && loginPanel);
    QCOMPARE(window.windowTitle(), QStringLiteral("X"));
    QCOMPARE(titleBar->title(), QStringLiteral("X"));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(73, 165, 236));

    QCOMPARE(tabWidget->count(), 2);
    QCOMPARE(tabWidget->tabText(0), QStringLiteral("枚举抢购"));
    QCOMPARE(tabWidget->tabText(1), QStringLiteral("自定义抢购"));
    QCOMPARE(tabWidget->widget(0), static_cast<QWidget *>(part<EnumQiangPage>(window, "enumPage")));
    QCOMPARE(tabWidget->widget(1), static_cast<QWidget *>(part<ZiQiangPage>(window, "ziPage")));

    // Everything, the collection progress included, fits the 1060 x 600 window.
    QVERIFY2(window.minimumSizeHint().height() <= 600, qPrintable(QString::number(window.minimumSizeHint().height())));
    QVERIFY(window.minimumSizeHint().width() <= 1060);
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1060, 600));
    // Title bar, tool bar, then the tabs with the sign-in panel to their right.
    QCOMPARE(titleBar->geometry().top(), 0);
    QCOMPARE(titleBar->height(), 20);
    QCOMPARE(toolBar->geometry().top(), titleBar->geometry().bottom() + 1);
    QVERIFY(tabWidget->geometry().top() > toolBar->geometry().top());
    QVERIFY(loginPanel->geometry().left() >= tabWidget->geometry().right());

    QCOMPARE(productstore::openDatabasePath(),
        m_dir.filePath(QStringLiteral("appdata")) + QStringLiteral("/Tarnex/mlautarnex.dll"));
    QCOMPARE(appSettings().supportContact, builtInSupportContact());
    QVERIFY(m_answers.prompts().isEmpty());
}

namespace {

// Every control below face that a user presses or types into, described by
// its class, object name and role, when assistive tools get no name for it.
void collectUnnamedControls(QAccessibleInterface *face, QStringList &unnamed)
{
    static const QList<QAccessible::Role> controls = {QAccessible::Button, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::ComboBox, QAccessible::SpinBox};
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        if (!child)
            continue;
        if (controls.contains(child->role()) && child->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject *object = child->object();
            unnamed << QStringLiteral("%1 '%2' role %3")
                           .arg(QString::fromLatin1(object ? object->metaObject()->className() : "?"),
                               object ? object->objectName() : QString())
                           .arg(int(child->role()));
        }
        collectUnnamedControls(child, unnamed);
    }
}

} // namespace

void TestMainWindow::accessibleTreeNamesEveryControl()
{
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(face);
    // The tree holds both tabs' pages, the one not shown included.
    QStringList unnamed;
    collectUnnamedControls(face, unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
}

void TestMainWindow::keyboardStartsAtTheToolBar()
{
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *toolBar = part<ToolWidget>(window, "toolBar");
    QVERIFY(toolBar);
    const QList<CToolButton *> &buttons = toolBar->toolButtons();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(buttons.first()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(buttons.at(1)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    const QList<QDialog *> opened = toolBar->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first()->windowTitle(), QStringLiteral("代理合作"));
}

int main(int argc, char **argv)
{
    // The main window may start the browser engine, which refuses to run as
    // root inside its sandbox.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    failOnUnexpectedWarnings();
    // The shipped style sheet, as the program loads it: it decides the sizes.
    QFile style(QCoreApplication::applicationDirPath() + QStringLiteral("/jie.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
