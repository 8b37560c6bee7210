// The enumerated page as the user drives it: its table and controls, the small
// slots, and collections against the demo trial site.

#include "enum/enumqiangpage.h"

#include "enum/collectpanel.h"
#include "rush/producttable.h"

#include "browser/browserdrivers.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"
#include "dialogs/linkopener.h"
#include "kit/elidedlabel.h"
#include "rush/rushapplyrun.h"
#include "support/blockingfetch.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/fixtureserver.h"
#include "support/hostileserver.h"
#include "support/pagefinders.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Expected text colour of the two state columns, 5 and 6.
const QColor kBlue(0, 0, 204);

// Builds the markup of one product as the listing parser reads it. The price, the remaining 4 and
// the rush price are fixed, so tests compare the cells with 20.00, 4份 and 0.00. The default state
// is one that earns a row; 还有机会 does not.
QString block(
    const QString &title, const QString &url, const QString &image, const QString &state = QStringLiteral("我要抢购"))
{
    return QStringLiteral("<div class=\"goodsShow-cont\"><a href=\"") + url + QStringLiteral("\"><img src=\"") + image
        + QStringLiteral("\" alt=\"p\"></a><a href=\"") + url + QStringLiteral("\" title=\"") + title
        + QStringLiteral("\">") + title
        + QStringLiteral("</a><span>下单价：20.00</span><span>抢购价： <em>0.00</em></span>"
                         "<span>剩余：<em>4</em>份</span><span>查看此商品</span><a href=\"")
        + url + QStringLiteral("\">") + state + QStringLiteral("</a></div>");
}

// Lets callers write plain literals for title and address; both are taken as UTF-8.
QString block(const char *title, const char *url, const QString &image)
{
    return block(QString::fromUtf8(title), QString::fromUtf8(url), image);
}

QString listing(const QStringList &blocks)
{
    return QStringLiteral("<html><body>") + blocks.join(QString()) + QStringLiteral("</body></html>");
}

// A missing item gives a marker text of its own, so a comparison can tell it from a cell that is
// there but empty.
QString cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

// Needs both an item in the thumbnail column and a pixmap in its decoration role; an item without
// a loaded picture counts as no picture.
bool hasPicture(const QTableWidget *table, int row)
{
    const QTableWidgetItem *cell = table->item(row, EnumQiangPage::ThumbnailColumn);
    return cell && !cell->data(Qt::DecorationRole).value<QPixmap>().isNull();
}

// The picture windows on screen.
QList<QSplashScreen *> visibleSplashes()
{
    QList<QSplashScreen *> out;
    // The pictures are windows of their own, so they are searched among the application's
    // top-level widgets and not below the page.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<QSplashScreen *>(widget); splash && splash->isVisible())
            out << splash;
    }
    return out;
}

// The id (the number after prefix) of the checked radio of a group.
int checkedIdOf(const QWidget &page, const char *prefix)
{
    const QString stem = QString::fromLatin1(prefix);
    // The id is whatever follows the prefix in the object name: categoryRadio6 gives 6. With no
    // radio checked the result is -1, which matches no valid id.
    for (QRadioButton *radio : page.findChildren<QRadioButton *>()) {
        if (radio->objectName().startsWith(stem) && radio->isChecked())
            return radio->objectName().mid(stem.size()).toInt();
    }
    return -1;
}

// What a list page of the failing site sends.
HostileServer::Script listPageScript(const QString &kind, int page)
{
    const std::string product = block(QStringLiteral("p%1").arg(page), QStringLiteral("http://t/p%1").arg(page),
        QStringLiteral("http://127.0.0.1:1/p.png"))
                                    .toStdString();
    const auto answer = [](const std::string &status, const std::string &body) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    if (kind == QLatin1String("products"))
        return [=](HostileServer::Connection &c) {
            c.write(answer("200 OK", "<html><body>" + product + "</body></html>"));
        };
    if (kind == QLatin1String("none"))
        return [=](HostileServer::Connection &c) { c.write(answer("200 OK", "<html><body>暂无商品</body></html>")); };
    // The server's own error page, whatever it holds (a 503 would be "slow
    // down", which holds the collection instead).
    if (kind == QLatin1String("error"))
        return [=](HostileServer::Connection &c) { c.write(answer("500 Internal Server Error", product)); };
    if (kind == QLatin1String("half")) // a product, then the connection ends
        return [=](HostileServer::Connection &c) {
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n<html><body>" + product);
        };
    if (kind == QLatin1String("cut")) // the headers, then the connection ends
        return [](HostileServer::Connection &c) { c.write("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"); };
    if (kind == QLatin1String("stall"))
        return [](HostileServer::Connection &c) { c.pause(std::chrono::seconds(60)); };
    return [](HostileServer::Connection &) {}; // "close": ends the connection unanswered
}

// The site counts list requests from its start on, so tests on the shared site take the number
// before and compare the difference.
int listRequests(const DemoSite &site)
{
    return site.stats().value(QStringLiteral("requests")).toObject().value(QStringLiteral("list")).toInt();
}

// Presses "采集" and waits for the collection to end with its message; false
// when it has not ended within 30 s.
bool collect(EnumQiangPage &page)
{
    // The spy is attached before the click so that an early end is not missed. Exactly one signal
    // is demanded, so a collection that reported its end twice would fail as well.
    QSignalSpy collected(&page, &EnumQiangPage::collectionFinished);
    buttonOf(page, "采集")->click();
    return QTest::qWaitFor([&collected] { return !collected.isEmpty(); }, 30000) && collected.size() == 1;
}

} // namespace

class TstEnumQiangPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void rowsFromAListingPage();
    void checkingARowStylesItsName();
    void samePageTwiceAddsNothing();
    void quanXuan();
    void checkedEntriesKeepRowAndLink();
    void editedLinkIsTheOneARunUses();
    void pause();
    void clear();
    void clearWhileThumbnailsLoad();
    void thumbnailClickShowsThePicture();
    void sortAndCategoryCodes();
    void jianLouBoxWritesTheSetting();
    void doubleClickOpensOnlyWebLinks();
    void badRangeFetchesNothing_data();
    void badRangeFetchesNothing();
    void collectFromTheDemoSite();
    void thumbnailThatFailsStaysEmpty();
    void stopEndsTheCollectionAfterThePage();
    void stopDuringTheLastPageStopsNothing();
    void aRunStartedDuringACollectionKeepsItsButtonsOff();
    void oversizedPagesStopTheCollection();
    void keepWaitingBoxStaysUsableWhileCollecting();
    void pagesThatCannotBeRead_data();
    void pagesThatCannotBeRead();
    void collectingLeavesTheWindowResponsive();
    void slowDownHoldsTheCollection();
    void scheduledStartArmsAndPauseDisarms();
    void destroyingThePageMidCollectionIsSafe();

private:
    // Writes a settings file for the shared demo site into m_dir and loads it into the global
    // settings; extra adds keys in the form section/key. Pages built afterwards see the new
    // values.
    void useSettings(const QList<QPair<QString, QString>> &extra = {});

    QTemporaryDir m_dir;
    std::unique_ptr<DemoSite> m_site;
    // List pages of one product each and a picture, every answer a second late.
    std::atomic<int> m_slowAnswers{0};
    // Declared after the counter that its handlers raise, so it is destroyed before the counter.
    // The handlers sleep for a second, which would freeze the tested window if they ran on its
    // thread.
    FixtureServer m_slow;
    std::unique_ptr<CommonSk> m_sk;
    std::optional<ScopedAnswers> m_answers; // fresh for each test function
};

void TstEnumQiangPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Three list pages are enough for the ranges asked of the shared site; tests that need slow
    // answers start a site of their own.
    DemoSite::Options options;
    options.pages = 3;
    options.perPage = 20;
    m_site = std::make_unique<DemoSite>(options);
    QVERIFY2(m_site->start(), qPrintable(m_site->errorString()));

    // A small picture is drawn and encoded in memory, so the slow server can serve a real PNG
    // without a file on disk.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    // Wraps a ready answer into a handler that sends it a second late. Body and type are moved
    // into the handler, which lives as long as the server.
    const auto late = [this](std::string body, std::string type) {
        return [this, body = std::move(body), type = std::move(type)](const FixtureRequest &, FixtureResponse &res) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            res.setContent(body, type);
            // Raised once the answer is prepared, even when the page that asked is gone; the
            // destruction test waits on this count.
            ++m_slowAnswers;
        };
    };
    for (int n = 1; n <= 3; ++n) {
        // The path is a pattern, hence the escaped dot. The third number is the page, and each
        // page holds one product with a link of its own, so none is taken for a duplicate.
        m_slow.get(QStringLiteral("/0_0_%1_99\\.html").arg(n).toStdString(),
            late(listing({block(QStringLiteral("p%1").arg(n), QStringLiteral("http://t/slow%1").arg(n),
                             QStringLiteral("http://127.0.0.1:1/p.png"))})
                     .toStdString(),
                "text/html; charset=utf-8"));
    }
    m_slow.get("/slow\\.png", late(png.toStdString(), "image/png"));
    QVERIFY(m_slow.start());

    m_sk = std::make_unique<CommonSk>();
    // The program folder becomes the temporary directory, the same one the settings file is
    // written to.
    appfolders::setProgramFolderOverride(m_dir.path());
}

void TstEnumQiangPage::init()
{
    failOnUnexpectedWarnings();
    // Reloading the settings undoes what an earlier test changed in the global object, such as the
    // address of the listing.
    useSettings();
    m_answers.emplace();
}

void TstEnumQiangPage::cleanup()
{
    // The handlers refer to lists local to a test, so they must not stay installed after it.
    linkopener::setHandler({});
}

void TstEnumQiangPage::useSettings(const QList<QPair<QString, QString>> &extra)
{
    const QString path = writeDemoSettings(m_dir.path(), *m_site, extra);
    QVERIFY(!path.isEmpty());
    appSettings() = loadSettingsFile(path);
}

void TstEnumQiangPage::construction()
{
    EnumQiangPage page;
    QCOMPARE(panelOf(page)->fenleiId(), QStringLiteral("0"));
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("0"));
    // No extra settings are given in init(), so this is the state of the box when enum_jianlou has
    // not been turned on.
    QVERIFY(!page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->isChecked());

    QTableWidget *table = tableOf(page);
    QCOMPARE(table->columnCount(), 9);
    const QStringList headers{QStringLiteral("商品名称"), QStringLiteral("缩略图"), QStringLiteral("下单价"),
        QStringLiteral("剩余份数"), QStringLiteral("抢购价"), QStringLiteral("申请状态"), QStringLiteral("商品状态"),
        QStringLiteral("商品链接(双击可打开)"), QStringLiteral("图片链接")};
    const QList<int> widths{135, 50, 80, 60, 65, 145, 65, 165, 165};
    for (int column = 0; column < 9; ++column) {
        QCOMPARE(table->horizontalHeaderItem(column)->text(), headers[column]);
        QCOMPARE(table->columnWidth(column), widths[column]);
    }
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
    QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("firstPageEdit"))->text(), QStringLiteral("1"));
    QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->text(), QStringLiteral("1"));
    QCOMPARE(buttonOf(page, "采集")->size(), QSize(48, 25));
    QCOMPARE(buttonOf(page, "清空所有")->size(), QSize(72, 25));
    QCOMPARE(checkedIdOf(page, "categoryRadio"), 0);
    QCOMPARE(page.findChild<QRadioButton *>(QStringLiteral("categoryRadio6"))->text(), QStringLiteral("数码家电"));
    QCOMPARE(checkedIdOf(page, "sortRadio"), 0);
    // The combo beside the checked sort radio can be used and the one of another radio cannot.
    QVERIFY(page.findChild<QComboBox *>(QStringLiteral("sortCombo0"))->isEnabled());
    QVERIFY(!page.findChild<QComboBox *>(QStringLiteral("sortCombo3"))->isEnabled());
    // The page is not shown, so isVisible() would be false for all its children. isVisibleTo()
    // asks whether the button would show along with the page.
    QVERIFY(!buttonOf(page, "停止采集")->isVisibleTo(&page));

    // The settings are read when a page is built, so a second page is needed to see the changed
    // value.
    useSettings({{QStringLiteral("main/enum_jianlou"), QStringLiteral("1")}});
    EnumQiangPage keeping;
    QVERIFY(keeping.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->isChecked());
    QVERIFY(keeping.findChild<CollectPanel *>()->keepWaiting());
}

void TstEnumQiangPage::rowsFromAListingPage()
{
    EnumQiangPage page;
    // The third block has the state 还有机会 and earns no row, so three blocks make two rows.
    page.parseListingPage(
        listing({block(QStringLiteral("甲"), QStringLiteral("http://t/1"), QStringLiteral("http://t/1.png")),
            block(QStringLiteral("乙"), QStringLiteral("http://t/2"), QStringLiteral("http://t/2.png")),
            block(QStringLiteral("丙"), QStringLiteral("http://t/3"), QString(), QStringLiteral("还有机会"))}));
    QTableWidget *table = tableOf(page);
    QCOMPARE(table->rowCount(), 2);
    const QStringList row0{cell(table, 0, 0), cell(table, 0, 2), cell(table, 0, 3), cell(table, 0, 4),
        cell(table, 0, 5), cell(table, 0, 6), cell(table, 0, 7), cell(table, 0, 8)};
    // Column 1 is left out because it holds the picture. 待申请 is not in the markup: the page sets
    // it as the starting state of a new row.
    QCOMPARE(row0,
        (QStringList{QStringLiteral("甲"), QStringLiteral("20.00"), QStringLiteral("4份"), QStringLiteral("0.00"),
            QStringLiteral("待申请"), QStringLiteral("我要抢购"), QStringLiteral("http://t/1"),
            QStringLiteral("http://t/1.png")}));
    QCOMPARE(cell(table, 1, 0), QStringLiteral("乙"));

    QTableWidgetItem *name = table->item(0, 0);
    QCOMPARE(name->checkState(), Qt::Unchecked);
    QCOMPARE(name->foreground().color(), QColor(0, 0, 0));
    QVERIFY(!name->font().bold());
    for (int column : {5, 6}) {
        QCOMPARE(table->item(0, column)->foreground().color(), kBlue);
        QVERIFY(!table->item(0, column)->font().bold());
    }
    // The second row is checked, so the alignment is known to hold beyond the first row; the
    // thumbnail column has no text to align.
    for (int column : {0, 2, 3, 4, 5, 6, 7, 8})
        QCOMPARE(table->item(1, column)->textAlignment(), int(Qt::AlignCenter));
    // The thumbnail is drawn in its cell, not a widget per row.
    QVERIFY(table->item(0, 1));
    QVERIFY(!table->cellWidget(0, 1));
}

void TstEnumQiangPage::checkingARowStylesItsName()
{
    EnumQiangPage page;
    page.parseListingPage(listing({block(QStringLiteral("甲"), QStringLiteral("http://t/1"), QString())}));
    QTableWidgetItem *name = tableOf(page)->item(0, 0);
    // Changing the item from code must take the same path as a click by the user: the item's
    // change alone updates the style and the answer of hasCheckedRow().
    name->setCheckState(Qt::Checked);
    QCOMPARE(name->foreground().color(), QColor(255, 0, 0));
    QVERIFY(name->font().bold());
    QVERIFY(productsOf(page)->hasCheckedRow());
    name->setCheckState(Qt::Unchecked);
    QCOMPARE(name->foreground().color(), QColor(0, 0, 0));
    QVERIFY(!name->font().bold());
    QVERIFY(!productsOf(page)->hasCheckedRow());
}

void TstEnumQiangPage::samePageTwiceAddsNothing()
{
    EnumQiangPage page;
    const QString first = listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString()),
        block(QStringLiteral("b"), QStringLiteral("http://t/b"), QString())});
    page.parseListingPage(first);
    // The second reading meets a known link in its first block and adds nothing.
    page.parseListingPage(first);
    QCOMPARE(tableOf(page)->rowCount(), 2);
    // A later page stops at the first product already in the table.
    page.parseListingPage(listing({block(QStringLiteral("c"), QStringLiteral("http://t/c"), QString()),
        block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString()),
        block(QStringLiteral("d"), QStringLiteral("http://t/d"), QString())}));
    // The block c comes before the known a and is added; d comes after it and is not, so the table
    // grows from 2 rows to 3.
    QCOMPARE(tableOf(page)->rowCount(), 3);
    QCOMPARE(cell(tableOf(page), 2, 0), QStringLiteral("c"));
}

void TstEnumQiangPage::quanXuan()
{
    EnumQiangPage page;
    // Selecting all in an empty table must do nothing, neither crash nor add a row.
    page.slotQuanXuan();
    QCOMPARE(tableOf(page)->rowCount(), 0);

    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString()),
        block(QStringLiteral("b"), QStringLiteral("http://t/b"), QString())}));
    buttonOf(page, "全选")->click();
    for (int row = 0; row < 2; ++row) {
        // Ticking a row through the button has to give the same red, bold name as ticking it by
        // hand, and must leave its alignment and text alone.
        const QTableWidgetItem *name = tableOf(page)->item(row, 0);
        QCOMPARE(name->checkState(), Qt::Checked);
        QCOMPARE(name->foreground().color(), QColor(255, 0, 0));
        QVERIFY(name->font().bold());
        QCOMPARE(name->textAlignment(), int(Qt::AlignCenter));
    }
    QCOMPARE(cell(tableOf(page), 1, 0), QStringLiteral("b"));
}

void TstEnumQiangPage::checkedEntriesKeepRowAndLink()
{
    EnumQiangPage page;
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString()),
        block(QStringLiteral("b"), QStringLiteral("http://t/x^^2"), QString()),
        block(QStringLiteral("c"), QStringLiteral("http://t/c"), QString())}));
    // Rows 1 and 2 are ticked and row 0 is not, so an entry that carried its position in the list,
    // 0 or 1, instead of its table row would be noticed.
    tableOf(page)->item(1, 0)->setCheckState(Qt::Checked);
    tableOf(page)->item(2, 0)->setCheckState(Qt::Checked);
    const QList<ProductEntry> entries = productsOf(page)->checkedEntries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].row, 1);
    // The characters ^^ are part of the link and have to come through unchanged, not be taken for
    // a separator.
    QCOMPARE(entries[0].link, QStringLiteral("http://t/x^^2"));
    QCOMPARE(entries[1].row, 2);
    QCOMPARE(entries[1].link, QStringLiteral("http://t/c"));
}

void TstEnumQiangPage::editedLinkIsTheOneARunUses()
{
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    EnumQiangPage page;
    page.resize(900, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.parseListingPage(listing({block("a", "http://t/a", QString())}));
    QTableWidget *table = tableOf(page);
    // The row is ticked before the edit, because checkedEntries() is what shows which link a run
    // would get.
    table->item(0, EnumQiangPage::NameColumn)->setCheckState(Qt::Checked);

    // The user corrects the link in place: a double-click opens the editor.
    QTableWidgetItem *link = table->item(0, EnumQiangPage::LinkColumn);
    // The link column lies far to the right. Without scrolling, the centre of its cell could fall
    // outside the viewport and the clicks would miss it.
    table->scrollToItem(link);
    // QTest::mouseDClick does not reach the view as a double-click here; these
    // are the events a platform sends for one: a click, a press, the double-click.
    const QPoint at = table->visualItemRect(link).center();
    QWidget *viewport = table->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // The event is sent to the viewport and not to the table, since the viewport is the widget
    // that receives the mouse in a scrolling view.
    QMouseEvent doubleClick(
        QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &doubleClick);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QLineEdit *editor = nullptr;
    // The view creates its editor as a child of the viewport, and the test polls for it because it
    // need not exist as soon as the events are sent.
    QTRY_VERIFY((editor = table->viewport()->findChild<QLineEdit *>()) != nullptr);
    // The old text is selected first, so typing replaces the address instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("http://t/b"));
    QTest::keyClick(editor, Qt::Key_Return);

    // The editor hands its text over from the event loop.
    QTRY_COMPARE(cell(table, 0, EnumQiangPage::LinkColumn), QStringLiteral("http://t/b"));
    const QList<ProductEntry> entries = productsOf(page)->checkedEntries();
    QCOMPARE(entries.size(), 1);
    // The entries must be read from the cell as it stands now; a link remembered from the listing
    // would still end in /a.
    QCOMPARE(entries[0].link, QStringLiteral("http://t/b"));
    // The double-click still opened the link it was made on.
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://t/a"))});
}

void TstEnumQiangPage::pause()
{
    EnumQiangPage page;
    buttonOf(page, "暂停")->click();
    // With an empty table the button leads to a plain notice and no question. Prompts are recorded
    // as the title, a bar and the text.
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>")});
    QVERIFY(m_answers->questions().isEmpty());

    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString())}));
    // One No is queued. It is used up by the first question, and the click further down goes ahead
    // as a Yes.
    m_answers->queueQuestionAnswer(false);
    buttonOf(page, "暂停")->click();
    QCOMPARE(m_answers->questions(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>是否暂停所有枚举抢购？</B></font>")});
    // A Yes over a run that is not going has nothing to stop: the next run
    // starts as usual.
    buttonOf(page, "暂停")->click();
    QCOMPARE(m_answers->questions().size(), 2);
    QVERIFY(!page.findChild<RushApplyRun *>(QStringLiteral("enumRun"))->isRunning());
}

void TstEnumQiangPage::clear()
{
    EnumQiangPage page;
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString()),
        block(QStringLiteral("b"), QStringLiteral("http://t/b"), QString())}));
    // The queued No has to leave both rows in place. The second click finds no queued answer,
    // counts as a Yes and empties the table.
    m_answers->queueQuestionAnswer(false);
    buttonOf(page, "清空所有")->click();
    QCOMPARE(m_answers->questions(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>是否确定清空所有采集数据？</B></font>")});
    QCOMPARE(tableOf(page)->rowCount(), 2);
    buttonOf(page, "清空所有")->click();
    QCOMPARE(tableOf(page)->rowCount(), 0);
    // What was cleared may be collected again.
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QString())}));
    QCOMPARE(tableOf(page)->rowCount(), 1);
}

void TstEnumQiangPage::clearWhileThumbnailsLoad()
{
    EnumQiangPage page;
    QStringList blocks;
    // Twelve pictures are asked for at once, so that loads are still under way when the table is
    // cleared.
    for (int id = 100001; id <= 100012; ++id)
        blocks << block(QString::number(id), m_site->productUrl(id).toString(),
            m_site->url(QStringLiteral("images/thumb/%1.png").arg(id)).toString());
    page.parseListingPage(listing(blocks));
    QVERIFY(productsOf(page)->thumbnailsPending());
    page.slotClear();
    // Checked without returning to the event loop: clearing drops the pending loads itself and
    // does not wait for their answers.
    QVERIFY(!productsOf(page)->thumbnailsPending());
    // The last product comes back as row 0. Its picture must arrive there, and late answers for
    // the cleared rows must not disturb it.
    page.parseListingPage(listing({blocks.last()}));
    QTRY_VERIFY(!productsOf(page)->thumbnailsPending());
    QCOMPARE(tableOf(page)->rowCount(), 1);
    QVERIFY(hasPicture(tableOf(page), 0));
}

void TstEnumQiangPage::thumbnailClickShowsThePicture()
{
    EnumQiangPage page;
    // The picture address of the second row leads to the site's start page, which loads but is no
    // picture.
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"),
                                       m_site->url(QStringLiteral("images/thumb/100001.png")).toString()),
        block(QStringLiteral("b"), QStringLiteral("http://t/b"), m_site->baseUrl().toString())}));
    const QModelIndex price = tableOf(page)->model()->index(0, 2);
    page.slotTableClicked(price);
    // A click on the price column asks for nothing; the thumbnail column is the one that opens
    // pictures.
    QCOMPARE(productsOf(page)->picturesPending(), 0);

    page.slotTableClicked(tableOf(page)->model()->index(0, 1));
    page.slotTableClicked(tableOf(page)->model()->index(1, 1));
    // The clicks return at once; a picture shows when it has arrived.
    QCOMPARE(productsOf(page)->picturesPending(), 2);
    QVERIFY(visibleSplashes().isEmpty());
    QTRY_COMPARE(productsOf(page)->picturesPending(), 0);
    // The page that is not a picture shows nothing.
    const QList<QSplashScreen *> shown = visibleSplashes();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown[0]->pixmap().isNull());
    // The guard turns null when the picture window is deleted, so the test tells a window that is
    // gone from one that is merely hidden.
    QPointer<QSplashScreen> guard(shown[0]);
    QTest::mouseClick(shown[0], Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

void TstEnumQiangPage::sortAndCategoryCodes()
{
    EnumQiangPage page;
    page.show();
    // Radio 3 stands for code 5, and the second entry of its combo for code 6. Clicking the radio
    // also moves the enabled state from combo 0 to combo 3.
    page.findChild<QRadioButton *>(QStringLiteral("sortRadio3"))->click();
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("5"));
    QVERIFY(page.findChild<QComboBox *>(QStringLiteral("sortCombo3"))->isEnabled());
    QVERIFY(!page.findChild<QComboBox *>(QStringLiteral("sortCombo0"))->isEnabled());
    page.findChild<QComboBox *>(QStringLiteral("sortCombo3"))->setCurrentIndex(1);
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("6"));
    // The radio gives its own code again though its combo still shows the second entry.
    page.findChild<QRadioButton *>(QStringLiteral("sortRadio3"))->click();
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("5"));
    // Going back to the first entry gives the radio's own code, so 5 comes both from the radio and
    // from entry 0.
    page.findChild<QComboBox *>(QStringLiteral("sortCombo3"))->setCurrentIndex(0);
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("5"));
    // There is no radio 7, and the number is ignored: the code stays 5 and does not turn empty.
    page.slotPaixuRadioClick(7);
    QCOMPARE(panelOf(page)->paixuId(), QStringLiteral("5"));

    page.findChild<QRadioButton *>(QStringLiteral("categoryRadio6"))->click();
    QCOMPARE(panelOf(page)->fenleiId(), QStringLiteral("6"));
    // The same holds for a category out of range, which leaves 6 in place.
    page.slotFenLeiClick(10);
    QCOMPARE(panelOf(page)->fenleiId(), QStringLiteral("6"));
}

void TstEnumQiangPage::jianLouBoxWritesTheSetting()
{
    EnumQiangPage page;
    // A second reader on the same file, so the test sees what was written to disk and not just the
    // settings in memory. sync() makes it read the file anew before each check.
    QSettings file(m_dir.filePath(QStringLiteral("tarnex.xdv")), QSettings::IniFormat);
    page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->setChecked(true);
    file.sync();
    QCOMPARE(file.value(QStringLiteral("main/enum_jianlou")).toInt(), 1);
    QCOMPARE(appSettings().enumJianLou, 1);
    QVERIFY(panelOf(page)->keepWaiting());
    page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"))->setChecked(false);
    file.sync();
    QCOMPARE(file.value(QStringLiteral("main/enum_jianlou")).toInt(), 0);
    QCOMPARE(appSettings().enumJianLou, 0);
    // The half-checked state does not count as on and leaves the setting at 0.
    page.slotEnumJianLou(Qt::PartiallyChecked);
    QCOMPARE(appSettings().enumJianLou, 0);
}

void TstEnumQiangPage::doubleClickOpensOnlyWebLinks()
{
    QList<QUrl> opened;
    linkopener::setHandler([&opened](const QUrl &url) { opened << url; });
    EnumQiangPage page;
    // The first row has web addresses in both link columns. The second has a script address and a
    // local file, which must not reach the opener.
    page.parseListingPage(
        listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), QStringLiteral("https://t/a.png")),
            block(QStringLiteral("b"), QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"))}));
    QTableWidget *table = tableOf(page);
    auto doubleClick = [&](int row, int column) {
        // The current cell is moved along with the call, as a real double-click on the cell would
        // do.
        table->setCurrentCell(row, column);
        page.slotTableDoubleClicked(table->model()->index(row, column));
    };
    doubleClick(0, 2); // a price
    QVERIFY(opened.isEmpty());
    doubleClick(0, 7);
    doubleClick(0, 8);
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("http://t/a")), QUrl(QStringLiteral("https://t/a.png"))}));
    doubleClick(1, 7);
    doubleClick(1, 8);
    // Still the two addresses of the first row: neither link of the second row was passed on.
    QCOMPARE(opened.size(), 2);
}

void TstEnumQiangPage::badRangeFetchesNothing_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");
    const QString order = QStringLiteral("提示|<font size=5 color='red'><B>采集页数必须按照从小到达顺序</B></font>");
    const QString positive = QStringLiteral("提示|<font size=5 color='red'><B>采集页数必须都大于0</B></font>");
    QTest::newRow("descending") << "2"
                                << "1" << order;
    QTest::newRow("zero") << "0"
                          << "0" << positive;
    QTest::newRow("negative") << "-2"
                              << "1" << positive;
    // Both texts are read as 0. The range 0 to 0 is not descending, so the complaint is about
    // positive numbers.
    QTest::newRow("text") << "a"
                          << "b" << positive;
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, passing as the valid range 1 to 1. It
    // has to be read as 0, which makes the range descending.
    QTest::newRow("beyond an int") << "1"
                                   << "4294967297" << order;
}

void TstEnumQiangPage::badRangeFetchesNothing()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, message);
    // Taken before the click; an unchanged number afterwards proves that a rejected range costs no
    // request.
    const int before = listRequests(*m_site);
    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("firstPageEdit"))->setText(first);
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(last);
    buttonOf(page, "采集")->click();
    QCOMPARE(m_answers->prompts(), QStringList{message});
    // The prompt and the idle state are checked right after the click, so the range has to be
    // rejected inside the click and not later from the event loop.
    QVERIFY(!page.isCollecting());
    QCOMPARE(listRequests(*m_site), before);
    QCOMPARE(tableOf(page)->rowCount(), 0);
}

void TstEnumQiangPage::collectFromTheDemoSite()
{
    EnumQiangPage page;
    QSignalSpy idle(productsOf(page), &ProductTable::thumbnailsIdle);
    page.findChild<QRadioButton *>(QStringLiteral("categoryRadio0"))->click();
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("2"));
    // The run button is turned off beforehand, so finding it enabled afterwards proves that the
    // end of the collection turns it on.
    buttonOf(page, "抢购")->setEnabled(false);
    const int before = listRequests(*m_site);

    QVERIFY(collect(page));

    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加%1件商品。</B></font>")
                        .arg(tableOf(page)->rowCount())});
    // Two pages in the range mean two list requests, with no page asked for twice.
    QCOMPARE(listRequests(*m_site), before + 2);
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(!buttonOf(page, "停止采集")->isVisibleTo(&page));

    // The rows are what the parser makes of the two pages, in page order.
    QSet<QString> links;
    QList<ShangPinInfo> expected;
    // The expected rows come from the same parser over the same two pages. The set of links is
    // shared between the two calls, so a product repeated on page 2 is dropped here as it is in
    // the table.
    for (int p : {1, 2})
        expected += parseListingText(blockingfetch::fetchHtml(m_site->listPageUrl(0, 0, p).toString()), false, links)
                        .products;
    QVERIFY(!expected.isEmpty());
    QTableWidget *table = tableOf(page);
    QCOMPARE(table->rowCount(), expected.size());
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(cell(table, row, 0), expected[row].title);
        QCOMPARE(cell(table, row, 7), expected[row].url);
        QCOMPARE(cell(table, row, 6), expected[row].state);
    }

    // The queue may run dry between the two pages, so wait for the pictures
    // themselves rather than for the first idle signal.
    const auto missingPictures = [table] {
        int missing = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            missing += hasPicture(table, row) ? 0 : 1;
        return missing;
    };
    QTRY_COMPARE_WITH_TIMEOUT(missingPictures(), 0, 20000);
    QVERIFY(!idle.isEmpty());

    // Collecting the same pages again adds nothing.
    m_answers->takePrompts();
    // The pages are asked for again and the end message comes as usual, but the known links keep
    // the table at its size.
    QVERIFY(collect(page));
    QCOMPARE(table->rowCount(), expected.size());
    QCOMPARE(m_answers->prompts().size(), 1);
}

void TstEnumQiangPage::thumbnailThatFailsStaysEmpty()
{
    EnumQiangPage page;
    QSignalSpy idle(productsOf(page), &ProductTable::thumbnailsIdle);
    // One row with a real picture and three that fail in different ways: an answer that is no
    // picture, an address the site does not have and a port that refuses the connection.
    page.parseListingPage(listing({block(QStringLiteral("good"), QStringLiteral("http://t/1"),
                                       m_site->url(QStringLiteral("images/thumb/100001.png")).toString()),
        block(QStringLiteral("html"), QStringLiteral("http://t/2"), m_site->baseUrl().toString()),
        block(QStringLiteral("none"), QStringLiteral("http://t/3"),
            m_site->url(QStringLiteral("images/none.png")).toString()),
        block(QStringLiteral("refused"), QStringLiteral("http://t/4"), QStringLiteral("http://127.0.0.1:1/x.png"))}));
    // The idle signal must come although three loads fail; a failure that was not counted as
    // finished would keep the queue busy until the 15 s run out.
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 15000);
    QVERIFY(hasPicture(tableOf(page), 0));
    for (int row = 1; row < 4; ++row) {
        QVERIFY(!hasPicture(tableOf(page), row));
        // A failed load leaves the row as it was: the cell keeps its item and the picture address
        // stays in column 8.
        QVERIFY(tableOf(page)->item(row, 1));
        QVERIFY(!cell(tableOf(page), row, 8).isEmpty());
    }
}

void TstEnumQiangPage::stopEndsTheCollectionAfterThePage()
{
    DemoSite::Options options;
    options.pages = 10;
    // Each answer takes 300 ms, so the press 100 ms after the start falls into the first page.
    options.delayMs = 300;
    DemoSite slow(options);
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    const QString path = writeDemoSettings(m_dir.path(), slow);
    // This replaces the settings of the shared site, so requests are counted on the slow one.
    appSettings() = loadSettingsFile(path);

    EnumQiangPage page;
    page.show();
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("10"));
    QString progress;
    // Measured before the start and again in the timer, because the progress label and the stop
    // button are visible only between those two points and the end.
    const int heightBefore = page.minimumSizeHint().height();
    int heightDuring = 0;
    // Pressed while the first page is being fetched.
    QTimer::singleShot(100, &page, [&] {
        progress = page.findChild<QLabel *>(QStringLiteral("collectProgressLabel"))->text();
        heightDuring = page.minimumSizeHint().height();
        QVERIFY(buttonOf(page, "停止采集")->isVisible());
        QVERIFY(!buttonOf(page, "采集")->isEnabled());
        buttonOf(page, "停止采集")->click();
    });
    QVERIFY(collect(page));

    QCOMPARE(progress, QStringLiteral("采集第1页 (1/10)\n已添加0件商品"));
    // The progress must not make the page (and so the main window) taller.
    QVERIFY2(heightDuring <= heightBefore, qPrintable(QStringLiteral("%1 > %2").arg(heightDuring).arg(heightBefore)));
    // One of the ten pages was requested: the stop takes effect before the next request and does
    // not cut off the running one.
    QCOMPARE(listRequests(slow), 1);
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color='red'><B>采集已停止,已添加%1件商品。</B></font>")
                        .arg(tableOf(page)->rowCount())});
    // The page on its way when the stop was pressed is still read, and its products count in the
    // message.
    QVERIFY(tableOf(page)->rowCount() > 0);
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(!buttonOf(page, "停止采集")->isVisibleTo(&page));
}

void TstEnumQiangPage::stopDuringTheLastPageStopsNothing()
{
    // The slow server answers a second late, which leaves enough time to meet the second page
    // while it is being fetched.
    appSettings().allGoodsUrl = m_slow.url(QStringLiteral("/"));
    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("2"));
    QSignalSpy collected(&page, &EnumQiangPage::collectionFinished);
    buttonOf(page, "采集")->click();
    // Page 1 has been read by then, so its one product is already counted while page 2 of 2 is on
    // its way.
    const QString progress = QStringLiteral("采集第2页 (2/2)\n已添加1件商品");
    auto *label = page.findChild<QLabel *>(QStringLiteral("collectProgressLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), progress, 10000);
    buttonOf(page, "停止采集")->click();
    QTRY_COMPARE_WITH_TIMEOUT(collected.size(), 1, 10000);
    // No page was left to stop, so the message is the one of a complete collection, with one
    // product from each of the two pages.
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加2件商品。</B></font>")});
}

void TstEnumQiangPage::aRunStartedDuringACollectionKeepsItsButtonsOff()
{
    // "抢购" pressed while a slow collection reads its pages: the end of the
    // collection must not turn the run's buttons back on under it.
    appSettings().allGoodsUrl = m_slow.url(QStringLiteral("/"));
    EnumQiangPage page;
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://127.0.0.1:9/a"), QString())}));
    // A run works on the ticked rows, so the row added by hand is selected before anything starts.
    page.slotQuanXuan();
    QSignalSpy collected(&page, &EnumQiangPage::collectionFinished);
    buttonOf(page, "采集")->click();
    // The sign-in is faked just for the click that starts the run and is taken back right after
    // it.
    setSignedIn(true);
    buttonOf(page, "抢购")->click();
    setSignedIn(false);
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    QVERIFY(run->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(collected.size(), 1, 10000);
    // The collection has ended but the run goes on, so both buttons must still be off. Pausing the
    // run is what turns them on again.
    QVERIFY(!buttonOf(page, "采集")->isEnabled());
    QVERIFY(!buttonOf(page, "抢购")->isEnabled());
    run->pause();
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
}

void TstEnumQiangPage::scheduledStartArmsAndPauseDisarms()
{
    // A site that cannot be reached tells no time: the computer's clock.
    appSettings().allGoodsUrl = QStringLiteral("http://127.0.0.1:1/");
    EnumQiangPage page;
    page.parseListingPage(listing({block(QStringLiteral("a"), QStringLiteral("http://127.0.0.1:9/a"), QString())}));
    page.slotQuanXuan();
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    auto *line = page.findChild<ElidedLabel *>(QStringLiteral("runSummary"));
    page.findChild<QCheckBox *>(QStringLiteral("scheduleBox"))->setChecked(true);
    auto *time = page.findChild<QLineEdit *>(QStringLiteral("scheduleTime"));
    setSignedIn(true);

    time->setText(QStringLiteral("25:00:00"));
    buttonOf(page, "抢购")->click();
    QCOMPARE(m_answers->prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color='red'><B>时间格式应为 时:分:秒</B></font>")});
    QVERIFY(!run->isRunning());
    QVERIFY(buttonOf(page, "抢购")->isEnabled());

    time->setText(QTime::currentTime().addSecs(3600).toString(QStringLiteral("HH:mm:ss")));
    buttonOf(page, "抢购")->click();
    setSignedIn(false);
    QVERIFY(!run->isRunning());
    QVERIFY(!buttonOf(page, "抢购")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(line->text().endsWith(QStringLiteral("网站未提供时间,按本机时间")), 10000);
    QVERIFY2(line->text().startsWith(QStringLiteral("定时 ") + time->text() + QStringLiteral(" · 还有 0")),
        qPrintable(line->text()));

    // "暂停" disarms it without a question.
    buttonOf(page, "暂停")->click();
    QVERIFY(line->text().startsWith(QStringLiteral("定时已取消")));
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
    QVERIFY(!run->isRunning());
    QCOMPARE(m_answers->prompts().size(), 1);
}

void TstEnumQiangPage::keepWaitingBoxStaysUsableWhileCollecting()
{
    DemoSite::Options options;
    options.pages = 2;
    options.delayMs = 300;
    DemoSite slow(options);
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    // The settings come from the slow site's file, so the tick made during the collection is
    // written to that same file.
    appSettings() = loadSettingsFile(writeDemoSettings(m_dir.path(), slow));

    EnumQiangPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("2"));
    auto *box = page.findChild<QCheckBox *>(QStringLiteral("keepWaitingBox"));
    QVERIFY(!box->isChecked());
    QString progress;
    bool boxShown = false;
    // While the first page is being fetched the user ticks the box for the pages still to come.
    QTimer::singleShot(100, &page, [&] {
        progress = page.findChild<QLabel *>(QStringLiteral("collectProgressLabel"))->text();
        boxShown = box->isVisible() && box->isEnabled();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    });
    QVERIFY(collect(page));

    QCOMPARE(progress, QStringLiteral("采集第1页 (1/2)\n已添加0件商品"));
    QVERIFY(boxShown);
    QVERIFY(box->isChecked());
    // The tick has to reach both the settings in memory and the file while the collection runs.
    QCOMPARE(appSettings().enumJianLou, 1);
    QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("main/enum_jianlou")).toInt(), 1);
    // Ticking the box neither stopped the collection nor started a page over: the two pages cost
    // two requests.
    QCOMPARE(listRequests(slow), 2);
}

void TstEnumQiangPage::oversizedPagesStopTheCollection()
{
    // Direct: a page past the per-page limit adds only the limit.
    {
        EnumQiangPage page;
        QStringList blocks;
        // The loop includes the limit itself, so the page holds one product more than may be
        // added.
        for (int i = 0; i <= EnumQiangPage::kMaxProductsPerPage; ++i)
            blocks << block(QString::number(i), QStringLiteral("http://t/%1").arg(i), QString());
        // False tells the caller that the page was cut at the limit; a page that fits returns
        // true, as the next call shows.
        QVERIFY(!page.parseListingPage(listing(blocks)));
        QCOMPARE(tableOf(page)->rowCount(), EnumQiangPage::kMaxProductsPerPage);
        // The next page still has room.
        QVERIFY(page.parseListingPage(listing({block("next", "http://t/next", QString())})));
        // The limit counts per page and not for the whole table, which therefore grows past it.
        QCOMPARE(tableOf(page)->rowCount(), EnumQiangPage::kMaxProductsPerPage + 1);
    }

    // A site whose first page holds more products than a page may add,
    // served ready-made so that it arrives at once whatever the load.
    QStringList blocks;
    for (int i = 0; i <= EnumQiangPage::kMaxProductsPerPage; ++i)
        blocks << block(QString::number(i), QStringLiteral("http://t/big%1").arg(i), QString());
    const std::string body = listing(blocks).toStdString();
    HostileServer site;
    // All three pages could be served, so a collection that ends after the first does so because
    // of the limit and not because a page is missing.
    for (int n = 1; n <= 3; ++n) {
        site.add(QStringLiteral("/0_0_%1_99.html").arg(n).toStdString(), [body](HostileServer::Connection &c) {
            c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        });
    }
    QVERIFY(site.start());
    appSettings().allGoodsUrl = site.url(QStringLiteral("/"));
    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("3"));
    QVERIFY(collect(page));
    QCOMPARE(m_answers->prompts().size(), 1);
    // Nobody pressed stop, yet the message is the one of a stopped collection, since pages of the
    // range were left unread.
    QVERIFY2(m_answers->prompts()[0].contains(QStringLiteral("采集已停止")), qPrintable(m_answers->prompts()[0]));
    // One page's worth of rows: nothing came from pages 2 and 3.
    QCOMPARE(tableOf(page)->rowCount(), EnumQiangPage::kMaxProductsPerPage);
    QVERIFY(buttonOf(page, "采集")->isEnabled());
}

void TstEnumQiangPage::pagesThatCannotBeRead_data()
{
    QTest::addColumn<QStringList>("pages"); // what each page of the range sends; none: nothing listens
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("names");

    // The placeholder stands for the address of the first page, which depends on the server's port
    // and is filled in by the test.
    const QString unreachable
        = QStringLiteral("提示|<font size=5 color='red'><B>无法访问网站,请检查网络连接或网址设置:<br>%1</B></font>");
    QTest::newRow("every page refused") << QStringList() << unreachable << QStringList();
    // Three ways to get nothing: no answer, headers without a body, and silence. As none of the
    // pages could be read, the message names the address and not a list of pages.
    QTest::newRow("every page closed, cut off or stalled")
        << QStringList{QStringLiteral("close"), QStringLiteral("cut"), QStringLiteral("stall")} << unreachable
        << QStringList();
    // Page 1 gives p1, 2 closes, 3 answers with an error, 4 is read but holds no product, 5 breaks
    // off after p5 and 6 ends after its headers. So 2, 3 and 6 failed, written 2-3 and 6, and two
    // products were added.
    QTest::newRow("some pages fail") << QStringList{QStringLiteral("products"), QStringLiteral("close"),
        QStringLiteral("error"), QStringLiteral("none"), QStringLiteral("half"), QStringLiteral("cut")}
                                     << QStringLiteral(
                                            "提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加2件商品。<br>"
                                            "第2-3、6页未能读取,可稍后重新采集。</B></font>")
                                     << QStringList{QStringLiteral("p1"), QStringLiteral("p5")};
    // A page without products counts as read and does not end the collection: page 3 is still
    // fetched and adds p3.
    QTest::newRow("none fails, one holds no product")
        << QStringList{QStringLiteral("products"), QStringLiteral("none"), QStringLiteral("products")}
        << QStringLiteral("提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加2件商品。</B></font>")
        << QStringList{QStringLiteral("p1"), QStringLiteral("p3")};
}

void TstEnumQiangPage::pagesThatCannotBeRead()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, message);
    QFETCH(QStringList, names);

    HostileServer site;
    // Pages count from 1 and the list from 0, hence the index page - 1.
    for (int page = 1; page <= pages.size(); ++page)
        site.add(QStringLiteral("/0_0_%1_99.html").arg(page).toStdString(), listPageScript(pages[page - 1], page));
    QVERIFY(site.start());
    // An empty list stands for a site that refuses connections, so the address goes to a port
    // without a server.
    appSettings().allGoodsUrl = pages.isEmpty() ? QStringLiteral("http://127.0.0.1:1/") : site.url(QStringLiteral("/"));
    const QString firstPage = appSettings().allGoodsUrl + QStringLiteral("0_0_1_99.html");

    EnumQiangPage page;
    // An empty list still asks for two pages, so that the message covers a range and not a single
    // page.
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QString::number(qMax(2, int(pages.size()))));
    QVERIFY(collect(page));

    // The address is filled in only where the text has a placeholder, because QString::arg() warns
    // about a missing one and init() turns unexpected warnings into failures.
    QCOMPARE(
        m_answers->prompts(), QStringList{message.contains(QLatin1String("%1")) ? message.arg(firstPage) : message});
    QStringList collected;
    for (int row = 0; row < tableOf(page)->rowCount(); ++row)
        collected << cell(tableOf(page), row, 0);
    QCOMPARE(collected, names);
    QVERIFY(buttonOf(page, "采集")->isEnabled());
}

void TstEnumQiangPage::slowDownHoldsTheCollection()
{
    // The first list page is answered "slow down" once: it is read again
    // when the site said, not before, and nothing of the range is lost.
    SiteReadBudget::forgetAll();
    FixtureServer site;
    std::atomic<int> firstPageReads{0};
    site.get("/0_0_1_99\\.html", [&](const FixtureRequest &, FixtureResponse &res) {
        if (firstPageReads++ == 0) {
            res.status = 429;
            res.setHeader("Retry-After", "30");
            return;
        }
        res.setContent(listing({block("p1", "http://t/p1", QStringLiteral("http://127.0.0.1:1/p.png"))}).toStdString(),
            "text/html; charset=utf-8");
    });
    site.addPage("/0_0_2_99.html",
        listing({block("p2", "http://t/p2", QStringLiteral("http://127.0.0.1:1/p.png"))}).toStdString());
    QVERIFY(site.start());
    appSettings().allGoodsUrl = site.url(QStringLiteral("/"));

    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("2"));
    QSignalSpy collected(&page, &EnumQiangPage::collectionFinished);
    buttonOf(page, "采集")->click();
    QTRY_COMPARE(firstPageReads.load(), 1);
    QTest::qWait(400);
    QCOMPARE(firstPageReads.load(), 1);
    QVERIFY(page.isCollecting());
    Clock::advanceMonotonicMs(30000);
    QVERIFY(QTest::qWaitFor([&collected] { return !collected.isEmpty(); }, 10000));

    QCOMPARE(firstPageReads.load(), 2);
    QCOMPARE(tableOf(page)->rowCount(), 2);
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加2件商品。</B></font>")});
    SiteReadBudget::forgetAll();
}

void TstEnumQiangPage::collectingLeavesTheWindowResponsive()
{
    appSettings().allGoodsUrl = m_slow.url(QStringLiteral("/"));
    // The slow server's counts run on from earlier tests, so the request expected here is measured
    // against this number.
    const int asked = m_slow.count(QStringLiteral("GET /0_0_1_99.html"));
    EnumQiangPage page;
    QSignalSpy collected(&page, &EnumQiangPage::collectionFinished);
    // A wait for the page inside the slot would let the heartbeat through there.
    bool inSlot = false;
    int beatsInSlot = 0;
    int beatsWhileCollecting = 0;
    QTimer heartbeat;
    heartbeat.setInterval(20);
    // A beat is counted in one of two places: while the slot has not returned, or after it while
    // the collection goes on. The first must stay at 0 and the second must grow.
    connect(&heartbeat, &QTimer::timeout, &page, [&] {
        if (inSlot)
            ++beatsInSlot;
        else if (page.isCollecting())
            ++beatsWhileCollecting;
    });
    heartbeat.start();
    // Due at once, so an event loop started inside the slot would run it even if it ended before
    // the first heartbeat at 20 ms.
    QTimer::singleShot(0, &page, [&] { beatsInSlot += inSlot ? 1 : 0; });

    inSlot = true;
    page.slotCaiJi();
    // A second press while one runs does nothing.
    page.slotCaiJi();
    inSlot = false;
    // The slot has returned and the collection goes on without it: the button is off, and there
    // are no rows and no message yet.
    QVERIFY(page.isCollecting());
    QVERIFY(!buttonOf(page, "采集")->isEnabled());
    QCOMPARE(tableOf(page)->rowCount(), 0);
    QVERIFY(m_answers->prompts().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(collected.size(), 1, 15000);
    QCOMPARE(beatsInSlot, 0);
    QVERIFY(beatsWhileCollecting > 0);
    QCOMPARE(m_answers->prompts(),
        QStringList{
            QStringLiteral("提示|<font size=5 color='red'><B>所有商品已经采集完毕!共添加1件商品。</B></font>")});
    QCOMPARE(cell(tableOf(page), 0, 0), QStringLiteral("p1"));
    // Two presses led to a single request for page 1, so the second one was ignored and not kept
    // for later.
    QCOMPARE(m_slow.count(QStringLiteral("GET /0_0_1_99.html")), asked + 1);
    QVERIFY(buttonOf(page, "采集")->isEnabled());
    QVERIFY(buttonOf(page, "抢购")->isEnabled());
}

void TstEnumQiangPage::destroyingThePageMidCollectionIsSafe()
{
    appSettings().allGoodsUrl = m_slow.url(QStringLiteral("/"));
    const int listed = m_slow.count(QStringLiteral("GET /0_0_1_99.html"));
    const int pictures = m_slow.count(QStringLiteral("GET /slow.png"));
    const int nextPages = m_slow.count(QStringLiteral("GET /0_0_2_99.html"));
    // All four counts are taken before the page exists, as earlier tests have used the same
    // server.
    const int answered = m_slowAnswers;
    auto page = std::make_unique<EnumQiangPage>();
    // The range has three pages, so a collection that outlived its page would go on to page 2 and
    // be noticed.
    page->findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QStringLiteral("3"));
    // A row whose thumbnail and picture are still on their way when the page goes.
    page->parseListingPage(
        listing({block(QStringLiteral("a"), QStringLiteral("http://t/a"), m_slow.url(QStringLiteral("/slow.png")))}));
    page->slotCaiJi();
    // The click asks for the same picture a second time, beside the thumbnail load, which explains
    // the two picture requests expected below.
    page->slotTableClicked(tableOf(*page)->model()->index(0, EnumQiangPage::ThumbnailColumn));
    // The page is destroyed only after all three requests have reached the server, so their
    // answers are sure to come later.
    QTRY_COMPARE(m_slow.count(QStringLiteral("GET /0_0_1_99.html")), listed + 1);
    QTRY_COMPARE(m_slow.count(QStringLiteral("GET /slow.png")), pictures + 2);

    page.reset();
    // The answers come to nobody: no message, no picture, no next page.
    QTRY_COMPARE_WITH_TIMEOUT(m_slowAnswers.load(), answered + 3, 10000);
    // Leaves the event loop time to deliver anything the late answers might still set off before
    // the checks for nothing.
    QTest::qWait(300);
    QVERIFY(m_answers->prompts().isEmpty());
    QVERIFY(visibleSplashes().isEmpty());
    QCOMPARE(m_slow.count(QStringLiteral("GET /0_0_2_99.html")), nextPages);
}

VANTREL_TEST_MAIN(TstEnumQiangPage)
#include "tst_enumqiangpage.moc"
