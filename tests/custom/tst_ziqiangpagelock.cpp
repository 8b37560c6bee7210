// The custom-link tab over a link store that another program held locked
// while the tab started: no change until the whole list is read, the list
// read again once the lock goes, and "清空所有" deleting only what was shown.

#include "custom/ziqiangpage.h"

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/productstore.h"
#include "core/settingsstore.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/pagefinders.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

const QString kOther = QStringLiteral("other-program");

QStringList storedLinks()
{
    QStringList links;
    for (const productstore::StoredLink &link : productstore::storedLinks())
        links << link.link;
    return links;
}

// Passing false keeps database() from opening the connection, so cleanup() can fetch the handle
// whatever state a failed test left it in. If the connection was never added, the result is an
// invalid handle.
QSqlDatabase otherProgram()
{
    return QSqlDatabase::database(kOther, false);
}

} // namespace

class TestZiQiangPageLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void lockedAtStartIsReadAgain_data();
    void lockedAtStartIsReadAgain();

private:
    void openStore();
    // Gives the same address for the same number, so expected lists can be rebuilt by calling it
    // again: link(0) is product 100001 and link(9) is product 100010.
    QString link(int kind) const { return m_site->productUrl(100001 + kind).toString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<DemoSite> m_site;
    std::optional<ScopedAnswers> m_answers;
};

void TestZiQiangPageLock::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_site = std::make_unique<DemoSite>();
    QVERIFY2(m_site->start(), qPrintable(m_site->errorString()));
    new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
}

void TestZiQiangPageLock::init()
{
    failOnUnexpectedWarnings();
    const QString path = writeDemoSettings(m_dir.path(), *m_site);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
    // emplace() destroys the previous object first, so no prompt or queued answer passes from one
    // data row to the next.
    m_answers.emplace();
}

void TestZiQiangPageLock::cleanup()
{
    {
        // The rollback frees the exclusive lock if the test stopped before doing so itself. The
        // handle lives in its own block because removeDatabase() warns about a connection still in
        // use while any QSqlDatabase copy of it exists.
        QSqlDatabase other = otherProgram();
        QSqlQuery(other).exec(QStringLiteral("rollback"));
        other.close();
    }
    QSqlDatabase::removeDatabase(kOther);
    productstore::closeDatabase();
    // Comes after both connections are closed, and gives the next data row an empty store.
    QDir(m_dir.filePath(QStringLiteral("appdata"))).removeRecursively();
}

void TestZiQiangPageLock::openStore()
{
    const QString base = m_dir.filePath(QStringLiteral("appdata"));
    QVERIFY(QDir().mkpath(base));
    QVERIFY(productstore::initDatabase(base, m_dir.filePath(QStringLiteral("program"))));
}

void TestZiQiangPageLock::lockedAtStartIsReadAgain_data()
{
    QTest::addColumn<bool>("byTimer"); // else by the next change
    QTest::newRow("every 30 s while idle") << true;
    QTest::newRow("at the next change") << false;
}

void TestZiQiangPageLock::lockedAtStartIsReadAgain()
{
    QFETCH(bool, byTimer);
    openStore();
    const QStringList kept{link(0), link(1), link(2)};
    for (const QString &stored : kept)
        QVERIFY(productstore::insertLink(stored));
    // The store's own connection is closed first, so that nothing stands in the way of the
    // exclusive lock and the second openStore() meets a database that is already locked.
    productstore::closeDatabase();

    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOther);
    // Must name the very file that openStore() uses. SQLite would otherwise create a new one and
    // lock that, leaving the page free to read its list.
    other.setDatabaseName(m_dir.filePath(QStringLiteral("appdata/Tarnex/mlautarnex.dll")));
    QVERIFY(other.open());
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin exclusive")));
    openStore();
    auto page = std::make_unique<ZiQiangPage>();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), 0);
    QTRY_COMPARE(m_answers->prompts().size(), 1); // cannot be saved
    m_answers->takePrompts();

    // A row of a list cut short, as a reading stopped by the lock midway leaves it.
    page->addProductRow(link(0), 1);
    // The refused click must not use up this answer: in the "at the next change" row, the later
    // click on the same button adds link(8).
    m_answers->answerText(link(8));
    buttonOf(*page, "增加")->click();
    table->setCurrentCell(0, 0);
    buttonOf(*page, "删除")->click();
    buttonOf(*page, "清空所有")->click();
    // Changing the item's text stands for an edit typed in the cell. It is the fourth refused
    // change after add, delete and clear, and the page has to put link(0) back.
    table->item(0, ZiQiangPage::LinkColumn)->setText(link(9));
    const QString refused
        = QStringLiteral("提示|<font color=red size=4><B>链接列表尚未完整读取,请稍后再试。</B></font>");
    QTRY_COMPARE(m_answers->prompts().size(), 4);
    QCOMPARE(m_answers->takePrompts(), QStringList(4, refused));
    QVERIFY(m_answers->texts().isEmpty());
    // No question was asked, so clearing was refused ahead of its confirmation, just as adding was
    // refused ahead of its text input.
    QVERIFY(m_answers->questions().isEmpty());
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), link(0));

    QVERIFY(QSqlQuery(other).exec(QStringLiteral("rollback")));
    QStringList shown = kept;
    if (byTimer) {
        auto *timer = page->findChild<QTimer *>(QStringLiteral("linkRereadTimer"));
        QVERIFY(timer && timer->isActive());
        // Setting the interval of a running timer restarts it, so the test waits about 10 ms
        // instead of 30 s. The three stored links then replace the one row added by hand: the
        // count becomes 3, not 4.
        timer->setInterval(10);
        QTRY_COMPARE(table->rowCount(), kept.size());
    } else {
        // Here the click itself must read the list again before it adds, so the count is compared
        // at once, without waiting: three stored links plus link(8), which comes last.
        buttonOf(*page, "增加")->click();
        shown << link(8);
        QCOMPARE(table->rowCount(), shown.size());
    }
    for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(table->item(row, ZiQiangPage::LinkColumn)->text(), shown[row]);
    // The rebuilt rows load their details as loaded rows do.
    QTRY_VERIFY_WITH_TIMEOUT(!table->item(0, ZiQiangPage::NameColumn)->text().isEmpty(), 15000);

    // Stored by another program after the reading: never shown, never cleared.
    QSqlQuery insert(other);
    QVERIFY(insert.prepare(QStringLiteral("insert into tbProduct(murl) values(?)")));
    insert.addBindValue(link(5));
    QVERIFY(insert.exec());
    buttonOf(*page, "清空所有")->click();
    QCOMPARE(m_answers->questions().size(), 1);
    QCOMPARE(table->rowCount(), 0);
    // The three or four links shown are gone from the store as well, while link(5), which the
    // table never held, remains.
    QCOMPARE(storedLinks(), QStringList{link(5)});
    QVERIFY(m_answers->prompts().isEmpty());
}

VANTREL_TEST_MAIN(TestZiQiangPageLock)
#include "tst_ziqiangpagelock.moc"
