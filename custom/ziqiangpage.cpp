/*
 * Shows the stored product links as table rows, keeps table and database in step, and starts the
 * rush over them. A link read from the database or typed by the user becomes a row and is queued
 * with the detail loader, whose answer comes back under the row's id and fills the cells. The row
 * id ties loader to table and the stored id on the link cell ties row to database, since row
 * numbers shift with deletions. An edit, addition or deletion is written to the database before
 * the table takes it over. The page's own cell writes are made with m_writing set, so that
 * onCellChanged acts on the user's edits alone.
 */
#include "custom/ziqiangpage.h"

#include "browser/browserdrivers.h"
#include "common/commonsk.h"
#include "core/productstore.h"
#include "core/settingsstore.h"
#include "custom/customlinkrules.h"
#include "custom/detailloader.h"
#include "custom/storedlinkcells.h"
#include "custom/storedlinklist.h"
#include "custom/zisidecolumn.h"
#include "dialogs/linkopener.h"
#include "kit/elidedlabel.h"
#include "rush/browserapplydriver.h"
#include "rush/producttable.h"
#include "rush/runschedule.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "rush/tabrun.h"
#include "site/detailparser.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

ZiQiangPage::ZiQiangPage(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_products = ProductTable::create(this, QStringLiteral("linkTable"), kCustomColumns,
        {kNameHeader, kThumbnailHeader, kOrderPriceHeader, {kRushPriceCaption, 60}, kApplyStatusHeader, kStateHeader,
            kLinkHeader, kImageLinkHeader});
    m_products->setObjectName(QStringLiteral("ziProducts"));
    m_table = m_products->widget();
    left->addWidget(m_table);
    auto *summary = makeSummaryLine(this);
    m_schedule = new RunSchedule(this, summary, QStringLiteral("自定义抢购"), [this] {
        // The first row the run would visit.
        const QList<ProductEntry> rows = m_products->allEntries();
        return rows.isEmpty() ? QString() : rows.first().link.trimmed();
    });
    m_schedule->setObjectName(QStringLiteral("ziSchedule"));
    left->addLayout(summaryRow(summary, m_schedule->controls()));
    layout->addLayout(left, 0);
    m_side = buildZiSideColumn(this);
    layout->addWidget(m_side.widget, 0);

    m_details = new DetailLoader(this);
    // The detail's own geturl goes along as the link, so that fillRow can drop a detail that
    // belongs to a link the row no longer has.
    connect(m_details, &DetailLoader::detailsReady, this,
        [this](quint64 rowId, const ShangPinDetail &detail) { fillRow(rowId, detail.geturl, detail); });
    connect(m_details, &DetailLoader::pageRefused, this,
        [this](quint64 rowId, int httpStatus) { markRefused(rowId, httpStatus); });
    connect(m_details, &DetailLoader::readDeferred, this,
        [this](quint64 rowId) { markReadLater(rowId, readAgainStatus()); });
    connect(m_details, &DetailLoader::needsSignIn, this,
        [this](quint64 rowId) { markReadLater(rowId, needsSignInStatus()); });
    connect(m_details, &DetailLoader::idle, this, [this] {
        qDebug() << "zi_details_loaded" << m_products->rowCount();
        Q_EMIT detailsIdle();
    });

    // A timed reading that succeeds throws away every row through rebuildRows, so it is held off
    // while rushApplyActive() is true.
    m_links = new StoredLinkList([] { return !rushApplyActive(); }, this);
    connect(m_links, &StoredLinkList::readInFull, this, &ZiQiangPage::rebuildRows);

    // The setting is passed as a function, so it is looked up when the run asks and not fixed when
    // the page is built.
    m_run = new RushApplyRun(
        m_products, RunKind::Custom, [] { return appSettings().ziJianLou; }, signedInApplyDrivers, this);
    m_run->setObjectName(QStringLiteral("ziRun"));
    followRun(*m_run, *this, summary, [this](bool on) { setEditButtonsEnabled(on); });
    connect(m_schedule, &RunSchedule::armedChanged, this, [this](bool armed) { m_side.rush->setEnabled(!armed); });

    connect(m_side.add, &QPushButton::clicked, this, &ZiQiangPage::slotAddZiLink);
    connect(m_side.remove, &QPushButton::clicked, this, &ZiQiangPage::slotDeleteZiLink);
    connect(m_side.clear, &QPushButton::clicked, this, &ZiQiangPage::slotClearAllZiLink);
    connect(m_side.rush, &QPushButton::clicked, this, &ZiQiangPage::slotZiQiangGou);
    connect(m_side.pause, &QPushButton::clicked, this, &ZiQiangPage::slotPause);
    connect(m_side.keepWaiting, &QCheckBox::stateChanged, this, &ZiQiangPage::slotZiJianLou);
    connect(m_table, &QTableWidget::doubleClicked, this, &ZiQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::clicked, this, &ZiQiangPage::slotTableClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &ZiQiangPage::onCellChanged);

    m_side.rush->setEnabled(true);
    // After its connection on purpose: the slot stores the same value once.
    if (appSettings().ziJianLou == 1)
        m_side.keepWaiting->setChecked(true);

    // Comes last: adding a row needs the loader, and the loader can report on a row before enqueue
    // returns, so its signals must be connected by now.
    loadStoredLinks();
}

ZiQiangPage::~ZiQiangPage() = default;

// Shows whatever was read, even a part of the list, and queues each row for its details. The
// prompt covers two cases: a reading that was not complete, and a complete one from a database
// that takes no writes.
void ZiQiangPage::loadStoredLinks()
{
    const productstore::LinkList stored = m_links->load();
    for (const productstore::StoredLink &link : stored.links)
        addProductRow(link.link.trimmed(), link.id);
    if (stored.read != productstore::ListRead::Complete || !productstore::linksWritable()) {
        // Once the window is up: a prompt now would hold the start-up.
        QTimer::singleShot(0, this, [this] { tellNotSaved(); });
    }
}

// The loader is emptied before the rows, so that no read still under way reports on a row that is
// gone. Links it had put off for later or for a sign-in are dropped too, and come back as each row
// is added and queued anew.
void ZiQiangPage::rebuildRows(const QList<productstore::StoredLink> &links)
{
    m_details->clear();
    m_products->clear();
    for (const productstore::StoredLink &link : links)
        addProductRow(link.link.trimmed(), link.id);
}

// Can replace the whole table before it returns: a successful readAgain emits readInFull, which
// runs rebuildRows. Row numbers and item pointers taken before the call must not be used after it;
// carry the stored id across instead.
bool ZiQiangPage::listComplete()
{
    // The run works over the rows: they are not replaced under it.
    return m_links->complete() || (!m_run->isRunning() && m_links->readAgain());
}

void ZiQiangPage::tellListIncomplete()
{
    CommonSk::instance()->showPrompt(kPromptTitle, customlinks::listIncompletePrompt(), this);
}

void ZiQiangPage::addProductRow(const QString &link, qint64 storedId)
{
    NewProductRow cells;
    cells.texts = {{LinkColumn, link}};
    cells.styled = {{ApplyStatusColumn, waitingStatus()}};
    m_writing = true;
    const int row = m_products->appendRows({cells});
    // Done while m_writing is still set, because data set on an item raises cellChanged just as
    // new text does.
    if (QTableWidgetItem *item = m_table->item(row, LinkColumn))
        storedlinkcells::remember(*item, storedId, link);
    m_writing = false;
    // Queued once the row is finished: for a link that needs a session the loader emits
    // needsSignIn inside this call, and markReadLater changes the row only if its waiting status
    // is already there.
    m_details->enqueue(m_products->rowId(row), link);
}

// Gives -1 when the link could not be stored, after telling the user, so callers add no prompt of
// their own. An id of 0 counts as stored.
qint64 ZiQiangPage::insertProductLink(const QString &link)
{
    const std::optional<qint64> id = productstore::insertLink(link);
    if (!id) {
        tellNotSaved();
        return -1;
    }
    return *id;
}

// Links put off after a failed read or waiting for a sign-in are not counted, so 0 does not mean
// that every row has its details.
int ZiQiangPage::detailsPending() const
{
    return m_details->pendingCount();
}

void ZiQiangPage::fillRow(quint64 rowId, const QString &link, const ShangPinDetail &detail)
{
    qDebug() << "url" << detail.geturl;
    qDebug() << "title" << detail.title;
    qDebug() << "xiandan_price" << detail.xiandan_price;
    qDebug() << "huansuan_price" << detail.huansuan_price;
    qDebug() << "state" << detail.state;
    qDebug() << "imageurl" << detail.imageurl;
    const int row = m_products->rowOf(rowId);
    // The row went, or its link was changed while the page loaded (the new
    // link's details are on their way).
    if (row < 0 || m_products->link(row) != link)
        return;
    m_writing = true;
    m_products->setStyledText(row, NameColumn, {detail.title, kStatusRed, true});
    m_products->setText(row, OrderPriceColumn, detail.huansuan_price);
    m_products->setText(row, RushPriceColumn, detail.xiandan_price);
    m_products->setStyledText(row, StateColumn, listedState(detail.state));
    m_products->setText(row, ImageLinkColumn, detail.imageurl);
    // Only the loader's own notes are turned back to waiting. A row marked to be read again
    // becomes a waiting one, while a status written by a run stays although the cells around it
    // are refreshed.
    const QString status = m_products->applyStatus(row);
    if (status == readAgainStatus().text || status == needsSignInStatus().text)
        m_products->setStyledText(row, ApplyStatusColumn, waitingStatus());
    m_writing = false;
    m_products->loadThumbnail(row, detail.imageurl);
}

void ZiQiangPage::markRefused(quint64 rowId, int httpStatus)
{
    const int row = m_products->rowOf(rowId);
    if (row < 0)
        return;
    // Must come before the error status, since clearDetails sets the status to waiting. It also
    // leaves m_writing false, which is why the flag is set again below.
    clearDetails(row);
    m_writing = true;
    m_products->setStyledText(row, ApplyStatusColumn, linkErrorStatus(httpStatus));
    m_writing = false;
}

// The three texts accepted below are the ones a row has before any run touches it, so a row can
// pass from waiting to read-again to needs-sign-in and back as its reads go.
void ZiQiangPage::markReadLater(quint64 rowId, const StatusCell &status)
{
    const int row = m_products->rowOf(rowId);
    // What a run wrote since stays: the run's word on the row is newer.
    const QString now = row < 0 ? QString() : m_products->applyStatus(row);
    if (now != waitingStatus().text && now != readAgainStatus().text && now != needsSignInStatus().text)
        return;
    m_writing = true;
    m_products->setStyledText(row, ApplyStatusColumn, status);
    m_writing = false;
}

// Empties everything that came from the product page and keeps the link cell. It ends with
// m_writing false whatever it was before: the flag is a plain bool, so a caller with more to write
// must set it again.
void ZiQiangPage::clearDetails(int row)
{
    m_writing = true;
    m_products->setText(row, NameColumn, QString());
    m_products->setText(row, OrderPriceColumn, QString());
    m_products->setText(row, RushPriceColumn, QString());
    m_products->setText(row, StateColumn, QString());
    m_products->setText(row, ImageLinkColumn, QString());
    // The picture is the item's decoration; a null value takes it away and leaves the item in
    // place.
    if (QTableWidgetItem *thumbnail = m_table->item(row, ThumbnailColumn))
        thumbnail->setData(Qt::DecorationRole, QVariant());
    m_products->setStyledText(row, ApplyStatusColumn, waitingStatus());
    m_writing = false;
}

// Compares exact text, upper and lower case apart, with the cell's side trimmed, so link must come
// in trimmed. An edit of row 2 passes 2 so that the link does not clash with itself; an added link
// passes -1, which leaves out no row.
int ZiQiangPage::rowWithLink(const QString &link, int exceptRow) const
{
    for (int row = 0; row < m_products->rowCount(); ++row) {
        if (row != exceptRow && m_products->link(row).trimmed() == link)
            return row;
    }
    return -1;
}

void ZiQiangPage::putBackLink(QTableWidgetItem &item, const QString &stored)
{
    // setText raises cellChanged before it returns; the flag keeps the restored text from being
    // taken for another edit.
    m_writing = true;
    item.setText(stored);
    m_writing = false;
}

void ZiQiangPage::onCellChanged(int row, int column)
{
    if (m_writing || column != LinkColumn)
        return;
    QTableWidgetItem *item = m_table->item(row, LinkColumn);
    if (!item)
        return;
    // cellChanged also comes for changes that leave the text alone, such as data set under another
    // role. Comparing with the remembered link ends those here.
    const QString stored = storedlinkcells::storedLink(*item);
    if (item->text() == stored)
        return;
    if (!m_links->complete()) {
        // Id and text are copied out because the rebuild deletes this item; the stored id is what
        // finds the row again.
        const qint64 storedId = storedlinkcells::storedId(*item);
        const QString typed = item->text();
        putBackLink(*item, stored);
        // Reading again replaces the rows: not inside this cell's own change.
        QTimer::singleShot(0, this, [this, storedId, typed] {
            if (!listComplete()) {
                tellListIncomplete();
                return;
            }
            // The edit goes to the row of that stored link, as if typed now.
            const int again = storedlinkcells::rowOfStoredId(*m_table, LinkColumn, storedId);
            // m_writing is false here, so setText brings the edit back into onCellChanged, now
            // with a whole list, and it passes the usual checks. If the stored link has gone
            // meanwhile, the edit is dropped.
            if (QTableWidgetItem *now = again >= 0 ? m_table->item(again, LinkColumn) : nullptr)
                now->setText(typed);
        });
        return;
    }
    // An edit is checked as an added link is; a refused one puts the stored
    // link back, so that nothing else is ever loaded in the signed-in browser.
    const QString edited = item->text().trimmed();
    QString refusal = customlinks::linkRefusal(edited, appSettings().domainLabel);
    if (refusal.isEmpty() && rowWithLink(edited, row) >= 0)
        refusal = customlinks::duplicatePrompt();
    if (!refusal.isEmpty()) {
        // Put back before the prompt opens: other events run while it is up, and the table should
        // not show a refused link meanwhile.
        putBackLink(*item, stored);
        CommonSk::instance()->showPrompt(kPromptTitle, refusal, this);
        return;
    }
    const qint64 id = storedlinkcells::storedId(*item);
    if (!productstore::updateLinkById(id, item->text())) {
        // The table shows what is stored, not what was hoped.
        putBackLink(*item, stored);
        tellNotSaved();
        return;
    }
    m_writing = true;
    // Remembered only after the database took it, as this is the text a later refusal restores. If
    // A is changed to B and B is stored, a refused change to C goes back to B, not A.
    storedlinkcells::rememberLink(*item, item->text());
    m_writing = false;
    // The old product's name and state no longer describe this link: until
    // the new page is read the row has no name, and a run leaves it out.
    clearDetails(row);
    // Queuing under the same row id cancels the old link's read. It has to follow clearDetails,
    // because a needsSignIn raised inside this call would otherwise be overwritten by the waiting
    // status.
    m_details->enqueue(m_products->rowId(row), item->text());
}

// The store's own message is used when it has one, else a general one. It is escaped because the
// prompt text is HTML, where a < or & in the message would be read as markup.
void ZiQiangPage::tellNotSaved()
{
    QString problem = productstore::storeProblem();
    if (problem.isEmpty())
        problem = QStringLiteral("数据库无法写入");
    CommonSk::instance()->showPrompt(kPromptTitle,
        QStringLiteral("<font color=red size=4><B>商品链接无法保存！</B></font><br>") + problem.toHtmlEscaped(), this);
}

// Covers the buttons that change the rows or start a run; the pause button and the keep-waiting
// box are not touched here.
void ZiQiangPage::setEditButtonsEnabled(bool on)
{
    m_side.add->setEnabled(on);
    m_side.remove->setEnabled(on);
    m_side.clear->setEnabled(on);
    m_side.rush->setEnabled(on);
}

void ZiQiangPage::slotAddZiLink()
{
    // Asked before the user types anything, and needed for the duplicate check below, which sees
    // only the links that have a row.
    if (!listComplete()) {
        tellListIncomplete();
        return;
    }
    CommonSk *sk = CommonSk::instance();
    const std::optional<QString> answer
        = sk->askText(QStringLiteral("增加"), QStringLiteral("请输入商品url链接地址:"), this);
    // A prompt closed without an answer and an empty answer both become an empty link and go
    // through the same check.
    const QString link = answer ? answer->trimmed() : QString();
    QString refusal = customlinks::linkRefusal(link, appSettings().domainLabel);
    if (refusal.isEmpty() && rowWithLink(link, -1) >= 0)
        refusal = customlinks::duplicatePrompt();
    if (!refusal.isEmpty()) {
        sk->showPrompt(kPromptTitle, refusal, this);
        return;
    }
    // Stored first, because the row has to carry the stored id from the start; without an id no
    // row appears.
    const qint64 id = insertProductLink(link);
    if (id >= 0)
        addProductRow(link, id);
}

void ZiQiangPage::slotDeleteZiLink()
{
    int row = m_table->currentRow();
    if (row < 0 || row >= m_table->rowCount())
        return;
    const QTableWidgetItem *item = m_table->item(row, LinkColumn);
    if (!m_links->complete()) {
        // Taken before listComplete(), which may rebuild the table, delete this item and move the
        // link to another row.
        const qint64 storedId = item ? storedlinkcells::storedId(*item) : -1;
        if (!listComplete()) {
            tellListIncomplete();
            return;
        }
        // Read again: the same stored link is deleted, when it is still there.
        row = storedlinkcells::rowOfStoredId(*m_table, LinkColumn, storedId);
        if (row < 0)
            return;
        item = m_table->item(row, LinkColumn);
    }
    qDebug() << "currow" << row;
    qDebug() << "delete_url" << (item ? item->text() : QString());
    // A row without a link cell has no stored id, so it is only taken off the table. When the
    // database refuses the deletion the row stays, as its link is still stored.
    if (item && !productstore::removeLinkById(storedlinkcells::storedId(*item))) {
        tellNotSaved();
        return;
    }
    // The row id must be looked up while the row exists. After row 2 is removed, number 2 means
    // the former row 3, and that row's read would be cancelled instead.
    m_details->cancel(m_products->rowId(row));
    m_table->removeRow(row);
}

void ZiQiangPage::slotClearAllZiLink()
{
    if (!listComplete()) {
        tellListIncomplete();
        return;
    }
    // Enter keeps the links: only a deliberate 是 deletes them.
    if (!CommonSk::instance()->askQuestion(kPromptTitle,
            QStringLiteral("<font size=5 color=red><B>是否清空所有自定义商品链接？</B></font>"), this,
            CommonSk::DefaultAnswer::No))
        return;
    // The rows on screen, not the table: a link another program stored since
    // the list was read was never shown, and stays.
    if (!productstore::removeLinksByIds(storedlinkcells::shownIds(*m_table, LinkColumn))) {
        tellNotSaved();
        return;
    }
    // Reached only when the database has let the links go; after a failure the rows and their
    // reads carry on as they were.
    m_details->clear();
    m_products->clear();
}

void ZiQiangPage::slotZiQiangGou()
{
    CommonSk *sk = CommonSk::instance();
    if (!signedIn()) {
        sk->showPrompt(kPromptTitle, QStringLiteral("<font size=5 color='red'><B>请先登录，再抢购。</B></font>"), this);
        return;
    }
    if (m_products->rowCount() == 0) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font color='red' size=5><B>请添加商品链接后在抢购！</B></font>"), this);
        return;
    }
    // Rows whose page was not read (still loading, gone) are left out; only
    // a table without any product is refused. A row to be read again is
    // visited: the browser may read it.
    QList<int> unread;
    for (int row = 0; row < m_products->rowCount(); ++row) {
        // An empty name alone does not count as unread: the row's status must also be one with
        // which a nameless row sits out.
        if (m_products->name(row).trimmed().isEmpty() && namelessRowSitsOut(m_products->applyStatus(row)))
            unread << row;
    }
    // An empty table was turned away above, so equal counts mean that every row is unread. With 5
    // rows and rows 0 and 3 unread, the user is told of those two and the start goes on.
    if (unread.size() == m_products->rowCount()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font color='red' size=5><B>商品链接内容不能为空！</B></font>"), this);
        return;
    }
    if (!unread.isEmpty()) {
        QPointer<ZiQiangPage> self(this);
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font color='red' size=5><B>%1商品信息未读取,已跳过。</B></font>")
                .arg(customlinks::rowListText(unread)),
            this);
        // While the prompt was open the page may have gone, or its run begun.
        if (!self || m_run->isRunning())
            return;
    }
    // The unread list served only the prompts; the run is not given it and works from the table
    // itself.
    m_schedule->startOrArm(*m_run);
}

void ZiQiangPage::slotZiJianLou(int value)
{
    // A check box can also report a partly checked state, which stands for neither choice and is
    // not stored.
    if (value != Qt::Unchecked && value != Qt::Checked)
        return;
    saveSettings({{Setting::ZiJianLou, value == Qt::Checked ? 1 : 0}});
}

void ZiQiangPage::slotPause()
{
    // An armed schedule has no run to stop yet, so it is called off without a question. Otherwise
    // the user is asked first.
    if (m_schedule->isArmed())
        return m_schedule->disarm();
    askToPauseRun(
        *m_products, *m_run, QStringLiteral("<font size=5 color=red><B>是否暂停所有自定义抢购？</B></font>"), this);
}

void ZiQiangPage::slotTableDoubleClicked(const QModelIndex &index)
{
    // An empty address means that there is nothing to open for that cell, and the double click
    // does nothing.
    if (const QUrl link = m_products->linkToOpen(index); !link.isEmpty())
        linkopener::openWebLink(link);
}

void ZiQiangPage::slotTableClicked(const QModelIndex &index)
{
    m_products->showPictureIfThumbnail(index);
}
