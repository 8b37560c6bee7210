#include "enum/enumqiangpage.h"

#include "browser/browserdrivers.h"
#include "browser/pagefetcher.h"
#include "common/commonsk.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"
#include "dialogs/linkopener.h"
#include "enum/collector.h"
#include "enum/collectpanel.h"
#include "kit/elidedlabel.h"
#include "rush/browserapplydriver.h"
#include "rush/producttable.h"
#include "rush/runschedule.h"
#include "rush/rushapplyrun.h"
#include "rush/tabrun.h"
#include "site/listpageaddress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

EnumQiangPage::EnumQiangPage(QWidget *parent)
    : QWidget(parent)
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 1, 4, 2);
    auto *outerBox = new QGroupBox(QStringLiteral("枚举抢购"), this);
    pageLayout->addWidget(outerBox);

    auto *body = new QHBoxLayout(outerBox);
    body->setSpacing(6);
    body->setContentsMargins(6, 1, 6, 3);
    m_products = ProductTable::create(this, QStringLiteral("productTable"), kEnumeratedColumns,
        {kNameHeader, kThumbnailHeader, kOrderPriceHeader, {QStringLiteral("剩余份数"), 60}, {kRushPriceCaption, 65},
            kApplyStatusHeader, kStateHeader, kLinkHeader, kImageLinkHeader});
    m_products->setObjectName(QStringLiteral("enumProducts"));
    // The table keeps its default editing: a user corrects a name or a link in
    // place, and a run applies to the link as the cell holds it then.
    m_table = m_products->widget();
    m_panel = new CollectPanel(outerBox);
    auto *tableColumn = new QVBoxLayout;
    tableColumn->addWidget(m_table);
    auto *summary = makeSummaryLine(outerBox);
    m_schedule = new RunSchedule(this, summary, QStringLiteral("枚举抢购"), [this] {
        // The first row the run would visit.
        const QList<ProductEntry> rows = m_products->checkedEntries();
        return rows.isEmpty() ? QString() : rows.first().link.trimmed();
    });
    m_schedule->setObjectName(QStringLiteral("enumSchedule"));
    tableColumn->addLayout(summaryRow(summary, m_schedule->controls()));
    body->addLayout(tableColumn, 14);
    body->addWidget(m_panel, 2);

    m_run = new RushApplyRun(
        m_products, RunKind::Enumerated,
        [panel = QPointer<CollectPanel>(m_panel)] { return panel && panel->keepWaiting() ? 1 : 0; },
        signedInApplyDrivers, this);
    m_run->setObjectName(QStringLiteral("enumRun"));
    followRun(*m_run, *this, summary, [this](bool on) { setRunButtonsEnabled(on); });
    connect(m_schedule, &RunSchedule::armedChanged, this, [this](bool armed) { setRunButtonsEnabled(!armed); });

    connect(m_table, &QTableWidget::cellChanged, this, &EnumQiangPage::slotChangeTableTest);
    connect(m_table, &QTableWidget::doubleClicked, this, &EnumQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::clicked, this, &EnumQiangPage::slotTableClicked);
    connect(m_panel->keepWaitingBox(), &QCheckBox::stateChanged, this, &EnumQiangPage::slotEnumJianLou);
    connect(m_panel->collectButton(), &QPushButton::clicked, this, &EnumQiangPage::slotCaiJi);
    connect(m_panel->rushButton(), &QPushButton::clicked, this, &EnumQiangPage::slotQiangGou);
    connect(m_panel->pauseButton(), &QPushButton::clicked, this, &EnumQiangPage::slotPause);
    connect(m_panel->clearButton(), &QPushButton::clicked, this, &EnumQiangPage::slotClear);
    connect(m_panel->selectAllButton(), &QPushButton::clicked, this, &EnumQiangPage::slotQuanXuan);
    connect(m_panel->stopCollectButton(), &QPushButton::clicked, this, &EnumQiangPage::slotStopCollect);
    connect(m_panel->dirGroup(), &QButtonGroup::idClicked, this, &EnumQiangPage::slotDirClick);
    connect(m_panel->sortGroup(), &QButtonGroup::idClicked, this, &EnumQiangPage::slotPaixuRadioClick);
    const QList<QComboBox *> &combos = m_panel->sortCombos();
    for (int row = 1; row < combos.size(); ++row)
        connect(combos[row], &QComboBox::currentIndexChanged, this, &EnumQiangPage::slotPaixuComobo);
    connect(m_panel->categoryGroup(), &QButtonGroup::idClicked, this, &EnumQiangPage::slotFenLeiClick);
}

EnumQiangPage::~EnumQiangPage() = default;

// Touches only the collect and rush buttons; pausing, clearing and selecting keep their state.
void EnumQiangPage::setRunButtonsEnabled(bool on)
{
    m_panel->collectButton()->setEnabled(on);
    m_panel->rushButton()->setEnabled(on);
}

// Returns false when the page held more products than could be added, which ends the collection.
// The products that do fit are still appended.
bool EnumQiangPage::parseListingPage(const QString &html)
{
    // The table is read afresh for every page: rows may have been cleared
    // while the page was being fetched.
    const QStringList links = m_products->links();
    QSet<QString> known(links.cbegin(), links.cend());
    // Rows without a link contribute an empty string; removing it leaves only real links in the
    // set given to the parser.
    known.remove(QString());
    QList<ShangPinInfo> products = parseListingText(html, m_panel->keepWaiting(), known).products;
    // The smaller of the page cap and the rows left in the table. With 3 rows left and 5 products,
    // under a larger page cap, 3 are kept and the result is false; exactly 3 products would give
    // true.
    const qsizetype room = qMin<qsizetype>(kMaxProductsPerPage, kMaxRows - m_products->rowCount());
    const bool cut = products.size() > room;
    if (cut) {
        qDebug() << "listing_limit" << products.size() << m_products->rowCount();
        // room is negative if the table already holds more than kMaxRows, hence the floor of 0.
        products.resize(qMax<qsizetype>(0, room));
    }
    appendProducts(products);
    return !cut;
}

// Makes one checkable row per product and appends them all in one call. The count it adds to feeds
// both the progress text and the end message.
void EnumQiangPage::appendProducts(const QList<ShangPinInfo> &products)
{
    QList<NewProductRow> rows;
    rows.reserve(products.size());
    for (const ShangPinInfo &info : products) {
        NewProductRow row;
        row.checkable = true;
        row.texts = {
            {NameColumn, info.title},
            {OrderPriceColumn, info.order_price},
            {RemainColumn, info.remain},
            {RushPriceColumn, info.rush_price},
            {LinkColumn, info.url},
            {ImageLinkColumn, info.imageurl},
        };
        row.styled = {
            {ApplyStatusColumn, waitingStatus()},
            {StateColumn, listedState(info.state)},
        };
        row.thumbnailAddress = info.imageurl;
        rows.append(row);
    }
    m_products->appendRows(rows);
    m_collectAdded += int(products.size());
}

void EnumQiangPage::slotQuanXuan()
{
    m_products->checkAll();
}

void EnumQiangPage::slotClear()
{
    // Enter keeps the products: only a deliberate 是 clears them.
    if (!CommonSk::instance()->askQuestion(kPromptTitle,
            QStringLiteral("<font size=5 color=red><B>是否确定清空所有采集数据？</B></font>"), this,
            CommonSk::DefaultAnswer::No))
        return;
    m_products->clear();
}

void EnumQiangPage::slotPause()
{
    if (m_schedule->isArmed())
        return m_schedule->disarm();
    askToPauseRun(
        *m_products, *m_run, QStringLiteral("<font size=5 color=red><B>是否暂停所有枚举抢购？</B></font>"), this);
}

void EnumQiangPage::slotEnumJianLou(int state)
{
    qDebug() << "value" << state;
    // Only the two plain states are stored, as 1 or 0. CollectPanel::keepWaiting looks at the
    // stored value as well as the box, so both have to agree.
    if (state != Qt::Unchecked && state != Qt::Checked)
        return;
    saveSettings({{Setting::EnumJianLou, state == Qt::Checked ? 1 : 0}});
}

// Shared by all connected combos: the index alone does not say which one changed, so the panel
// goes by the checked radio, whose combo is the enabled one.
void EnumQiangPage::slotPaixuComobo(int index)
{
    m_panel->chooseSortEntry(index);
}

void EnumQiangPage::slotPaixuRadioClick(int id)
{
    m_panel->chooseSortRadio(id);
}

void EnumQiangPage::slotFenLeiClick(int fenleiid)
{
    m_panel->chooseCategory(fenleiid);
}

void EnumQiangPage::slotDirClick(int id)
{
    Q_UNUSED(id);
}

// One collection: the list pages of a range read one after another, each
// through the background reads of the page fetcher. Each page's arrival
// parses it, shows the progress and starts the next. It belongs to the page,
// so a page destroyed mid-collection ends the read in flight with it, and
// nothing is called any more.
class EnumQiangPage::Collection final : public QObject
{
public:
    Collection(EnumQiangPage *page, const QString &stem, const collector::PageRange &range)
        : QObject(page)
        , m_page(page)
        , m_stem(stem)
        , m_next(range.first)
        , m_first(range.first)
        , m_last(range.last)
        , m_holdWait(new QTimer(this))
    {
        m_holdWait->setSingleShot(true);
        connect(m_holdWait, &QTimer::timeout, this, &Collection::readNext);
    }

    // Reads the next page, or ends the collection when the range is done or a
    // stop was asked for.
    void readNext()
    {
        if (m_next > m_last || m_page->m_stopCollectRequested) {
            finish();
            return;
        }
        const qint64 page = m_next;
        CollectPanel *panel = m_page->m_panel;
        panel->showProgress(page - m_first + 1, count(), int(page), m_page->m_collectAdded);
        // Read the option per page: toggling it mid-collection changes the rest.
        const QString url = listpage::pageUrl(m_stem, int(page), panel->keepWaiting());
        // A site that asked to slow down is not read until it may be again.
        if (!pagefetcher::hostFree(url, m_holdWait))
            return;
        qDebug() << "newGoodurl" << url;
        if (m_end.firstAddress.isEmpty())
            m_end.firstAddress = url;
        pagefetcher::readBytes(url, pagefetcher::kHtmlTimeoutMs, pagefetcher::kMaxHtmlBytes, this,
            [this, page, url](const HttpTransfers::Result &result) { pageRead(page, url, result); });
    }

private:
    void pageRead(qint64 page, const QString &url, const HttpTransfers::Result &result)
    {
        pagefetcher::noteSiteAnswer(url, result);
        // "Slow down": the same page again once the hold is over (a hold of
        // no length, "Retry-After: 0", would read it again at once, for
        // ever: that page counts as failed).
        if ((result.status == 429 || result.status == 503)
            && SiteReadBudget::forAddress(url).isHeld(Clock::monotonicMs())) {
            qDebug() << "getpage_held" << url << result.status;
            readNext();
            return;
        }
        const pagefetcher::PageText listPage = pagefetcher::pageTextOf(result);
        ++m_end.fetched;
        if (listPage.failed) {
            // A page that arrived without products is no failure; one that
            // did not arrive must not pass for an empty one.
            qDebug() << "getpage_failed" << url;
            m_end.failedPages.append(int(page));
        } else if (!m_page->parseListingPage(listPage.text)) {
            m_limitReached = true;
            finish();
            return;
        }
        m_next = page + 1;
        readNext();
    }

    qint64 count() const { return m_last - m_first + 1; }

    void finish()
    {
        // A stop asked for while the last page was read stopped nothing.
        m_end.stopped = m_page->m_stopCollectRequested && m_end.fetched < count();
        m_end.added = m_page->m_collectAdded;
        // The end message is a modal box: it is shown from the event loop,
        // not from inside the read that ended the collection.
        QMetaObject::invokeMethod(
            m_page,
            [page = m_page, end = m_end, limitReached = m_limitReached] { page->endCollection(end, limitReached); },
            Qt::QueuedConnection);
        // Deferred because finish may be running inside this object's own read callback. The
        // queued call holds copies of the result, so it does not need this object any more.
        deleteLater();
    }

    EnumQiangPage *m_page;
    QString m_stem;
    qint64 m_next;
    qint64 m_first;
    qint64 m_last;
    collector::CollectionEnd m_end;
    bool m_limitReached = false;
    QTimer *m_holdWait; // while the site holds its reads
};

void EnumQiangPage::slotCaiJi()
{
    if (m_collecting)
        return;
    // Category and sort order are fixed here for the whole collection; changing them later affects
    // only the next one.
    const QString stem = listpage::stem(appSettings().allGoodsUrl, m_panel->fenleiId(), m_panel->paixuId());
    const collector::PageRange range = collector::checkPageRange(m_panel->firstPageText(), m_panel->lastPageText());
    if (!range.error.isEmpty()) {
        CommonSk::instance()->showPrompt(kPromptTitle, range.error, this);
        return;
    }

    // These must be reset before readNext, which at once tests the stop flag and shows the added
    // count.
    m_collecting = true;
    m_stopCollectRequested = false;
    m_collectAdded = 0;
    m_panel->collectButton()->setEnabled(false);
    (new Collection(this, stem, range))->readNext();
}

void EnumQiangPage::endCollection(const collector::CollectionEnd &end, bool limitReached)
{
    // The prompt is modal and runs an event loop in which the page may be destroyed; self tells
    // afterwards whether members can still be used.
    QPointer<EnumQiangPage> self(this);
    // The state returns to idle before the box opens, so whatever runs while it is up sees the
    // collection as over.
    m_collecting = false;
    m_stopCollectRequested = false;
    m_panel->endProgress();
    // A run started during the collection keeps its buttons off.
    const bool runGoing = m_run->isRunning();
    m_panel->collectButton()->setEnabled(!runGoing);

    CommonSk *sk = CommonSk::instance();
    if (limitReached) {
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font size=5 color='red'><B>商品数量超出上限(每页%1件，表中%2件)，采集已停止。</B></font>")
                .arg(kMaxProductsPerPage)
                .arg(kMaxRows),
            this);
    } else {
        sk->showPrompt(kPromptTitle, collector::collectionEndMessage(end), this);
    }
    if (!self)
        return;
    // Asked again because a run may have started or ended while the box was open.
    m_panel->rushButton()->setEnabled(!m_run->isRunning());
    Q_EMIT collectionFinished();
}

void EnumQiangPage::slotStopCollect()
{
    if (m_collecting)
        m_stopCollectRequested = true;
    // Stays off until the next collection: showProgress enables it only when it swaps the progress
    // label in, not for each page.
    m_panel->setStopEnabled(false);
}

void EnumQiangPage::slotTableDoubleClicked(const QModelIndex &index)
{
    // The cell can be edited, so its link takes the same route as others and opens only as http or
    // https.
    if (const QUrl link = m_products->linkToOpen(index); !link.isEmpty())
        linkopener::openWebLink(link);
}

void EnumQiangPage::slotQiangGou()
{
    CommonSk *sk = CommonSk::instance();
    if (!m_products->hasCheckedRow()) {
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font size=5 color='red'><B>请检查是否采集到或是否选择商品</B></font>"), this);
        return;
    }
    if (!signedIn()) {
        sk->showPrompt(kPromptTitle, QStringLiteral("<font size=5 color='red'><B>请先登录，再抢购。</B></font>"), this);
        return;
    }
    m_schedule->startOrArm(*m_run);
}

// cellChanged reports cells set by code as well as edits by the user, unless the table's signals
// are blocked.
void EnumQiangPage::slotChangeTableTest(int row, int colum)
{
    m_products->restyleCell(row, colum);
}

void EnumQiangPage::slotTableClicked(const QModelIndex &index)
{
    m_products->showPictureIfThumbnail(index);
}
