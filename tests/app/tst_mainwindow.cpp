/*
 * Checks the main window as a whole: layout, keyboard use, accessible names, cell widths, stored
 * placement and the tray menu. initTestCase first points the program folder, the key file and
 * APPDATA into one temporary folder; tests then build their own CShowMainWin there, and
 * writeSettingsFile replaces the settings where a test needs its own [main] lines. Message boxes
 * are answered by the shared m_answers, which tests empty before the step they check. A run is
 * imitated by holding a RushApplyActiveScope, so no real run has to start. main prepares the
 * screens before the application object exists, because the placement tests count on their exact
 * sizes.
 */
#include "app/cshowmainwin.h"
#include "app/singleinstance.h"
#include "app/toolwidget.h"
#include "common/commonsk.h"
#include "common/configzhong.h"
#include "core/appfolders.h"
#include "core/productstore.h"
#include "core/protection.h"
#include "core/runhistory.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "dialogs/historywindow.h"
#include "enum/enumqiangpage.h"
#include "kit/ctoolbutton.h"
#include "kit/elidedlabel.h"
#include "kit/pushbutton2.h"
#include "kit/titlewidget.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "rush/traymenu.h"
#include "signin/cloginweb.h"
#include "site/sitewords.h"

#include "support/enteronnextbox.h"
#include "support/freshsettingsfile.h"
#include "support/loopwait.h"
#include "support/pagefinders.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"
#include "support/webengineenv.h"

#include <QTest>

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>

#include <optional>

namespace {

// A part of the main window, found by its object name; null when missing.
template <typename T>
T *part(const CShowMainWin &window, const char *name)
{
    // The search goes through all levels of children. A widget that has the name but another type
    // gives null as well, so callers check the pointer before they rely on it.
    return window.findChild<T *>(QLatin1String(name));
}

// The test's settings file, before any main/ lines a test adds.
const QByteArray kSettings
    = "[show]\ntitle=X\n[weburl]\nloginurl=http://127.0.0.1:9/\nallgoodsurl=http://127.0.0.1:9/\n";

// The screens main() gives the offscreen platform: two of 1280 x 800 side by
// side, the left one primary.
const QRect kPrimaryScreen(0, 0, 1280, 800);
// The first size centred on the primary screen.
const QRect kCentred(110, 100, 1060, 600);

// Lets a change of size hints reach the window: each level of nested
// layouts passes it on with an event of its own.
void settleLayouts()
{
    // Sends layout requests alone, so timers and other waiting events do not run between two
    // measurements. A round with nothing posted does nothing; the count is just an upper bound for
    // the nesting.
    for (int level = 0; level < 20; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Finds an entry by its exact caption, the first one if several had it; null when there is none.
QAction *trayEntry(const TrayMenu &tray, const QString &text)
{
    for (QAction *action : tray.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The main window built from a settings file of its own, in a temporary program folder.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the check is
    // set up anew for every one of them.
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void cleanupTestCase();
    void titleAndLayoutFollowSettings();
    void accessibleTreeNamesEveryControl();
    void keyboardStartsAtTheToolBar();
    void historyButtonOpensOneWindow();
    void enterPressesTheFieldsButton_data();
    void enterPressesTheFieldsButton();
    void escapeDoesNothingAndCloseAsksDuringARun_data();
    void escapeDoesNothingAndCloseAsksDuringARun();
    void enterKeepsWhatAQuestionWouldDestroy_data();
    void enterKeepsWhatAQuestionWouldDestroy();
    void tabFollowsTheReadingOrder();
    void spaceTicksTheCurrentRow();
    void nameCellsShowTheirWholeText();
    void statusCellsShowTheirWholeText_data();
    void statusCellsShowTheirWholeText();
    void pageFieldsShowThreeDigits();
    void focusShowsTheButtonsFrame_data();
    void focusShowsTheButtonsFrame();
    void startUpPromptsBreakTheirLines_data();
    void startUpPromptsBreakTheirLines();
    void placementFromSettings_data();
    void placementFromSettings();
    void placementIsStored();
    void titleBarMaximises();
    void longSummaryKeepsTheWidth_data();
    void longSummaryKeepsTheWidth();
    void trayMenuFollowsTheRuns();
    void trayBringsTheWindowBack_data();
    void trayBringsTheWindowBack();
    void trayQuitAsksDuringARun();
    void trayEntriesDoWhatTheyAreGiven();

private:
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("program/tarnex.xdv")); }
    // The settings file anew, with mainLines in its [main] section.
    void writeSettingsFile(const QByteArray &mainLines);
    // Reads the file rather than appSettings(), so a test sees what was really written. QSettings
    // takes an unquoted value with commas for a list, and a list of several parts turns into an
    // empty text here; a geometry therefore compares equal only when the window wrote it in
    // quotes.
    QString stored(const char *key) const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

    // Holds the program folder, the key file and the APPDATA folder of all tests, and is deleted
    // with the test object when main ends.
    QTemporaryDir m_dir;
    // One object for all tests: prompts, questions and the chosen answer carry over from one test
    // to the next. Hence the take calls before a checked step, and the return to Yes after a test
    // that answered No.
    ScopedAnswers m_answers;
};

// Call it before building the window that is to read the lines. Truncating drops the keys of an
// earlier row, and since [main] comes last, mainLines needs no section header. A QVERIFY that
// fails here leaves just this method: the test is marked failed, but its caller runs on.
void TestMainWindow::writeSettingsFile(const QByteArray &mainLines)
{
    QFile settings(settingsPath());
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(kSettings + "[main]\n" + mainLines);
    settings.close();
    // Comes after close, when the whole content has been handed to the file.
    QVERIFY(markSettingsFileRewritten(settingsPath()));
}

// Runs once, before the first test. The redirections have to stand before any window is built,
// because the window opens its database and history below APPDATA and takes its title from the
// settings file. The file starts without a [main] section.
void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString program = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QFile settings(program + QStringLiteral("/tarnex.xdv"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(kSettings);
    settings.close();
    appfolders::setProgramFolderOverride(program);
    protection::setKeyFilePath(m_dir.filePath(QStringLiteral("key/protect.key")));
    // The checks of the database path and of the history path expect a Tarnex folder below this
    // one.
    qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
    QDir().mkpath(m_dir.filePath(QStringLiteral("appdata")));
}

void TestMainWindow::cleanupTestCase()
{
    appfolders::setProgramFolderOverride({});
}

// The title "X" stands in the [show] section of kSettings. It has to reach both the window and the
// TitleWidget, since a frameless window gets no title bar from the system.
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
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(73, 165, 236));
    QVERIFY(!window.windowIcon().isNull());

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
    // The first size is the smallest.
    QCOMPARE(window.minimumSize(), QSize(1060, 600));
    // Both sides are below the minimum, so Qt raises the size back to 1060 x 600 instead of taking
    // it.
    window.resize(900, 500);
    QCOMPARE(window.size(), QSize(1060, 600));
    // Title bar, tool bar, then the tabs with the sign-in panel to their right.
    QCOMPARE(titleBar->geometry().top(), 0);
    QCOMPARE(titleBar->height(), 20);
    // QRect::bottom() is the last row inside the rectangle: top 0 and height 20 give 19, so the
    // tool bar has to start at row 20, without gap or overlap.
    QCOMPARE(toolBar->geometry().top(), titleBar->geometry().bottom() + 1);
    QVERIFY(tabWidget->geometry().top() > toolBar->geometry().top());
    QVERIFY(loginPanel->geometry().left() >= tabWidget->geometry().right());

    // Building the window has opened the database, and the path shows that the APPDATA set in
    // initTestCase was used.
    QCOMPARE(productstore::openDatabasePath(),
        m_dir.filePath(QStringLiteral("appdata")) + QStringLiteral("/Tarnex/mlautarnex.dll"));
    QCOMPARE(appSettings().supportContact, builtInSupportContact());
    // A start with usable settings and folders has nothing to tell the user.
    QVERIFY(m_answers.prompts().isEmpty());
}

namespace {

// Every control below face that a user presses or types into, described by
// its class, object name and role, when assistive tools get no name for it.
void collectUnnamedControls(QAccessibleInterface *face, QStringList &unnamed)
{
    // Other roles, such as panes and labels, may go without a name; they are not reported but are
    // still searched for controls below them.
    static const QList<QAccessible::Role> controls = {QAccessible::Button, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::ComboBox, QAccessible::SpinBox};
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        // An accessible parent may count a child for which it hands out no interface; such a child
        // is passed over.
        if (!child)
            continue;
        if (controls.contains(child->role()) && child->text(QAccessible::Name).trimmed().isEmpty()) {
            // Parts that are no QObject of their own, such as table cells, have a null object
            // here; they are listed with "?" and an empty name.
            QObject *object = child->object();
            unnamed << QStringLiteral("%1 '%2' role %3")
                           .arg(QString::fromLatin1(object ? object->metaObject()->className() : "?"),
                               object ? object->objectName() : QString())
                           .arg(int(child->role()));
        }
        // Goes on below a control too, so an edit field inside a combo box is looked at like any
        // other.
        collectUnnamedControls(child, unnamed);
    }
}

} // namespace

// Gathers all unnamed controls before it fails, so one run of the test lists every one of them and
// not just the first.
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

// Checks where the keyboard starts without setting any focus itself. The window has to be active
// first: QApplication::focusWidget() is null while no window of the program is. The focus can
// arrive a little later than the activation, hence the comparison that retries.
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
    // The key click has already returned, so the dialog does not block its caller. It is searched
    // among the tool bar's direct children, which also fixes who its parent is.
    const QList<QDialog *> opened = toolBar->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first()->windowTitle(), QStringLiteral("代理合作"));
}

// Clicks twice on purpose: the second click has to find the window of the first one and not build
// another.
void TestMainWindow::historyButtonOpensOneWindow()
{
    CShowMainWin window;
    window.show();
    auto *button = part<CToolButton>(window, "historyButton");
    QVERIFY(button);
    QCOMPARE(button->caption(), QStringLiteral("<font color='yellow'>运行记录</font>"));
    button->click();
    button->click();
    const QList<HistoryWindow *> opened = window.findChildren<HistoryWindow *>();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first()->isVisible());
    QCOMPARE(opened.first()->windowTitle(), QStringLiteral("运行记录"));
    QCOMPARE(RunHistory::instance().path(),
        m_dir.filePath(QStringLiteral("appdata")) + QStringLiteral("/Tarnex/history.db"));
    // The path alone would not show that the history could be opened.
    QVERIFY(!RunHistory::instance().hasFailed());
}

void TestMainWindow::enterPressesTheFieldsButton_data()
{
    // The same 0 brings different prompts: in the first page field the one about numbers above
    // zero, in the last page field the one about the order of the two pages. The other field keeps
    // the text the window gave it.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt"); // what the pressed button says; empty: nothing pressed

    const QString signIn = QStringLiteral("提示|<font size=4 color='red'><B>请写入用户名和密码！</B></font>");
    const QString range = QStringLiteral("提示|<font size=5 color='red'><B>采集页数必须都大于0</B></font>");
    QTest::newRow("user name presses 登录") << "userEdit"
                                            << "" << signIn;
    QTest::newRow("password presses 登录") << "passwdEdit"
                                           << "" << signIn;
    QTest::newRow("first page presses 采集") << "firstPageEdit"
                                             << "0" << range;
    QTest::newRow("last page presses 采集")
        << "lastPageEdit"
        << "0" << QStringLiteral("提示|<font size=5 color='red'><B>采集页数必须按照从小到达顺序</B></font>");
    QTest::newRow("a check box presses nothing") << "maskBox"
                                                 << "" << QString();
}

// Return and the keypad's Enter are different keys to Qt and both have to work, so a row with a
// prompt expects it twice in a row, while the check box row expects none at all.
void TestMainWindow::enterPressesTheFieldsButton()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    CShowMainWin window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *widget = window.findChild<QWidget *>(field);
    QVERIFY(widget);
    // Rows for line edits set their text, an empty one included; the check box has no text to set.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    widget->setFocus();
    // Drops what building and showing the window may have said, so that what is compared below
    // comes from the two keys.
    m_answers.takePrompts();

    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClick(widget, Qt::Key_Enter);

    // Never the title bar's minimise entry, never closed.
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());
    const QStringList expected = prompt.isEmpty() ? QStringList() : QStringList{prompt, prompt};
    QCOMPARE(m_answers.takePrompts(), expected);
}

void TestMainWindow::escapeDoesNothingAndCloseAsksDuringARun_data()
{
    // The columns are whether a run goes, the answer given to the question, and whether the window
    // is gone after close(). Without a run the answer plays no part, because nothing is asked.
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no run: closing closes at once") << false << false << true;
    QTest::newRow("run, answer No: stays") << true << false << false;
    QTest::newRow("run, answer Yes: closes") << true << true << true;
}

void TestMainWindow::escapeDoesNothingAndCloseAsksDuringARun()
{
    QFETCH(bool, running);
    QFETCH(bool, yes);
    QFETCH(bool, closes);
    const QString question = QStringLiteral("提示|<font size=5 color=red><B>正在抢购,确定要退出吗？</B></font>");
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Engaged in the running rows only: the scope marks a run as active for as long as it lives.
    // Declared after the window, it ends before the window is destroyed.
    std::optional<RushApplyActiveScope> run;
    if (running)
        run.emplace();
    // Empties the list first, so that each comparison below sees the questions of one single step.
    m_answers.takeQuestions();
    m_answers.answerQuestions(yes);

    // A stray Escape neither closes the window nor asks: the collected
    // products would be gone with it.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QCOMPARE(m_answers.takeQuestions(), QStringList());

    // The window manager's close asks while a run goes.
    window.close();
    // A refused close leaves the window visible, so its visibility tells the outcome.
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(m_answers.takeQuestions(), running ? QStringList{question} : QStringList());

    // The title bar's close ends the process at once; only a No can be seen here.
    if (running && !yes) {
        part<TitleWidget>(window, "titleBar")->slotCloseApp();
        QVERIFY(window.isVisible());
        QCOMPARE(m_answers.takeQuestions(), QStringList{question});
    }
    // m_answers is shared with the tests that follow, and they count on Yes.
    m_answers.answerQuestions(true);
}

void TestMainWindow::enterKeepsWhatAQuestionWouldDestroy_data()
{
    // The text serves twice: it chooses the action to take, and it has to occur in the box that
    // this action brings up.
    QTest::addColumn<QString>("question");
    QTest::newRow("clear the collected products") << QStringLiteral("清空所有采集数据");
    QTest::newRow("clear the own links") << QStringLiteral("清空所有自定义商品链接");
    QTest::newRow("quit during a run") << QStringLiteral("确定要退出吗");
}

// Fills each table with one row, so that a question wrongly answered with Yes would show as a
// missing row, or as a closed window in the last case.
void TestMainWindow::enterKeepsWhatAQuestionWouldDestroy()
{
    // The real box, answered by Enter as a hurried user does: 否 is its
    // default wherever 是 destroys something.
    QFETCH(QString, question);
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *enumerated = window.findChild<EnumQiangPage *>();
    auto *own = window.findChild<ZiQiangPage *>();
    QVERIFY(enumerated && own);
    ShangPinInfo info;
    info.title = QStringLiteral("p");
    info.url = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    enumerated->appendProducts({info});
    own->addProductRow(QStringLiteral("http://127.0.0.1:9/goods/2.html"), 0);
    std::optional<RushApplyActiveScope> run;

    // Takes away the handler that m_answers put in, so that a real message box appears. The old
    // handler is kept, because without it the later tests would meet real boxes with nobody there
    // to answer them.
    const CommonSk::QuestionHandler answering = CommonSk::setQuestionHandler({});
    AnsweredBox seen;
    {
        // Has to exist before the action starts, as the action does not go on until its box is
        // answered. The braces end it before the old handler returns.
        EnterOnNextBox enter(seen);
        if (question == QStringLiteral("清空所有采集数据")) {
            enumerated->slotClear();
        } else if (question == QStringLiteral("清空所有自定义商品链接")) {
            own->slotClearAllZiLink();
        } else {
            // Closing asks nothing while no run is active, so this case needs one; clearing the
            // tables asks without it.
            run.emplace();
            window.close();
        }
    }
    CommonSk::setQuestionHandler(answering);
    // Proves first that the expected box came up; without it the pressed button and the untouched
    // tables would say nothing.
    QVERIFY2(seen.text.contains(question), qPrintable(seen.text));
    QCOMPARE(seen.pressedButton, QMessageBox::No);
    // All three results are checked in every row: whichever question was asked, No must leave both
    // tables and the window as they were.
    QCOMPARE(tableOf(*enumerated)->rowCount(), 1);
    QCOMPARE(own->findChild<QTableWidget *>(QStringLiteral("linkTable"))->rowCount(), 1);
    QVERIFY(window.isVisible());
}

void TestMainWindow::tabFollowsTheReadingOrder()
{
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QList<CToolButton *> &tools = part<ToolWidget>(window, "toolBar")->toolButtons();
    auto *history = part<QWidget>(window, "historyButton");
    auto *tabs = part<QTabWidget>(window, "tabWidget");

    // "运行记录" ends the tool bar.
    tools.last()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), history);

    // What Tab reaches after the tool bar, named by object name or caption.
    auto *titleBar = part<QWidget>(window, "titleBar");
    // Tab goes round: after the last table, the title bar comes again.
    const auto walk = [history, titleBar] {
        // Each walk starts at the same widget, the last stop before the part to be checked. The 80
        // steps are a limit, so that a focus that never comes round to the title bar ends the loop
        // instead of hanging it.
        history->setFocus();
        QStringList seen;
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || titleBar->isAncestorOf(focus))
                break;
            // Buttons go by their caption, other widgets by object name. The tab bar gets a fixed
            // word, as it is recognised by its type.
            if (auto *button = qobject_cast<QAbstractButton *>(focus); button && !button->text().isEmpty())
                seen << button->text();
            else
                seen << (qobject_cast<QTabBar *>(focus) ? QStringLiteral("tabs") : focus->objectName());
        }
        return seen;
    };

    // A filled table is left by Tab too; arrows move between its cells.
    ShangPinInfo first;
    first.title = QStringLiteral("p1");
    first.url = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    ShangPinInfo second = first;
    second.url = QStringLiteral("http://127.0.0.1:9/goods/2.html");
    part<EnumQiangPage>(window, "enumPage")->appendProducts({first, second});
    QStringList seen = walk();
    // Two rows are in the table, yet it may appear once: if Tab went from cell to cell, the name
    // would be listed again and again.
    QCOMPARE(seen.count(QStringLiteral("productTable")), 1);
    QCOMPARE(seen.mid(0, 5),
        (QStringList{QStringLiteral("userEdit"), QStringLiteral("passwdEdit"), QStringLiteral("显示星号密码"),
            QStringLiteral("登录"), QStringLiteral("tabs")}));
    for (const QString &button : {QStringLiteral("采集"), QStringLiteral("抢购"), QStringLiteral("暂停"),
             QStringLiteral("清空所有"), QStringLiteral("全选")}) {
        // Has to come before the comparison below: indexOf gives -1 for a missing caption, and -1
        // is less than the table's place.
        QVERIFY2(seen.contains(button), qPrintable(seen.join(QLatin1Char(','))));
        QVERIFY2(seen.indexOf(button) < seen.indexOf(QStringLiteral("productTable")), qPrintable(button));
    }
    QCOMPARE(seen.last(), QStringLiteral("productTable"));

    // Widgets of a tab that is not shown take no focus, so this walk meets the second page's
    // buttons, even where a caption such as "抢购" is on both pages.
    tabs->setCurrentIndex(1);
    seen = walk();
    for (const QString &button : {QStringLiteral("增加"), QStringLiteral("删除"), QStringLiteral("清空所有"),
             QStringLiteral("抢购"), QStringLiteral("暂停")})
        QVERIFY2(seen.contains(button), qPrintable(seen.join(QLatin1Char(','))));
    QCOMPARE(seen.last(), QStringLiteral("linkTable"));
}

// The key is sent with the current cell in column 3, while the check state is read from column 0:
// the whole row answers to Space, not just the cell that holds the box.
void TestMainWindow::spaceTicksTheCurrentRow()
{
    CShowMainWin window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *page = part<EnumQiangPage>(window, "enumPage");
    ShangPinInfo product;
    product.title = QStringLiteral("p1");
    product.url = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    page->appendProducts({product});
    auto *table = part<QTableWidget>(window, "productTable");
    table->setFocus();
    // Any cell of the row: the box sits in the name cell.
    table->setCurrentCell(0, 3);
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    // A second press has to undo the first, so the key toggles and does not merely tick.
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
}

void TestMainWindow::nameCellsShowTheirWholeText()
{
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ShangPinInfo product;
    product.title = QStringLiteral("一个名字很长很长很长很长很长很长很长很长很长很长很长很长的试用商品");
    product.url = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    part<EnumQiangPage>(window, "enumPage")->appendProducts({product});
    auto *table = part<QTableWidget>(window, "productTable");
    // Ticking writes the name cell anew; the whole name still shows.
    QTest::keyClick(table, Qt::Key_Space);
    table->setCurrentCell(0, 0);
    QTest::keyClick(table, Qt::Key_Space);
    // visualItemRect is in the viewport's coordinates, so the help event goes to the viewport and
    // not to the table.
    const QPoint inCell = table->visualItemRect(table->item(0, 0)).center();
    // Qt sends such an event itself once the mouse has rested for a while; sending it by hand
    // saves the wait. The global position is where the tip would open.
    QHelpEvent hover(QEvent::ToolTip, inCell, table->viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(table->viewport(), &hover);
    // The tip has to hold the full title, however much of it the column has room for.
    QTRY_COMPARE(QToolTip::text(), product.title);
}

void TestMainWindow::statusCellsShowTheirWholeText_data()
{
    // Both pages are tested with the same steps, but a run of the other kind may write other
    // texts, so the kind goes along with the table's name.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("products");
    QTest::addColumn<RunKind>("kind");
    QTest::newRow("enumerated") << "enumPage"
                                << "enumProducts" << RunKind::Enumerated;
    QTest::newRow("custom") << "ziPage"
                            << "ziProducts" << RunKind::Custom;
}

void TestMainWindow::statusCellsShowTheirWholeText()
{
    QFETCH(QString, page);
    QFETCH(QString, products);
    QFETCH(RunKind, kind);
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The page has to be the shown one, so that its table is laid out when its columns are
    // measured.
    part<QTabWidget>(window, "tabWidget")->setCurrentWidget(window.findChild<QWidget *>(page));
    auto *table = window.findChild<ProductTable *>(products);
    QVERIFY(table);
    // A single blank row is enough, as every text is written into row 0 in turn.
    table->appendRows({NewProductRow{}});

    // Every cell a run writes, at a three-digit pass, and every state a page lists.
    using namespace sitewords;
    const int pass = 100;
    QList<ApplyStatusUpdate> updates;
    for (const QString &caption : {kApplyNow, kComingSoon, kEnded, kStillAChance, kApplied}) {
        // Tries each caption with the option off and on, since the status may depend on it. A
        // combination for which applyStatusFor returns nothing writes no cell and is left out.
        for (int option : {0, 1}) {
            if (const auto update = applyStatusFor(caption, option, pass, kind))
                updates << *update;
        }
        // A row that waits for its turn, beside each state a page can list for it.
        updates << ApplyStatusUpdate{waitingStatus(), listedState(caption)};
    }
    // Statuses that do not come from a button caption are added by hand, again with three-digit
    // numbers: pass 100 and error 404.
    updates << ApplyStatusUpdate{notLoadedStatus(pass), listedState(kAwaitingMore)}
            << ApplyStatusUpdate{signedOutStatus(pass), listedState(kApplying)}
            << ApplyStatusUpdate{refusedLinkStatus(), {}} << ApplyStatusUpdate{linkErrorStatus(404), {}};

    QTableWidget *cells = table->widget();
    // sizeHintForColumn is public on the base class only.
    const QAbstractItemView *view = cells;
    // Measures after each single write. With one row, the column's size hint is that of the text
    // just written, so a failure names the very text that does not fit.
    for (const ApplyStatusUpdate &update : updates) {
        table->writeStatus(0, update);
        // The width the cell's own font and margins need for its whole text.
        for (int column : {table->columns().applyStatus, table->columns().state}) {
            QVERIFY2(cells->columnWidth(column) >= view->sizeHintForColumn(column),
                qPrintable(QStringLiteral("%1: %2 px, needs %3 px")
                               .arg(cells->item(0, column)->text())
                               .arg(cells->columnWidth(column))
                               .arg(view->sizeHintForColumn(column))));
        }
    }
}

// Works out the space for text the way the line edit does when it paints, because the widget's own
// width also counts the frame and padding of the style sheet.
void TestMainWindow::pageFieldsShowThreeDigits()
{
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const char *name : {"firstPageEdit", "lastPageEdit"}) {
        auto *edit = part<QLineEdit>(window, name);
        QVERIFY(edit);
        edit->setText(QStringLiteral("100"));
        // The room QLineEdit draws its text in: the style's contents, less
        // the text margins and the 2 px it keeps on either side.
        QStyleOptionFrame option;
        // initFrom fills in what all style options share, but not the frame's line width; that is
        // asked of the style below, or the contents rectangle would come out wrong.
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const int room = contents.width() - edit->textMargins().left() - edit->textMargins().right() - 2 * 2;
        const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 1;
        QVERIFY2(room >= needed,
            qPrintable(QStringLiteral("%1: %2 px for %3 px").arg(QLatin1String(name)).arg(room).arg(needed)));
    }
}

void TestMainWindow::focusShowsTheButtonsFrame_data()
{
    // The rows stand for three ways of painting: a tab within a tab bar, a check box that paints
    // itself, and a cell painted by its table's viewport.
    QTest::addColumn<QString>("widget");
    QTest::newRow("current tab") << "tabs";
    QTest::newRow("开启待追加") << "keepWaitingBox";
    QTest::newRow("current cell") << "productTable";
}

void TestMainWindow::focusShowsTheButtonsFrame()
{
    QFETCH(QString, widget);
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ShangPinInfo product;
    product.title = QStringLiteral("p1");
    product.url = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    part<EnumQiangPage>(window, "enumPage")->appendProducts({product});

    // The widget that takes the focus, the one that paints the mark, and where.
    // The custom tab has a "开启待追加" of its own.
    QWidget *target = part<EnumQiangPage>(window, "enumPage")->findChild<QWidget *>(widget);
    QWidget *painted = target;
    QRect where;
    // No lookup by name is needed for the tab bar: it belongs to the window's tab widget and not
    // to the page, so the result of the search above is replaced here.
    if (widget == QStringLiteral("tabs")) {
        auto *tabs = part<QTabWidget>(window, "tabWidget")->tabBar();
        target = painted = tabs;
        where = tabs->tabRect(tabs->currentIndex());
    } else if (auto *table = qobject_cast<QTableWidget *>(target)) {
        table->setCurrentCell(0, 2);
        // The table takes the focus, but its cells are drawn on the viewport, and visualItemRect
        // is in the viewport's coordinates; the picture has to be taken there.
        painted = table->viewport();
        where = table->visualItemRect(table->item(0, 2));
    } else {
        QVERIFY(target);
        where = target->rect();
    }
    // The focus is given before the picture is taken, and waited for, because an unfocused widget
    // would show no mark.
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    // The colour of a focused button's frame, along at least one whole side.
    const QImage shown = painted->grab(where).toImage();
    // Counts exact matches of the colour over the whole area. A cell 80 wide and 20 high needs at
    // least 80 of them, as many as its top or bottom line has, so a few stray pixels are not
    // enough.
    int framePixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            framePixels += shown.pixelColor(x, y) == QColor(255, 196, 0) ? 1 : 0;
    }
    QVERIFY2(framePixels >= shown.width(),
        qPrintable(QStringLiteral("%1 of %2x%3").arg(framePixels).arg(shown.width()).arg(shown.height())));
}

void TestMainWindow::startUpPromptsBreakTheirLines_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("lines");
    // The last line of the first two prompts, built from the same contact the program uses, so
    // that a change of contact needs no change here.
    const QString contact = QStringLiteral("客服QQ:") + builtInSupportContact() + QStringLiteral("解决");
    QTest::newRow("data folder") << CShowMainWin::dataFolderFailurePrompt()
                                 << QStringList{QStringLiteral("程序因计算机权限无法安装，请联系"), contact};
    QTest::newRow("settings file") << ConfigZhong::missingFilePrompt()
                                   << QStringList{QStringLiteral("程序文件缺少，请重新安装程序或者联系"), contact};
    // The path goes in as an argument and has to come out unchanged on a line of its own.
    QTest::newRow("instance lock") << SingleInstance::failurePrompt(QStringLiteral("/run/user/0/corvanta.lock"))
                                   << QStringList{QStringLiteral("程序无法创建运行标记文件，不能启动。"),
                                          QStringLiteral("请检查此文件所在的文件夹是否可写："),
                                          QStringLiteral("/run/user/0/corvanta.lock")};
}

void TestMainWindow::startUpPromptsBreakTheirLines()
{
    QFETCH(QString, prompt);
    QFETCH(QStringList, lines);
    // The prompt box shows its text as Qt's rich text, which drops a tag it
    // does not know without breaking the line there.
    QTextDocument shown;
    shown.setHtml(prompt);
    // toPlainText writes a line break of the rich text as a newline, so the list has one entry for
    // each line the user sees; a missing or an additional break changes its length.
    QCOMPARE(shown.toPlainText().split(QLatin1Char('\n')), lines);
}

void TestMainWindow::placementFromSettings_data()
{
    QTest::addColumn<QByteArray>("geometry");
    QTest::addColumn<int>("maximized");
    QTest::addColumn<QRect>("expected"); // its normal geometry

    // Inside the left screen: 20 + 1100 = 1120 of 1280 across, and 30 + 650 = 680 of 800 down.
    QTest::newRow("where it was") << QByteArray("20,30,1100,650") << 0 << QRect(20, 30, 1100, 650);
    // The right screen covers x from 1280 to 2559, and 1400 + 1100 = 2500 still lies within it.
    QTest::newRow("on the second screen") << QByteArray("1400,40,1100,650") << 0 << QRect(1400, 40, 1100, 650);
    QTest::newRow("maximised") << QByteArray("20,30,1100,650") << 1 << QRect(20, 30, 1100, 650);
    // QSettings reads the unquoted form as a list of four parts and the quoted one as a single
    // text; both have to give the same place.
    QTest::newRow("as the window writes it") << QByteArray("\"20,30,1100,650\"") << 0 << QRect(20, 30, 1100, 650);
    // 2600 is beyond 2559, the last column of the right screen, so no part of the window would
    // show.
    QTest::newRow("on a screen taken away") << QByteArray("2600,40,1100,650") << 0 << kCentred;
    // The window would cover x from -500 to 599: 600 of its 1100 columns are on the screen, and
    // that is still not enough to keep the place.
    QTest::newRow("half off the screens") << QByteArray("-500,40,1100,650") << 0 << kCentred;
    // The place itself would fit, but 800 x 500 is below the minimum of 1060 x 600; the whole
    // geometry is dropped, its position included.
    QTest::newRow("smaller than the first size") << QByteArray("20,30,800,500") << 0 << kCentred;
    QTest::newRow("not a geometry") << QByteArray("20x30x1100x650") << 0 << kCentred;
    // The largest 32-bit int: adding the width to it would overflow, so such a value tests the
    // arithmetic as well as the range.
    QTest::newRow("numbers past any screen") << QByteArray("2147483647,0,1100,650") << 0 << kCentred;
    // The default place leaves equal margins on the primary screen: (1280 - 1060) / 2 = 110 and
    // (800 - 600) / 2 = 100.
    QTest::newRow("nothing stored") << QByteArray() << 0 << kCentred;
    // The two settings are read independently: an unreadable geometry does not cost the maximised
    // state.
    QTest::newRow("maximised, no geometry") << QByteArray("junk") << 1 << kCentred;
    // -1 is a mark for placementFromSettings, which then writes "yes" in place of a number; the
    // window has to take that as not maximised.
    QTest::newRow("maximised, not a number") << QByteArray("20,30,1100,650") << -1 << QRect(20, 30, 1100, 650);
}

void TestMainWindow::placementFromSettings()
{
    QFETCH(QByteArray, geometry);
    QFETCH(int, maximized);
    QFETCH(QRect, expected);
    // The expected rectangles are worked out for exactly these screens. With another platform, or
    // if the screen file could not be written, the test is skipped and does not fail.
    if (QGuiApplication::screens().size() != 2 || QGuiApplication::primaryScreen()->geometry() != kPrimaryScreen)
        QSKIP("needs the two offscreen screens main() sets up");
    const QByteArray maximizedLine = maximized < 0 ? QByteArray("window_maximized=yes\n")
                                                   : "window_maximized=" + QByteArray::number(maximized) + "\n";
    writeSettingsFile("window_geometry=" + geometry + "\n" + maximizedLine);

    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.isMaximized(), maximized == 1);
    // Where it goes back to from maximised (the offscreen platform cannot
    // take a window that started maximised back there itself).
    QCOMPARE(window.normalGeometry(), expected);
    // A maximised window's own geometry is the room it fills on the screen, so it is compared in
    // the other rows alone.
    if (maximized != 1)
        QCOMPARE(window.geometry(), expected);
    // Unusable settings are replaced without a word to the user.
    QVERIFY(m_answers.takePrompts().isEmpty());
}

void TestMainWindow::placementIsStored()
{
    // Clears what the rows of placementFromSettings left in the file, so the window starts with
    // its first size and not maximised.
    writeSettingsFile("window_geometry=\nwindow_maximized=0\n");
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A move is stored once the window has stayed put a moment.
    window.move(60, 70);
    // Polls the file, as the write comes some time after the move. The size is stored along with
    // the position, though only the position changed.
    LOOP_TRY_COMPARE(stored("main/window_geometry"), QStringLiteral("60,70,1060,600"));
    QCOMPARE(stored("main/window_maximized"), QStringLiteral("0"));

    // Closed maximised: the size it comes back to, and that it was maximised.
    window.resize(1100, 650);
    window.showMaximized();
    QVERIFY(window.isMaximized());
    // No waiting after this: closing itself has to store the placement, without the delay that
    // follows a move.
    window.close();
    QVERIFY(!window.isVisible());
    // Position from the move, size from the resize: the normal geometry is stored, not that of the
    // maximised window, or there would be nothing to go back to.
    QCOMPARE(stored("main/window_geometry"), QStringLiteral("60,70,1100,650"));
    QCOMPARE(stored("main/window_maximized"), QStringLiteral("1"));
    // The settings held in memory have to agree with the file.
    QCOMPARE(appSettings().windowGeometry, QStringLiteral("60,70,1100,650"));
}

void TestMainWindow::titleBarMaximises()
{
    // Qt Test runs the slots in the order they are declared, and placementIsStored leaves
    // window_maximized=1 behind. Without this reset the window would start maximised, and the
    // double click would restore it.
    writeSettingsFile("");
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect normal = window.geometry();
    auto *titleBar = part<TitleWidget>(window, "titleBar");
    auto *maxButton = titleBar->findChild<PushButton2 *>(QStringLiteral("maxButton"));
    QVERIFY(maxButton);

    // Half the width is clear of the controls at the ends, and 10 is the middle of the 20 pixel
    // high bar.
    QTest::mouseDClick(titleBar, Qt::LeftButton, {}, QPoint(titleBar->width() / 2, 10));
    QVERIFY(window.isMaximized());
    QCOMPARE(maxButton->toolTip(), QStringLiteral("还原"));
    // The pictures are not in this test's program folder, so the button has
    // no size to click on; its signal stands in for the click.
    Q_EMIT maxButton->clicked();
    QVERIFY(!window.isMaximized());
    // Restoring has to bring back the exact place and size from before, not merely leave the
    // maximised state.
    QCOMPARE(window.geometry(), normal);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
}

void TestMainWindow::longSummaryKeepsTheWidth_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("run");
    QTest::newRow("enumerated") << "enumPage"
                                << "enumRun";
    QTest::newRow("custom") << "ziPage"
                            << "ziRun";
}

void TestMainWindow::longSummaryKeepsTheWidth()
{
    QFETCH(QString, page);
    QFETCH(QString, run);
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tab = window.findChild<QWidget *>(page);
    part<QTabWidget>(window, "tabWidget")->setCurrentWidget(tab);
    // Searched below the page and not below the window, because both pages have a label of this
    // name.
    auto *summary = tab->findChild<ElidedLabel *>(QStringLiteral("runSummary"));
    auto *tabRun = tab->findChild<RushApplyRun *>(run);
    auto *table = tab->findChild<QTableWidget *>();
    QVERIFY(summary && tabRun && table);
    // Pending layout work is finished first; otherwise a late first layout could be taken for a
    // change caused by the long line.
    settleLayouts();
    const int tableWidth = table->width();

    // A pass's line, as the run writes it, far wider than the table.
    PassSummary pass;
    pass.roundNo = 123456;
    // All three flags are set to lengthen the line, and the 300 letters added below make sure that
    // it cannot fit.
    pass.siteDown = pass.recordFailed = pass.throttled = true;
    const QString line = summaryLine(pass) + QStringLiteral(" · ") + QString(300, QLatin1Char('W'));
    // Sends the signal a run would send, so the page shows the line without a run being started.
    Q_EMIT tabRun->lineChanged(line);
    settleLayouts();

    QCOMPARE(window.width(), 1060);
    // The width alone is not enough: a larger minimum hint would force the window wider at a later
    // layout.
    QVERIFY2(window.minimumSizeHint().width() <= 1060, qPrintable(QString::number(window.minimumSizeHint().width())));
    QCOMPARE(table->width(), tableWidth);
    // The label keeps the whole line as its text and tool tip; just the drawn text is cut, and it
    // ends in the ellipsis character U+2026.
    QCOMPARE(summary->text(), line);
    QCOMPARE(summary->toolTip(), line);
    QVERIFY(summary->shownText().endsWith(QChar(0x2026)));
}

// The window is not shown in this test, as the menu's entries have to follow the runs without it.
void TestMainWindow::trayMenuFollowsTheRuns()
{
    CShowMainWin window;
    auto *tray = part<TrayMenu>(window, "trayMenu");
    QVERIFY(tray);
    QCOMPARE(tray->window(), static_cast<QWidget *>(&window));
    QStringList entries;
    for (const QAction *action : tray->menu()->actions()) {
        // Separators are actions too, but have no caption to compare.
        if (!action->isSeparator())
            entries << action->text();
    }
    QCOMPARE(
        entries, (QStringList{QStringLiteral("显示窗口"), QStringLiteral("暂停所有抢购"), QStringLiteral("退出")}));
    QAction *pauseAll = trayEntry(*tray, QStringLiteral("暂停所有抢购"));
    QVERIFY(!pauseAll->isEnabled());

    // A run that starts or stops sets the entry, open menu or not.
    auto *run = part<RushApplyRun>(window, "ziRun");
    QVERIFY(run);
    std::optional<RushApplyActiveScope> going;
    // The scope changes the state and the signal merely announces it. The state has to change
    // first, because the entry is set from it when the signal arrives.
    going.emplace();
    Q_EMIT run->started();
    QVERIFY(pauseAll->isEnabled());
    going.reset();
    Q_EMIT run->stopped();
    QVERIFY(!pauseAll->isEnabled());
    // So does the menu as it opens.
    going.emplace();
    // No started signal is sent this time, so the entry still has its old state until the menu is
    // about to open; that is the moment it has to look again.
    Q_EMIT tray->menu()->aboutToShow();
    QVERIFY(pauseAll->isEnabled());
    going.reset();
    Q_EMIT tray->menu()->aboutToShow();
    QVERIFY(!pauseAll->isEnabled());
    // These two do not depend on a run and stay usable after the last one has ended.
    QVERIFY(trayEntry(*tray, QStringLiteral("显示窗口"))->isEnabled());
    QVERIFY(trayEntry(*tray, QStringLiteral("退出"))->isEnabled());
}

void TestMainWindow::trayBringsTheWindowBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("minimised"); // else hidden
    QTest::addColumn<bool>("back");
    QTest::newRow("click on the icon, minimised") << "click" << true << true;
    QTest::newRow("click on the icon, hidden") << "click" << false << true;
    QTest::newRow("double click on the icon") << "double click" << true << true;
    QTest::newRow("显示窗口, minimised") << "显示窗口" << true << true;
    QTest::newRow("显示窗口, hidden") << "显示窗口" << false << true;
    QTest::newRow("middle click on the icon") << "middle click" << true << false;
}

void TestMainWindow::trayBringsTheWindowBack()
{
    QFETCH(QString, how);
    QFETCH(bool, minimised);
    QFETCH(bool, back);
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Two different ways to be out of sight: a minimised window still counts as visible to Qt, a
    // hidden one does not, so bringing it back takes different steps.
    if (minimised) {
        window.showMinimized();
        QVERIFY(window.isMinimized());
    } else {
        window.hide();
    }
    auto *tray = part<TrayMenu>(window, "trayMenu");
    // The row named after the menu entry triggers that entry. The others are turned into the
    // reason the system tray reports, with the middle click as what remains.
    if (how == QStringLiteral("显示窗口"))
        trayEntry(*tray, how)->trigger();
    else
        tray->activate(how == QStringLiteral("click")   ? QSystemTrayIcon::Trigger
                : how == QStringLiteral("double click") ? QSystemTrayIcon::DoubleClick
                                                        : QSystemTrayIcon::MiddleClick);
    // Both conditions are needed: after a middle click the window is still visible in Qt's sense,
    // but minimised, and that has to give false.
    QCOMPARE(window.isVisible() && !window.isMinimized(), back);
}

void TestMainWindow::trayQuitAsksDuringARun()
{
    // The title bar's close: while a run goes the user is asked, and No
    // keeps the program; the window comes forward to ask.
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Starts out of sight, so that the two checks at the end can show that the question brought
    // the window forward.
    window.showMinimized();
    const RushApplyActiveScope run;
    m_answers.takeQuestions();
    // The answer has to be No: a Yes would end the whole process, and with it the test.
    m_answers.answerQuestions(false);
    trayEntry(*part<TrayMenu>(window, "trayMenu"), QStringLiteral("退出"))->trigger();
    QCOMPARE(m_answers.takeQuestions(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>正在抢购,确定要退出吗？</B></font>")});
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    m_answers.answerQuestions(true);
}

void TestMainWindow::trayEntriesDoWhatTheyAreGiven()
{
    // A plain widget and two counters take the main window's place, so this tests the menu by
    // itself: which function an entry calls, how often, and whether the window comes forward.
    QWidget window;
    int pauses = 0;
    int quits = 0;
    TrayMenu tray(
        &window, [&pauses] { ++pauses; }, [&quits] { ++quits; });
    QAction *pauseAll = trayEntry(tray, QStringLiteral("暂停所有抢购"));
    {
        const RushApplyActiveScope run;
        // Needed because no run sends a signal here: the entry would stay disabled, and triggering
        // a disabled action does nothing.
        tray.refresh();
        // The question comes over the window, not over nothing.
        pauseAll->trigger();
        QCOMPARE(pauses, 1);
        QVERIFY(window.isVisible());
    }
    // The scope has ended with its block, so no run is active when the quit entry is triggered.
    window.hide();
    trayEntry(tray, QStringLiteral("退出"))->trigger();
    QCOMPARE(quits, 1);
    // With no run there is nothing to ask: the window stays out of the way.
    QVERIFY(!window.isVisible());
    // Still one: quitting has not called the pause function as well.
    QCOMPARE(pauses, 1);
}

// The order matters: the platform plugin reads its configuration while QApplication is being
// built, so the environment has to be ready before that, and the style sheet can be set only
// afterwards.
int main(int argc, char **argv)
{
    // The main window warms the browser engine up.
    prepareWebEngineTestEnvironment();
    // Room for the window's first size, and a second screen to leave it on.
    QTemporaryDir screens;
    // Any other platform keeps its real screens; placementFromSettings then skips itself unless
    // they happen to match.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(screens.filePath(QStringLiteral("screens.json")));
        if (config.open(QIODevice::WriteOnly)) {
            // Same scale and 96 dpi on both screens, so that one unit is one pixel and the numbers
            // in the tests hold. The right screen begins at x 1280, just where the left one ends.
            config.write(R"({"screens": [
                {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                {"name": "right", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            config.close();
            // Replaces the plain platform name by one that carries the file's path. The folder is
            // a local of main, so the file is there as long as the application runs.
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    failOnUnexpectedWarnings();
    // The shipped style sheet, as the program loads it: it decides the sizes.
    QFile style(QCoreApplication::applicationDirPath() + QStringLiteral("/jie.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    // Built after the application and therefore destroyed before it, together with its temporary
    // folder and the shared answers.
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
