// The custom-link tab as the user drives it: adding, deleting, clearing and
// editing links kept in step with the link store, details read from the demo
// site's product pages, and a store that refuses writes.

#include "custom/ziqiangpage.h"

#include "browser/browserdrivers.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/clock.h"
#include "core/productstore.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"
#include "dialogs/linkopener.h"
#include "rush/rushapplyrun.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/hostileserver.h"
#include "support/pagefinders.h"
#include "support/runevents.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Demo products of category 1 come in a cycle of ten kinds, ids 100001 on.
int demoProductId(int kind)
{
    // kind counts from 0, so 0 gives 100001 and 8 gives 100009. The tests below use kind 8 as the
    // product whose page says the activity has ended.
    return 100001 + kind;
}

// Reads the store itself and not the page's table, so a test can compare the two. The order is the
// store's own, which the tests expect to match the rows.
QStringList storedLinks()
{
    QStringList links;
    for (const productstore::StoredLink &link : productstore::storedLinks())
        links << link.link;
    return links;
}

} // namespace

class TestZiQiangPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void addChecks_data();
    void addChecks();
    void rowsAndStoreStayInStep();
    void editedLinkIsStored();
    void editedLinkIsCheckedLikeAnAddedOne_data();
    void editedLinkIsCheckedLikeAnAddedOne();
    void errorPageIsNoProduct();
    void failedReadIsReadAgain_data();
    void failedReadIsReadAgain();
    void oddLinksAreData();
    void startUpListsAtOnceAndFillsLater();
    void unreadablePageIsStillListed();
    void storeThatRefusesWrites();
    void pauseAndKeepWaitingBox();
    void doubleClickOpensOnlyWebLinks();

private:
    void openStore();
    // The caller owns the page. Assigning the result to an existing pointer destroys the old page
    // only after the new one is built, and table pointers taken from the old page are then dead.
    std::unique_ptr<ZiQiangPage> restart();
    // Must be called before the click that asks for the text. An empty optional stands for a
    // cancelled dialog.
    void answer(const std::optional<QString> &text) { m_answers->answerText(text); }
    QString link(int kind) const { return m_site->productUrl(demoProductId(kind)).toString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<DemoSite> m_site;
    std::optional<ScopedAnswers> m_answers; // fresh for each test function
};

void TestZiQiangPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_site = std::make_unique<DemoSite>();
    // The site has to be running before the first init, because the demo settings are written from
    // it. A failure here makes Qt Test skip the test functions.
    QVERIFY2(m_site->start(), qPrintable(m_site->errorString()));
    new CommonSk(this);
    appfolders::setProgramFolderOverride(m_dir.path());
}

void TestZiQiangPage::init()
{
    failOnUnexpectedWarnings();
    // Written and loaded anew each time, since a test may change both the file and the settings in
    // memory, as pauseAndKeepWaitingBox does.
    const QString path = writeDemoSettings(m_dir.path(), *m_site);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
    // emplace destroys the previous object before building the new one, so prompts and queued
    // answers do not carry over to the next test.
    m_answers.emplace();
    openStore();
}

void TestZiQiangPage::cleanup()
{
    // doubleClickOpensOnlyWebLinks installs a handler that refers to a local list. It has to go
    // before another test could call it with that list gone.
    linkopener::setHandler({});
    // Closed before its folder is deleted: some platforms do not remove a file that is still open.
    productstore::closeDatabase();
    QDir(m_dir.filePath(QStringLiteral("appdata"))).removeRecursively();
}

void TestZiQiangPage::openStore()
{
    const QString base = m_dir.filePath(QStringLiteral("appdata"));
    QVERIFY(QDir().mkpath(base));
    QVERIFY(productstore::initDatabase(base, m_dir.filePath(QStringLiteral("program"))));
}

// What the next start of the tool shows: the store opened again, a new page.
std::unique_ptr<ZiQiangPage> TestZiQiangPage::restart()
{
    // The tests' links live on in the database file, so closing and opening it again shows what
    // was really saved.
    productstore::closeDatabase();
    openStore();
    auto page = std::make_unique<ZiQiangPage>();
    // With nothing pending the signal might not come and the wait would last its full 15 seconds.
    // The spy can be made after this test because no events are handled in between.
    if (page->detailsPending() > 0) {
        QSignalSpy idle(page.get(), &ZiQiangPage::detailsIdle);
        // Running out of time is not reported here; tests that need the details check
        // detailsPending or the cells themselves.
        idle.wait(15000);
    }
    return page;
}

void TestZiQiangPage::construction()
{
    ZiQiangPage page;
    QTableWidget *table = page.findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->columnCount(), 8);
    const QStringList headers{QStringLiteral("商品名称"), QStringLiteral("缩略图"), QStringLiteral("下单价"),
        QStringLiteral("抢购价"), QStringLiteral("申请状态"), QStringLiteral("商品状态"),
        QStringLiteral("商品链接(双击可打开)"), QStringLiteral("图片链接")};
    const QList<int> widths{135, 50, 80, 60, 145, 65, 165, 165};
    for (int column = 0; column < 8; ++column) {
        QCOMPARE(table->horizontalHeaderItem(column)->text(), headers[column]);
        QCOMPARE(table->columnWidth(column), widths[column]);
    }
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
    // Cells keep the default editing: a link is corrected in place.
    QVERIFY(table->editTriggers() != QAbstractItemView::NoEditTriggers);
    for (const char *caption : {"增加", "删除", "清空所有", "抢购", "暂停"}) {
        // The button is found by its caption. The pointer is checked before use, so a changed
        // caption fails with that caption as the message.
        QPushButton *button = buttonOf(page, caption);
        QVERIFY2(button, caption);
        QCOMPARE(button->size(), QSize(175, 25));
        QVERIFY(button->isEnabled());
    }
    QVERIFY(!page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->isChecked());
}

void TestZiQiangPage::addChecks_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QString>("prompt"); // empty: accepted
    QTest::addColumn<QString>("stored");
    // A recorded prompt is its title and its text joined by a bar, markup included, so a change in
    // wording or colour fails the comparison too.
    const QString failed = QStringLiteral("提示|<font color=red size=4><B>添加商品链接失败，请重新添加！</B></font>");
    const QString foreign
        = QStringLiteral("提示|<font color=red size=4><B>此链接非Tarnex官网链接，请重新添加！</B></font>");
    // The demo settings make the site's host the domain label.
    QTest::newRow("cancelled") << std::optional<QString>() << failed << QString();
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("   ")) << failed << QString();
    QTest::newRow("another site") << std::optional<QString>(QStringLiteral("http://example.org/goods/1.html"))
                                  << foreign << QString();
    QTest::newRow("label in the query") << std::optional<QString>(QStringLiteral("http://example.org/?from=127.0.0.1"))
                                        << QString() << QStringLiteral("http://example.org/?from=127.0.0.1");
    // The link is stored and shown without the blanks and the tab around it.
    QTest::newRow("blanks around") << std::optional<QString>(QStringLiteral("  http://127.0.0.1:1/goods/1.html\t"))
                                   << QString() << QStringLiteral("http://127.0.0.1:1/goods/1.html");
}

void TestZiQiangPage::addChecks()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, prompt);
    QFETCH(QString, stored);
    ZiQiangPage page;
    answer(typed);
    buttonOf(page, "增加")->click();
    // The whole list is compared, so an accepted link must bring no prompt and a refused one
    // exactly one.
    QCOMPARE(m_answers->prompts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
    QCOMPARE(storedLinks(), stored.isEmpty() ? QStringList() : QStringList{stored});
    QTableWidget *table = page.findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), stored.isEmpty() ? 0 : 1);
    if (!stored.isEmpty())
        QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), stored);
}

void TestZiQiangPage::rowsAndStoreStayInStep()
{
    auto page = restart();
    QSignalSpy idle(page.get(), &ZiQiangPage::detailsIdle);
    // The same link twice, and another: the second copy is refused.
    for (const QString &typed : {link(0), link(0), link(8)}) {
        answer(typed);
        buttonOf(*page, "增加")->click();
    }
    // Three clicks, one prompt. Taking the prompts also empties the list, which the last check of
    // this test relies on.
    QCOMPARE(m_answers->takePrompts(),
        QStringList{QStringLiteral("提示|<font color=red size=4><B>此链接已存在。</B></font>")});
    // A copy stored by an older version is still listed, and is a row of its own.
    QVERIFY(productstore::insertLink(link(0)));
    page = restart();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    // Rows follow the order of storing: link(0), link(8), then the copy. insertLink goes straight
    // to the store and so passes by the page's check for duplicates.
    QCOMPARE(table->rowCount(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(page->detailsPending() == 0, 15000);
    QCOMPARE(table->item(1, ZiQiangPage::StateColumn)->text(), QStringLiteral("活动结束"));
    QVERIFY(!table->item(0, ZiQiangPage::NameColumn)->text().isEmpty());
    QCOMPARE(table->item(0, ZiQiangPage::NameColumn)->foreground().color(), QColor(255, 0, 0));
    QCOMPARE(table->item(0, ZiQiangPage::ApplyStatusColumn)->text(), QStringLiteral("待申请"));
    QVERIFY(!table->item(0, ZiQiangPage::ImageLinkColumn)->text().isEmpty());
    // The thumbnail is an image loaded apart from the product page, so it gets a wait of its own
    // after detailsPending has reached 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        !table->item(0, ZiQiangPage::ThumbnailColumn)->data(Qt::DecorationRole).value<QPixmap>().isNull(), 15000);

    // Deleting one of the two copies deletes that stored row only.
    table->setCurrentCell(2, 0);
    // The current row is 2, the copy. Deleting by link text instead of by stored row would take
    // row 0 as well and leave link(8) alone.
    buttonOf(*page, "删除")->click();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(storedLinks(), (QStringList{link(0), link(8)}));

    // What the user sees is what the next start shows, details and all.
    page = restart();
    // The old table went with the old page, so it has to be looked up again after each restart.
    table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), link(0));
    QVERIFY(!table->item(0, ZiQiangPage::NameColumn)->text().isEmpty());
    QCOMPARE(table->item(1, ZiQiangPage::StateColumn)->text(), QStringLiteral("活动结束"));

    // No current row: nothing happens.
    table->setCurrentCell(-1, -1);
    buttonOf(*page, "删除")->click();
    QCOMPARE(table->rowCount(), 2);

    // "清空所有" asks first; No keeps everything.
    const QString clearQuestion
        = QStringLiteral("提示|<font size=5 color=red><B>是否清空所有自定义商品链接？</B></font>");
    // Only one answer is queued. The second click below finds none and is answered yes, which is
    // why it empties the table.
    m_answers->queueQuestionAnswer(false);
    buttonOf(*page, "清空所有")->click();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(storedLinks(), (QStringList{link(0), link(8)}));
    buttonOf(*page, "清空所有")->click();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(storedLinks(), QStringList());
    QCOMPARE(m_answers->takeQuestions(), (QStringList{clearQuestion, clearQuestion}));
    QVERIFY(m_answers->prompts().isEmpty());
}

void TestZiQiangPage::editedLinkIsStored()
{
    auto page = restart();
    answer(link(0));
    buttonOf(*page, "增加")->click();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    // Without this wait the name kept for the later comparison could still be empty, and the check
    // that it changed would prove little.
    QTRY_VERIFY_WITH_TIMEOUT(page->detailsPending() == 0, 15000);
    const QString before = table->item(0, ZiQiangPage::NameColumn)->text();

    // As a user types over the cell.
    table->item(0, ZiQiangPage::LinkColumn)->setText(link(8));
    // Changing the cell text signals the table just as a finished edit does. The store is already
    // updated when setText returns, so this needs no wait.
    QCOMPARE(storedLinks(), QStringList{link(8)});
    // The row shows the new product once its page is read.
    QTRY_COMPARE_WITH_TIMEOUT(table->item(0, ZiQiangPage::StateColumn)->text(), QStringLiteral("活动结束"), 15000);
    // The wait above is on the state of the new product; by then the name has been replaced as
    // well.
    QVERIFY(table->item(0, ZiQiangPage::NameColumn)->text() != before);

    page = restart();
    table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), link(8));
    // A delete after the edit finds the stored row.
    table->setCurrentCell(0, 0);
    buttonOf(*page, "删除")->click();
    QCOMPARE(storedLinks(), QStringList());
}

void TestZiQiangPage::editedLinkIsCheckedLikeAnAddedOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    const QString foreign
        = QStringLiteral("提示|<font color=red size=4><B>此链接非Tarnex官网链接，请重新添加！</B></font>");
    QTest::newRow("another host") << "http://example.org/goods/1.html" << foreign;
    // The text contains the site's label, so the label alone is not enough: the link must also be
    // a web link. The file link below is refused for the same reason.
    QTest::newRow("javascript naming the site") << "javascript:alert('127.0.0.1')" << foreign;
    QTest::newRow("file naming the site") << "file:///127.0.0.1/etc/passwd" << foreign;
    QTest::newRow("blank") << "  "
                           << QStringLiteral(
                                  "提示|<font color=red size=4><B>添加商品链接失败，请重新添加！</B></font>");
    QTest::newRow("the other row's link")
        << "OTHER" << QStringLiteral("提示|<font color=red size=4><B>此链接已存在。</B></font>");
}

void TestZiQiangPage::editedLinkIsCheckedLikeAnAddedOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    // The word OTHER is swapped for link(8), which row 1 already holds by the time row 0 is
    // edited.
    if (typed == QLatin1String("OTHER"))
        typed = link(8);
    auto page = restart();
    for (const QString &added : {link(0), link(8)}) {
        answer(added);
        buttonOf(*page, "增加")->click();
    }
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    // Pending work must be 0 before the edit; only then does the 0 at the end show that a refused
    // link starts no new read.
    QTRY_VERIFY_WITH_TIMEOUT(page->detailsPending() == 0, 15000);
    const QString name = table->item(0, ZiQiangPage::NameColumn)->text();

    table->item(0, ZiQiangPage::LinkColumn)->setText(typed);
    // Refused: the stored link comes back, nothing else changes or is read.
    QCOMPARE(m_answers->takePrompts(), QStringList{prompt});
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), link(0));
    QCOMPARE(table->item(0, ZiQiangPage::NameColumn)->text(), name);
    QCOMPARE(storedLinks(), (QStringList{link(0), link(8)}));
    QCOMPARE(page->detailsPending(), 0);
}

void TestZiQiangPage::errorPageIsNoProduct()
{
    // The demo site has no product with this id and answers with 404. The link still passes the
    // checks for adding, as those do not read the page.
    const QString missing = m_site->productUrl(999999).toString();
    auto page = restart();
    for (const QString &added : {link(0), missing}) {
        answer(added);
        buttonOf(*page, "增加")->click();
    }
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QTRY_VERIFY_WITH_TIMEOUT(page->detailsPending() == 0, 15000);
    // The reason goes into the status column while the name stays empty. An empty name is what
    // marks a row as having no product for the run.
    QCOMPARE(table->item(1, ZiQiangPage::ApplyStatusColumn)->text(), QStringLiteral("链接无效(HTTP 404)"));
    QCOMPARE(table->item(1, ZiQiangPage::NameColumn)->text(), QString());
    QVERIFY(!table->item(0, ZiQiangPage::NameColumn)->text().isEmpty());

    // The run goes over the rows with a product and says which it leaves out.
    setSignedIn(true);
    auto *run = page->findChild<RushApplyRun *>(QStringLiteral("ziRun"));
    // Connected before the click so that the start is not missed. The zero timer calls pause from
    // the event loop, after the code that emitted started has returned, and not in the middle of
    // starting.
    QObject::connect(run, &RushApplyRun::started, run, [run] { QTimer::singleShot(0, run, [run] { run->pause(); }); });
    buttonOf(*page, "抢购")->click();
    QVERIFY(waitUntilStopped(run, 30000));
    setSignedIn(false);
    // The prompt counts rows from 1, so index 1 is row 2. One row without a product is skipped and
    // named; it does not keep the others from running.
    QCOMPARE(m_answers->takePrompts(),
        QStringList{QStringLiteral("提示|<font color='red' size=5><B>第2行商品信息未读取,已跳过。</B></font>")});
    QVERIFY(buttonOf(*page, "抢购")->isEnabled());

    // An edited link's row forgets the old product until the new page is read.
    table->item(0, ZiQiangPage::LinkColumn)->setText(link(8));
    // Read right after the edit, before any event is handled, so the old product is cleared by the
    // edit itself and not by the arriving page. The apply status goes back to its waiting text,
    // not to empty.
    QCOMPARE(table->item(0, ZiQiangPage::NameColumn)->text(), QString());
    QCOMPARE(table->item(0, ZiQiangPage::StateColumn)->text(), QString());
    QCOMPARE(table->item(0, ZiQiangPage::ApplyStatusColumn)->text(), QStringLiteral("待申请"));
    QTRY_COMPARE_WITH_TIMEOUT(table->item(0, ZiQiangPage::StateColumn)->text(), QStringLiteral("活动结束"), 15000);
}

void TestZiQiangPage::failedReadIsReadAgain_data()
{
    QTest::addColumn<QByteArray>("first"); // the answer to the first read; "refused": nothing listens yet
    QTest::addColumn<int>("waitMs"); // until the second read; -1: never read again
    QTest::addColumn<QString>("statusBetween");
    const QByteArray tail = "Content-Length: 0\r\nConnection: close\r\n\r\n";
    const QString later = QStringLiteral("待读取");
    // Held by the site: read again as the hold ends (the budget's first
    // back-off when the site names no time).
    QTest::newRow("429, Retry-After 30 s")
        << "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 30\r\n" + tail << 30000 << later;
    QTest::newRow("429 without Retry-After") << "HTTP/1.1 429 Too Many Requests\r\n" + tail << 5000 << later;
    QTest::newRow("503") << "HTTP/1.1 503 Service Unavailable\r\n" + tail << 5000 << later;
    // No hold: the link waits 5 s by itself.
    QTest::newRow("500") << "HTTP/1.1 500 Internal Server Error\r\n" + tail << 5000 << later;
    QTest::newRow("closed without an answer") << QByteArray() << 5000 << later;
    QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<html><title>")
                                    << 5000 << later;
    QTest::newRow("connection refused") << QByteArray("refused") << 5000 << later;
    // Gone: the row is no product, and the link is not read again.
    QTest::newRow("404") << "HTTP/1.1 404 Not Found\r\n" + tail << -1 << QStringLiteral("链接无效(HTTP 404)");
    QTest::newRow("410") << "HTTP/1.1 410 Gone\r\n" + tail << -1 << QStringLiteral("链接无效(HTTP 410)");
}

void TestZiQiangPage::failedReadIsReadAgain()
{
    QFETCH(QByteArray, first);
    QFETCH(int, waitMs);
    QFETCH(QString, statusBetween);
    SiteReadBudget::forgetAll();
    const QByteArray product = m_site->request("GET", m_site->productUrl(demoProductId(0)).path().toUtf8()).body;
    QVERIFY(!product.isEmpty());
    const std::string good = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + std::to_string(product.size()) + "\r\nConnection: close\r\n\r\n" + product.toStdString();
    const bool refused = first == "refused";
    std::atomic<int> reads{0};
    HostileServer server;
    server.add("/goods/1.html", [&](HostileServer::Connection &c) {
        if (reads++ == 0 && !refused) {
            c.write(first.toStdString());
            return;
        }
        c.write(good);
    });
    // A port free a moment ago: nothing listens there until the server starts.
    unsigned short port = 0;
    if (refused) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } else {
        QVERIFY(server.start());
    }
    const QString address = refused ? QStringLiteral("http://127.0.0.1:%1/goods/1.html").arg(port)
                                    : server.url(QStringLiteral("/goods/1.html"));
    QVERIFY(productstore::insertLink(address));
    auto page = restart();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    const auto cell = [table](int column) { return table->item(0, column)->text(); };
    QTRY_COMPARE(cell(ZiQiangPage::ApplyStatusColumn), statusBetween);
    QCOMPARE(cell(ZiQiangPage::NameColumn), QString());
    if (refused)
        QVERIFY(server.start(port));

    if (waitMs < 0) {
        Clock::advanceMonotonicMs(2 * kMaxSiteBackoffMs);
        QTest::qWait(300);
        QCOMPARE(reads.load(), 1);
        QCOMPARE(cell(ZiQiangPage::ApplyStatusColumn), statusBetween);
        return;
    }
    // Not before the wait is over; then read, and the row has its product.
    Clock::advanceMonotonicMs(waitMs - 1000);
    QTest::qWait(300);
    QCOMPARE(reads.load(), refused ? 0 : 1);
    Clock::advanceMonotonicMs(1000);
    QTRY_VERIFY_WITH_TIMEOUT(!cell(ZiQiangPage::NameColumn).isEmpty(), 5000);
    QCOMPARE(cell(ZiQiangPage::ApplyStatusColumn), QStringLiteral("待申请"));
    QCOMPARE(page->detailsPending(), 0);
    SiteReadBudget::forgetAll();
}

void TestZiQiangPage::oddLinksAreData()
{
    // Taken from the loaded settings so that the odd links pass the domain check and reach the
    // store.
    const QString label = appSettings().domainLabel;
    // Quotes, a piece of SQL, text outside ASCII and a link of more than 4000 characters. They
    // must come back unchanged, so the text has to reach the database as a value: pasted into a
    // statement, the single quote would end the string early.
    const QStringList odd{
        QStringLiteral("http://%1/it's \"quoted\"").arg(label),
        QStringLiteral("http://%1/a b'); drop table tbProduct; --").arg(label),
        QStringLiteral("http://%1/商品/試用?名=值").arg(label),
        QStringLiteral("http://%1/").arg(label) + QString(4000, QLatin1Char('x')),
    };
    ZiQiangPage page;
    for (const QString &typed : odd) {
        answer(typed);
        buttonOf(page, "增加")->click();
    }
    QCOMPARE(storedLinks(), odd);
    auto again = restart();
    QTableWidget *table = again->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), odd.size());
    for (int row = 0; row < odd.size(); ++row)
        QCOMPARE(table->item(row, ZiQiangPage::LinkColumn)->text(), odd[row]);
    // Row 1 holds the link with the SQL in it. Deleting it must leave the table in place and the
    // three other links in their order.
    table->setCurrentCell(1, 0);
    buttonOf(*again, "删除")->click();
    QCOMPARE(storedLinks(), (QStringList{odd[0], odd[2], odd[3]}));
    QVERIFY(m_answers->prompts().isEmpty());
}

void TestZiQiangPage::startUpListsAtOnceAndFillsLater()
{
    DemoSite::Options options;
    options.slowPrefix = QStringLiteral("/goods/");
    options.slowMs = 1500;
    // A second site that holds back its product pages for 1500 ms, which leaves time to look at
    // the table before any of them arrives. It is declared before the page and so outlives it.
    DemoSite slow(options);
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    for (int kind = 0; kind < 3; ++kind)
        QVERIFY(productstore::insertLink(slow.productUrl(demoProductId(kind)).toString()));
    // Signed in, so that the refusal below can only come from the rows that have no name yet.
    setSignedIn(true);

    ZiQiangPage page;
    // The page has begun loading, but no reply can be handled before the event loop runs in
    // idle.wait, so the signal cannot have been missed.
    QSignalSpy idle(&page, &ZiQiangPage::detailsIdle);
    QTableWidget *table = page.findChild<QTableWidget *>(QStringLiteral("linkTable"));
    // Every stored link has its row before any page arrived.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(page.detailsPending(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, ZiQiangPage::LinkColumn)->text(), slow.productUrl(demoProductId(row)).toString());
        QVERIFY(table->item(row, ZiQiangPage::NameColumn)->text().isEmpty());
    }
    // A row still loading has no name: the run does not start.
    buttonOf(page, "抢购")->click();
    // A table with rows but no names gets the prompt about empty content; nothing is queued to
    // start later.
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font color='red' size=5><B>商品链接内容不能为空！</B></font>")});

    QVERIFY(idle.wait(15000));
    for (int row = 0; row < 3; ++row)
        QVERIFY(!table->item(row, ZiQiangPage::NameColumn)->text().isEmpty());
    setSignedIn(false);
}

void TestZiQiangPage::unreadablePageIsStillListed()
{
    // Nothing answers at the link: the row is listed and waits to be read
    // again, and a run is not refused for it (the browser may read it).
    QVERIFY(productstore::insertLink(QStringLiteral("http://127.0.0.1:1/goods/1.html")));
    auto page = restart();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), QStringLiteral("http://127.0.0.1:1/goods/1.html"));
    QVERIFY(table->item(0, ZiQiangPage::NameColumn)->text().isEmpty());
    QVERIFY(table->item(0, ZiQiangPage::StateColumn)->text().isEmpty());
    QTRY_COMPARE(table->item(0, ZiQiangPage::ApplyStatusColumn)->text(), QStringLiteral("待读取"));
    setSignedIn(true);
    auto *run = page->findChild<RushApplyRun *>(QStringLiteral("ziRun"));
    QSignalSpy started(run, &RushApplyRun::started);
    QObject::connect(run, &RushApplyRun::started, run, [run] { QTimer::singleShot(0, run, [run] { run->pause(); }); });
    buttonOf(*page, "抢购")->click();
    QVERIFY(waitUntilStopped(run, 30000));
    setSignedIn(false);
    QCOMPARE(started.count(), 1);
    QCOMPARE(m_answers->prompts(), QStringList());
}

void TestZiQiangPage::storeThatRefusesWrites()
{
    QVERIFY(productstore::insertLink(link(0)));
    const QString path = productstore::openDatabasePath();
    // Another program holds the file's write lock.
    {
        // The name other keeps the connection, and with it the lock, open in Qt's registry after
        // this local handle is gone. The braces matter: removeDatabase warns when a handle is
        // still around.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        // Has to be set before open, which is when the options are read. The zero applies to this
        // connection only: it fails at once instead of waiting for a lock.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        // Readers may go on; writers wait for it.
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin immediate")));
    }
    auto page = std::make_unique<ZiQiangPage>();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    QCOMPARE(table->rowCount(), 1);

    answer(link(8));
    buttonOf(*page, "增加")->click();
    // The prompts are read but not taken, so the count grows with each refused action: 1 for
    // adding, 2 for deleting, 3 for clearing, 4 for editing.
    QCOMPARE(m_answers->prompts().size(), 1);
    QVERIFY2(m_answers->prompts()[0].contains(QStringLiteral("商品链接无法保存")), qPrintable(m_answers->prompts()[0]));
    // The table shows what is stored, not what was hoped.
    QCOMPARE(table->rowCount(), 1);

    table->setCurrentCell(0, 0);
    buttonOf(*page, "删除")->click();
    QCOMPARE(m_answers->prompts().size(), 2);
    QCOMPARE(table->rowCount(), 1);

    // The question before clearing is answered yes and recorded apart from the prompts, so the
    // third prompt is the one for the failed write.
    buttonOf(*page, "清空所有")->click();
    QCOMPARE(m_answers->prompts().size(), 3);
    QCOMPARE(table->rowCount(), 1);

    table->item(0, ZiQiangPage::LinkColumn)->setText(link(8));
    QCOMPARE(m_answers->prompts().size(), 4);
    // A failed save is undone in the cell in the same call, just like a link that does not pass
    // the checks.
    QCOMPARE(table->item(0, ZiQiangPage::LinkColumn)->text(), link(0));

    page.reset();
    {
        // The order is fixed: end the transaction, close, let the handle leave its scope, then
        // remove the connection.
        QSqlDatabase other = QSqlDatabase::database(QStringLiteral("other"));
        QSqlQuery(other).exec(QStringLiteral("rollback"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // None of the four refused actions left a trace in the store.
    QCOMPARE(storedLinks(), QStringList{link(0)});

    // Locked when the tool starts: it lists the links and says they cannot be saved.
    {
        // The name is free again after removeDatabase. This time the lock is taken before the
        // store is opened.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin immediate")));
    }
    // Drops the four prompts from above so that the count below starts at 0.
    m_answers->takePrompts();
    // Opening the store has to succeed under the lock, as openStore checks it; only writing is
    // refused.
    page = restart();
    QCOMPARE(page->findChild<QTableWidget *>(QStringLiteral("linkTable"))->rowCount(), 1);
    // Waits because the message may come through the event loop and not from the constructor.
    QTRY_COMPARE(m_answers->prompts().size(), 1);
    QVERIFY2(m_answers->prompts()[0].contains(QStringLiteral("商品链接无法保存")), qPrintable(m_answers->prompts()[0]));
    page.reset();
    // The handle is a temporary that is gone at the end of the statement, so the connection can be
    // removed next. Closing it also ends the open transaction and releases the lock.
    QSqlDatabase::database(QStringLiteral("other")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

void TestZiQiangPage::pauseAndKeepWaitingBox()
{
    ZiQiangPage page;
    buttonOf(page, "暂停")->click();
    // With an empty table the button only tells the user so. Once there is a row, as below, it
    // asks first.
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>")});

    answer(link(0));
    buttonOf(page, "增加")->click();
    buttonOf(page, "暂停")->click();
    QCOMPARE(m_answers->questions(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>是否暂停所有自定义抢购？</B></font>")});
    QVERIFY(!page.findChild<RushApplyRun *>(QStringLiteral("ziRun"))->isRunning());

    // A reader of its own on the settings file. sync fetches what has been written there since, so
    // the values below come from the disk and not from the page's copy.
    QSettings file(m_dir.filePath(QStringLiteral("tarnex.xdv")), QSettings::IniFormat);
    auto *box = page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"));
    box->setChecked(true);
    file.sync();
    // Ticking the box has to reach both the file and the settings in memory, without a separate
    // save.
    QCOMPARE(file.value(QStringLiteral("main/zi_jianlou")).toInt(), 1);
    QCOMPARE(appSettings().ziJianLou, 1);
    box->setChecked(false);
    file.sync();
    QCOMPARE(file.value(QStringLiteral("main/zi_jianlou")).toInt(), 0);
    QCOMPARE(appSettings().ziJianLou, 0);

    // The box starts checked when the setting is on.
    appSettings().ziJianLou = 1;
    // A new page is needed because the setting is read on construction; the page above does not
    // follow the changed value.
    ZiQiangPage keeping;
    QVERIFY(keeping.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->isChecked());
}

void TestZiQiangPage::doubleClickOpensOnlyWebLinks()
{
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    // Put straight into the store, since the page would refuse this link. It becomes row 0 and the
    // web link row 1.
    QVERIFY(productstore::insertLink(QStringLiteral("javascript:alert('127.0.0.1')")));
    QVERIFY(productstore::insertLink(link(0)));
    auto page = restart();
    QTableWidget *table = page->findChild<QTableWidget *>(QStringLiteral("linkTable"));
    // Calls the slot with a model index, so no mouse events or visible window are needed.
    auto doubleClick = [&](int row, int column) { page->slotTableDoubleClicked(table->model()->index(row, column)); };
    // The row holds a good link, but a double click outside the link column opens nothing.
    doubleClick(1, ZiQiangPage::OrderPriceColumn);
    QVERIFY(opened.isEmpty());
    doubleClick(0, ZiQiangPage::LinkColumn);
    QVERIFY(opened.isEmpty());
    doubleClick(1, ZiQiangPage::LinkColumn);
    // Both refused double clicks came first, so a list with exactly this one address also shows
    // that neither of them opened anything later.
    QCOMPARE(opened, QList<QUrl>{QUrl(link(0))});
}

VANTREL_TEST_MAIN(TestZiQiangPage)
#include "tst_ziqiangpage.moc"
