// The window "运行记录" over a temporary history: rows newest first, the
// filters, the totals line, the failure line, the keyboard.

#include "core/clock.h"
#include "core/runhistory.h"
#include "dialogs/historywindow.h"

#include "support/testmain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using runhistory::Event;
using runhistory::Kind;

namespace {

// setCurrentText(kEnum) in the filter test needs a combo entry with exactly this text; a combo
// that is not editable keeps its old choice when nothing matches.
const QString kEnum = QStringLiteral("枚举抢购");
const QString kCustom = QStringLiteral("自定义抢购");
// Every recorded age counts back from this noon: an event 10 minutes old is stamped 11:50:00.
const QDateTime kNow(QDate(2024, 3, 1), QTime(12, 0, 0));

// Looks a child up by object name and type and gives null when either differs. The callers use the
// result unchecked, so a renamed widget crashes the test instead of failing a comparison.
template <typename T>
T *part(const QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Reads the display texts through the view's model, so the list has the filtered rows in the order
// the user sees.
QStringList column(const QTableView *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsNewestFirstAndFilters();
    void followsTheHistoryLive();
    void failedHistoryShowsTheFailureLine();
    void keyboardAloneAndEscapeCloses();
    void ownerKeepsOneWindow();

private:
    qint64 record(Kind kind, int minutesAgo, const QString &tab, const QString &product, qint64 runId = 0);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RunHistory> m_history;
};

void TestHistoryWindow::init()
{
    failOnUnexpectedWarnings();
    Clock::setNowFunction([] { return kNow; });
    m_dir = std::make_unique<QTemporaryDir>();
    m_history = std::make_unique<RunHistory>(m_dir->filePath(QStringLiteral("history.db")));
}

void TestHistoryWindow::cleanup()
{
    // The history goes before the folder, because destroying the folder deletes the database file
    // the history works on.
    m_history.reset();
    m_dir.reset();
    Clock::setNowFunction({});
}

// Returns the id of the stored event. The id of a RunStarted event serves as runId for the events
// of that run, and any id can be passed to update(). A runId of 0 ties the event to no run.
qint64 TestHistoryWindow::record(Kind kind, int minutesAgo, const QString &tab, const QString &product, qint64 runId)
{
    Event event;
    event.kind = kind;
    event.time = kNow.addSecs(-60 * minutesAgo);
    event.tab = tab;
    event.product = product;
    event.runId = runId;
    return m_history->record(event);
}

void TestHistoryWindow::listsNewestFirstAndFilters()
{
    // The events are recorded oldest first, so the reversed order expected below comes from the
    // window and not from the order of these calls.
    const qint64 enumRun = record(Kind::RunStarted, 90, kEnum, QString());
    record(Kind::Won, 80, kEnum, QStringLiteral("e1"), enumRun);
    const qint64 customRun = record(Kind::RunStarted, 30, kCustom, QString());
    record(Kind::Clicked, 20, kCustom, QStringLiteral("c1"), customRun);
    // This event carries no tab, and the expected rows keep it when a single tab is chosen.
    record(Kind::SessionEnded, 10, QString(), QString());

    HistoryWindow window(m_history.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("运行记录"));
    QVERIFY(!window.isModal());
    auto *table = part<QTableView>(window, "historyTable");
    QCOMPARE(column(table, 0).first(), QStringLiteral("2024-03-01 11:50:00"));
    QCOMPARE(column(table, 2), QStringLiteral("登录失效 点击 运行开始 抢购成功 运行开始").split(QLatin1Char(' ')));
    // The newest run of any tab, still going.
    auto *totals = part<QLabel>(window, "historyTotals");
    // The custom run began 30 minutes before kNow and has no end, hence 30分0秒. The win belongs to
    // the other run's id and is not counted, so it reads 0.
    QCOMPARE(totals->text(), QStringLiteral("本次运行 30分0秒 · 抢购成功 0 · 点击 1 · 重新登录 0 · 网站无法访问 0秒"));
    QVERIFY(part<QLabel>(window, "historyFailure")->isHidden());

    auto *tabs = part<QComboBox>(window, "historyTabFilter");
    auto *kinds = part<QComboBox>(window, "historyKindFilter");
    QCOMPARE(tabs->itemText(0), QStringLiteral("全部标签页"));
    QCOMPARE(kinds->itemText(0), QStringLiteral("全部类型"));
    QCOMPARE(kinds->count(), 1 + int(runhistory::allKinds().size()));
    tabs->setCurrentText(kEnum);
    // Choosing the tab drops the two custom rows; the event without a tab stays on top.
    QCOMPARE(column(table, 2), QStringLiteral("登录失效 抢购成功 运行开始").split(QLatin1Char(' ')));
    // The totals move to the chosen tab's newest run: 90 minutes read 1小时30分, with the seconds
    // left out once hours are shown.
    QCOMPARE(
        totals->text(), QStringLiteral("本次运行 1小时30分 · 抢购成功 1 · 点击 0 · 重新登录 0 · 网站无法访问 0秒"));
    kinds->setCurrentText(QStringLiteral("抢购成功"));
    QCOMPARE(column(table, 3), QStringList{QStringLiteral("e1")});
    // Lifting the tab filter leaves the kind filter in force, so the single win remains.
    tabs->setCurrentIndex(0);
    QCOMPARE(column(table, 3), QStringList{QStringLiteral("e1")});
    kinds->setCurrentIndex(0);
    QCOMPARE(table->model()->rowCount(), 5);
}

void TestHistoryWindow::followsTheHistoryLive()
{
    const qint64 run = record(Kind::RunStarted, 60, kEnum, QString());
    HistoryWindow window(m_history.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = part<QTableView>(window, "historyTable");
    auto *totals = part<QLabel>(window, "historyTotals");

    const qint64 clicked = record(Kind::Clicked, 5, kEnum, QStringLiteral("new"), run);
    // Compared without waiting, so the table must have taken the new event in by the time record()
    // returns.
    QCOMPARE(column(table, 3).first(), QStringLiteral("new"));
    QCOMPARE(column(table, 4).first(), QStringLiteral("点击 1 次"));
    // The update rewrites the count of an existing event: its row changes from 1 to 6 clicks and
    // no row is added.
    QVERIFY(m_history->update(clicked, 6, QDateTime()));
    QCOMPARE(column(table, 4).first(), QStringLiteral("点击 6 次"));
    QVERIFY(totals->text().contains(QStringLiteral("点击 6")));

    // The line follows the clock while the window is open.
    Clock::setNowFunction([] { return kNow.addSecs(125); });
    // 60 minutes plus 125 seconds make 1 hour, 2 minutes and 5 seconds. The space that ends the
    // prefix proves that the seconds are left out.
    QTRY_VERIFY(totals->text().startsWith(QStringLiteral("本次运行 1小时2分 ")));

    // A new run takes the line over.
    record(Kind::RunStarted, 0, kCustom, QString());
    QCOMPARE(table->model()->rowCount(), 3);
    // The run is stamped kNow while the clock stands 125 seconds later, hence 2分5秒.
    QVERIFY(totals->text().startsWith(QStringLiteral("本次运行 2分5秒 ")));
}

void TestHistoryWindow::failedHistoryShowsTheFailureLine()
{
    // A folder where the file should be: nothing can be written.
    const QString path = m_dir->filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(path));
    RunHistory history(path);
    HistoryWindow window(&history);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *failure = part<QLabel>(window, "historyFailure");
    QVERIFY(failure->isVisible());
    QCOMPARE(failure->text(), QStringLiteral("运行记录无法保存"));
    QCOMPARE(failure->palette().color(failure->foregroundRole()), QColor(Qt::red));
    QCOMPARE(part<QTableView>(window, "historyTable")->model()->rowCount(), 0);

    // A history that fails while the window is open says so then: another
    // program holds the file's write lock.
    HistoryWindow sound(m_history.get());
    sound.show();
    auto *soundFailure = part<QLabel>(sound, "historyFailure");
    QVERIFY(!soundFailure->isVisible());
    const QString name = QStringLiteral("other program");
    {
        // The inner block ends the life of the connection and its query before removeDatabase().
        // Qt warns when a connection is removed while in use, and init() makes unexpected warnings
        // fail the test.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(m_dir->filePath(QStringLiteral("history.db")));
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // An immediate transaction takes SQLite's write lock at once, without waiting for a first
        // write, so the record() below fails and returns 0.
        QVERIFY(lock.exec(QStringLiteral("begin immediate")));
        QCOMPARE(record(Kind::Won, 0, kEnum, QStringLiteral("lost")), 0);
        QVERIFY(lock.exec(QStringLiteral("rollback")));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    QTRY_VERIFY(soundFailure->isVisible());
}

void TestHistoryWindow::keyboardAloneAndEscapeCloses()
{
    record(Kind::Won, 1, kEnum, QStringLiteral("p"));
    HistoryWindow window(m_history.get());
    window.show();
    window.activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus checks have
    // to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), part<QWidget>(window, "historyTabFilter"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), part<QWidget>(window, "historyKindFilter"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), part<QWidget>(window, "historyTable"));
    // The key goes to the table, which holds the focus, and still has to close the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestHistoryWindow::ownerKeepsOneWindow()
{
    QWidget owner;
    HistoryWindow *first = HistoryWindow::showFor(&owner, m_history.get());
    QVERIFY(first->isVisible());
    QVERIFY(first->isWindow());
    QCOMPARE(HistoryWindow::showFor(&owner, m_history.get()), first);
    QCOMPARE(owner.findChildren<HistoryWindow *>().size(), 1);

    // The pointer turns null when the window is deleted. showFor() is called before that has been
    // waited for, so it must give a fresh window and not the closing one.
    QPointer<HistoryWindow> closed(first);
    first->close();
    HistoryWindow *second = HistoryWindow::showFor(&owner, m_history.get());
    QVERIFY(second->isVisible());
    QTRY_VERIFY(!closed);
    QCOMPARE(owner.findChildren<HistoryWindow *>(), QList<HistoryWindow *>{second});
}

VANTREL_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
