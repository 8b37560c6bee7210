#include "app/cshowmainwin.h"
#include "browser/browserdrivers.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/protection.h"
#include "enum/enumqiangpage.h"
#include "rush/applystatus.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "signin/cloginweb.h"
#include "support/loopwait.h"
#include "support/runevents.h"

#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/enteronnextbox.h"
#include "support/pagefinders.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"
#include "support/webengineenv.h"

#include <QTest>

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What Tab visited on its way, for a failure message.
QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        return button->text() + (button->isEnabled() ? QString() : QStringLiteral("(off)"));
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Presses Tab on the focused widget until target has the focus, as a user
// does. Empty when it got there, else the widgets it went through.
QString tabTo(const QWidget *target)
{
    QStringList visited;
    for (int step = 0; step < 100; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (focus == target)
            return {};
        visited << describe(focus);
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return QStringLiteral("%1 not reached by Tab: %2").arg(describe(target), visited.join(QLatin1Char(',')));
}

// First row whose apply status is no longer the waiting one; -1 when none.
int rowWithStatus(const QTableWidget &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem *item = table.item(row, EnumQiangPage::ApplyStatusColumn);
        if (item && !item->text().isEmpty() && item->text() != waitingStatus().text)
            return row;
    }
    return -1;
}

} // namespace

// Fails the test where Tab cannot reach target.
#define TAB_TO(target)                                                                                                 \
    do {                                                                                                               \
        const QString missed = tabTo(target);                                                                          \
        QVERIFY2(missed.isEmpty(), qPrintable(missed));                                                                \
    } while (false)

// A whole run driven by keys alone against the demo site: focus moves only by
// Tab, text is typed, buttons are pressed with Enter and Space.
class TestKeyboardRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { failOnUnexpectedWarnings(); }
    void signInCollectRushAndPause();

private:
    QTemporaryDir m_dir;
    DemoSite m_site{smallSite()};

    static DemoSite::Options smallSite()
    {
        DemoSite::Options options;
        options.pages = 1;
        options.perPage = 4;
        return options;
    }
};

void TestKeyboardRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    const QString program = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(!writeDemoSettings(program, m_site, {{QStringLiteral("main/waitsec"), QStringLiteral("0")}}).isEmpty());
    appfolders::setProgramFolderOverride(program);
    protection::setKeyFilePath(m_dir.filePath(QStringLiteral("key/protect.key")));
    const QString appData = m_dir.filePath(QStringLiteral("appdata"));
    QVERIFY(QDir().mkpath(appData));
    qputenv("APPDATA", appData.toUtf8());
}

void TestKeyboardRun::cleanupTestCase()
{
    clearBrowserDrivers();
    QTest::qWait(50);
    appfolders::setProgramFolderOverride({});
}

void TestKeyboardRun::signInCollectRushAndPause()
{
    ScopedAnswers answers;
    CShowMainWin window;
    window.resize(1060, 600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *login = window.findChild<CLoginWeb *>(QStringLiteral("loginPanel"));
    auto *page = window.findChild<EnumQiangPage *>(QStringLiteral("enumPage"));
    QVERIFY(login && page);
    QTableWidget *table = tableOf(*page);
    QPushButton *rush = buttonOf(*page, "抢购");
    QPushButton *pause = buttonOf(*page, "暂停");
    QPushButton *selectAll = buttonOf(*page, "全选");
    QVERIFY(table && rush && pause && selectAll);

    // Sign in: Enter in the password field presses "登录".
    TAB_TO(login->findChild<QLineEdit *>(QStringLiteral("userEdit")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
    TAB_TO(login->findChild<QLineEdit *>(QStringLiteral("passwdEdit")));
    QTest::keyClicks(QApplication::focusWidget(), m_site.password());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *status = login->findChild<QLabel *>(QStringLiteral("statusLabel"));
    LOOP_TRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("状态:已登录")), 60000);

    // Collect the one list page: Tab lands on a line edit with its text selected.
    TAB_TO(page->findChild<QLineEdit *>(QStringLiteral("firstPageEdit")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    TAB_TO(page->findChild<QLineEdit *>(QStringLiteral("lastPageEdit")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    LOOP_TRY_COMPARE_WITH_TIMEOUT(answers.prompts().size(), 1, 30000);
    QVERIFY(table->rowCount() > 0);
    QVERIFY2(answers.prompts().first().contains(
                 QStringLiteral("所有商品已经采集完毕!共添加%1件商品。").arg(table->rowCount())),
        qPrintable(answers.prompts().first()));

    TAB_TO(selectAll);
    QTest::keyClick(selectAll, Qt::Key_Space);
    for (int row = 0; row < table->rowCount(); ++row)
        QCOMPARE(table->item(row, EnumQiangPage::NameColumn)->checkState(), Qt::Checked);

    // As soon as a row shows a status, the pause is pressed by keys.
    auto *run = page->findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    QVERIFY(run);
    bool statusShown = false;
    bool pausedByKeys = false;
    QString pauseMissed;
    AnsweredBox question;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, &window, [&] {
        if (rowWithStatus(*table) < 0)
            return;
        watch.stop();
        statusShown = true;
        pauseMissed = tabTo(pause);
        if (pauseMissed.isEmpty()) {
            // The real box, so that Enter meets its default button.
            CommonSk::QuestionHandler answering = CommonSk::setQuestionHandler({});
            EnterOnNextBox enter(question);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            CommonSk::setQuestionHandler(std::move(answering));
            pausedByKeys = !run->isRunning();
        }
        run->pause();
    });
    watch.start();
    // A run that shows no status is ended all the same, so that the fault
    // fails the test instead of hanging it.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &window, [run] { run->pause(); });
    deadline.start(60000);
    TAB_TO(rush);
    QTest::keyClick(rush, Qt::Key_Space);
    QVERIFY(waitUntilStopped(run, 70000));

    QVERIFY(statusShown);
    QVERIFY2(pauseMissed.isEmpty(), qPrintable(pauseMissed));
    QVERIFY(!question.text.isEmpty());
    QVERIFY(question.focused);
    QVERIFY2(question.text.contains(QStringLiteral("是否暂停所有枚举抢购？")), qPrintable(question.text));
    // Qt's own Chinese captions, with their keys.
    question.buttons.sort();
    QCOMPARE(question.buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
    QCOMPARE(question.pressed, QStringLiteral("是(&Y)"));
    QVERIFY(pausedByKeys);
    QVERIFY(!rushApplyActive());
    QVERIFY(rush->isEnabled());
    QVERIFY(buttonOf(*page, "采集")->isEnabled());
    const QJsonObject applies = m_site.stats().value(QStringLiteral("applies")).toObject();
    QVERIFY(applies.value(QStringLiteral("ok")).toInt() > 0);
    QCOMPARE(answers.prompts().size(), 1);
    QVERIFY(answers.questions().isEmpty());
}

int main(int argc, char **argv)
{
    prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    failOnUnexpectedWarnings();
    // As the program starts: Qt's Chinese button texts and the shipped skin.
    if (!CommonSk::installQtTranslation(&app))
        qFatal("qtbase_zh_CN.qm is missing: scripts/setup installs it");
    QFile style(QCoreApplication::applicationDirPath() + QStringLiteral("/jie.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    TestKeyboardRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardrun.moc"
