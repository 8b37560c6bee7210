#include "enum/enumqiangpage.h"

#include "browser/pagefetcher.h"
#include "core/commonsk.h"
#include "core/settingsstore.h"
#include "dialogs/linkopener.h"
#include "enum/collector.h"
#include "enum/pauseflags.h"
#include "enum/rushapplyrun.h"
#include "enum/rushapplystate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPromptTitle = QStringLiteral("提示");
const QColor kStatusBlue(0, 0, 204);
constexpr int kRowIdRole = Qt::UserRole + 1;
const QSize kThumbnailBox(200, 30);

// The product picture shown on a thumbnail click: frameless, gone when clicked.
class PictureSplash final : public QSplashScreen
{
public:
    explicit PictureSplash(const QPixmap &pixmap)
        : QSplashScreen(pixmap)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void mousePressEvent(QMouseEvent *) override { close(); }
};

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

namespace {
// The side column must fit the 600 px main window under the title bar, the
// tool bar and the tall tab captions, so its boxes keep tight margins.
void compact(QLayout *layout, int spacing = 3)
{
    layout->setSpacing(spacing);
    layout->setContentsMargins(6, 1, 6, 3);
}
} // namespace

EnumQiangPage::EnumQiangPage(QWidget *parent)
    : QWidget(parent)
    , m_thumbnails(new pagefetcher::ImageQueue(this))
{
    enumPauseRequested = false;

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 1, 4, 2);
    auto *outerBox = new QGroupBox(QStringLiteral("枚举抢购"), this);
    pageLayout->addWidget(outerBox);

    auto *body = new QHBoxLayout(outerBox);
    compact(body, 6);
    auto *left = new QVBoxLayout;
    buildTable();
    left->addWidget(m_table);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(buildCollectBox());
    right->addWidget(buildDirBox());
    right->addWidget(buildSortBox());
    right->addWidget(buildCategoryBox());
    body->addLayout(left, 14);
    body->addLayout(right, 2);

    connect(m_table, &QTableWidget::cellChanged, this, &EnumQiangPage::slotChangeTableTest);
    connect(m_table, &QTableWidget::doubleClicked, this, &EnumQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::clicked, this, &EnumQiangPage::slotTableClicked);
    connect(m_jianLouBox, &QCheckBox::stateChanged, this, &EnumQiangPage::slotEnumJianLou);
    connect(m_caiJiButton, &QPushButton::clicked, this, &EnumQiangPage::slotCaiJi);
    connect(m_qiangGouButton, &QPushButton::clicked, this, &EnumQiangPage::slotQiangGou);
    connect(m_pauseButton, &QPushButton::clicked, this, &EnumQiangPage::slotPause);
    connect(m_clearButton, &QPushButton::clicked, this, &EnumQiangPage::slotClear);
    connect(m_quanXuanButton, &QPushButton::clicked, this, &EnumQiangPage::slotQuanXuan);
    connect(m_stopCollectButton, &QPushButton::clicked, this, &EnumQiangPage::slotStopCollect);
    connect(m_dirGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotDirClick);
    connect(m_sortGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotPaixuRadioClick);
    for (int row = 1; row < m_sortCombos.size(); ++row)
        connect(m_sortCombos[row], &QComboBox::currentIndexChanged, this, &EnumQiangPage::slotPaixuComobo);
    connect(m_categoryGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotFenLeiClick);

    connect(m_thumbnails, &pagefetcher::ImageQueue::imageReady, this, &EnumQiangPage::showThumbnail);
    connect(m_thumbnails, &pagefetcher::ImageQueue::idle, this, &EnumQiangPage::thumbnailsIdle);
}

EnumQiangPage::~EnumQiangPage() = default;

void EnumQiangPage::buildTable()
{
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({
        QStringLiteral("商品名称"),
        QStringLiteral("缩略图"),
        QStringLiteral("下单价"),
        QStringLiteral("剩余份数"),
        QStringLiteral("抢购价"),
        QStringLiteral("申请状态"),
        QStringLiteral("商品状态"),
        QStringLiteral("商品链接(双击可打开)"),
        QStringLiteral("图片链接"),
    });
    const int widths[ColumnCount] = {135, 50, 80, 60, 65, 65, 65, 165, 165};
    for (int column = 0; column < ColumnCount; ++column)
        m_table->setColumnWidth(column, widths[column]);

    QHeaderView *header = m_table->horizontalHeader();
    header->setFixedHeight(25);
    header->setSectionsClickable(false);
    header->setStyleSheet(QStringLiteral("QHeaderView::section {background-color:rgb(169,208,241);color: "
                                         "black;font-weight:bold;color:rgb(40,40,40);}"));
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Cells hold what the site sent; a double-click opens a link rather than editing it.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QWidget *EnumQiangPage::buildCollectBox()
{
    CommonSk *sk = CommonSk::instance();
    auto *box = new QGroupBox(QStringLiteral("采集抢购"), this);
    auto *layout = new QVBoxLayout(box);
    compact(layout);

    // While a collection runs its progress takes the place of the page range,
    // which cannot change then anyway; a row of its own would make the main
    // window taller than its 600 px.
    m_rangeStack = new QStackedWidget(box);
    auto *rangeWidget = new QWidget(m_rangeStack);
    auto *rangeRow = new QHBoxLayout(rangeWidget);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    m_firstPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_lastPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_firstPageEdit->setFixedWidth(22);
    m_lastPageEdit->setFixedWidth(22);
    m_jianLouBox = new QCheckBox(QStringLiteral("开启待追加"), box);
    m_jianLouBox->setChecked(appSettings().enumJianLou == 1);
    rangeRow->addWidget(new QLabel(QStringLiteral("第"), box));
    rangeRow->addWidget(m_firstPageEdit);
    rangeRow->addWidget(new QLabel(QStringLiteral("页到"), box));
    rangeRow->addWidget(m_lastPageEdit);
    rangeRow->addWidget(new QLabel(QStringLiteral("页"), box));
    rangeRow->addWidget(m_jianLouBox);
    m_rangeStack->addWidget(rangeWidget);
    layout->addWidget(m_rangeStack);

    auto makeButton = [&](const QString &text, QSize size) {
        auto *button = new QPushButton(text, box);
        if (sk)
            sk->styleButton(button, size);
        else
            button->setFixedSize(size);
        return button;
    };
    auto *runRow = new QHBoxLayout;
    m_caiJiButton = makeButton(QStringLiteral("采集"), QSize(48, 25));
    m_qiangGouButton = makeButton(QStringLiteral("抢购"), QSize(48, 25));
    m_pauseButton = makeButton(QStringLiteral("暂停"), QSize(48, 25));
    runRow->addWidget(m_caiJiButton);
    runRow->addWidget(m_qiangGouButton);
    runRow->addWidget(m_pauseButton);
    layout->addLayout(runRow);

    auto *tableRow = new QHBoxLayout;
    m_clearButton = makeButton(QStringLiteral("清空所有"), QSize(72, 25));
    m_quanXuanButton = makeButton(QStringLiteral("全选"), QSize(72, 25));
    tableRow->addWidget(m_clearButton);
    tableRow->addWidget(m_quanXuanButton);
    layout->addLayout(tableRow);

    m_progressRow = new QWidget(m_rangeStack);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(2);
    m_progressLabel = new QLabel(m_progressRow);
    m_progressLabel->setStyleSheet(QStringLiteral("font-size:11px;"));
    m_progressLabel->ensurePolished();
    // Two lines of text, reserved from the start so the text never grows the box.
    m_progressLabel->setFixedHeight(qMax(25, 2 * m_progressLabel->fontMetrics().lineSpacing()));
    m_stopCollectButton = makeButton(QStringLiteral("停止采集"), QSize(72, 25));
    m_stopCollectButton->setParent(m_progressRow);
    progressLayout->addWidget(m_progressLabel, 1);
    progressLayout->addWidget(m_stopCollectButton);
    m_rangeStack->addWidget(m_progressRow);
    m_rangeStack->setCurrentIndex(0);
    return box;
}

QWidget *EnumQiangPage::buildDirBox()
{
    auto *box = new QGroupBox(QStringLiteral("目录"), this);
    auto *grid = new QGridLayout(box);
    compact(grid);
    auto *all = new QRadioButton(QStringLiteral("商品总汇"), box);
    all->setChecked(true);
    m_dirGroup = new QButtonGroup(box);
    m_dirGroup->addButton(all, 0);
    grid->addWidget(all, 0, 0);
    return box;
}

QWidget *EnumQiangPage::buildSortBox()
{
    auto *box = new QGroupBox(QStringLiteral("排序方式"), this);
    auto *layout = new QVBoxLayout(box);
    compact(layout, 2);
    m_sortGroup = new QButtonGroup(box);
    const QList<QStringList> entries = {
        {QStringLiteral("按照网站默认")},
        {QStringLiteral("时间从长往短"), QStringLiteral("时间从短往长")},
        {QStringLiteral("人气从低到高"), QStringLiteral("人气从高到低")},
        {QStringLiteral("价格从低到高"), QStringLiteral("价格从高到低")},
        {QStringLiteral("份数从少到多"), QStringLiteral("份数从多到少")},
    };
    for (int row = 0; row < entries.size(); ++row) {
        auto *line = new QHBoxLayout;
        auto *radio = new QRadioButton(box);
        auto *combo = new QComboBox(box);
        combo->addItems(entries[row]);
        radio->setChecked(row == 0);
        combo->setEnabled(row == 0);
        m_sortGroup->addButton(radio, row);
        m_sortCombos.append(combo);
        line->addWidget(radio, 1);
        line->addWidget(combo, 12);
        layout->addLayout(line);
    }
    return box;
}

QWidget *EnumQiangPage::buildCategoryBox()
{
    auto *box = new QGroupBox(QStringLiteral("分类"), this);
    auto *grid = new QGridLayout(box);
    compact(grid, 2);
    m_categoryGroup = new QButtonGroup(box);
    for (int id = 0; id < collector::kCategoryCount; ++id) {
        auto *radio = new QRadioButton(collector::categoryName(id), box);
        radio->setChecked(id == 0);
        m_categoryGroup->addButton(radio, id);
        grid->addWidget(radio, id / 2, id % 2);
    }
    return box;
}

bool EnumQiangPage::keepWaiting() const
{
    return m_jianLouBox->isChecked() && appSettings().enumJianLou == 1;
}

bool EnumQiangPage::thumbnailsPending() const
{
    return !m_thumbnails->isIdle();
}

QSet<QString> EnumQiangPage::linksInTable() const
{
    QSet<QString> links;
    const int rows = m_table->rowCount();
    links.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *item = m_table->item(row, LinkColumn);
        if (item && !item->text().isEmpty())
            links.insert(item->text());
    }
    return links;
}

void EnumQiangPage::parseListingPage(const QString &html)
{
    // The table is read afresh for every page: rows may have been cleared
    // while the page was being fetched.
    QSet<QString> known = linksInTable();
    const ListingParseResult result = parseListingText(html, keepWaiting(), known);
    appendProducts(result.products);
}

void EnumQiangPage::appendProducts(const QList<ShangPinInfo> &products)
{
    if (products.isEmpty())
        return;
    const int first = m_table->rowCount();
    m_table->setRowCount(first + int(products.size()));
    for (int i = 0; i < products.size(); ++i) {
        const ShangPinInfo &info = products[i];
        const int row = first + i;
        const quint64 rowId = m_nextRowId++;

        auto *name = centredItem(info.title);
        name->setCheckState(Qt::Unchecked);
        name->setData(kRowIdRole, rowId);
        m_table->setItem(row, NameColumn, name);

        auto *thumbnail = new QLabel;
        thumbnail->setAlignment(Qt::AlignCenter);
        m_table->setCellWidget(row, ThumbnailColumn, thumbnail);

        m_table->setItem(row, OrderPriceColumn, centredItem(info.order_price));
        m_table->setItem(row, RemainColumn, centredItem(info.remain));
        m_table->setItem(row, RushPriceColumn, centredItem(info.rush_price));
        auto *status = centredItem(QString());
        auto *state = centredItem(QString());
        if (CommonSk *sk = CommonSk::instance()) {
            sk->styleItem(status, QStringLiteral("待申请"), kStatusBlue, false);
            sk->styleItem(state, info.state, kStatusBlue, false);
        }
        m_table->setItem(row, ApplyStatusColumn, status);
        m_table->setItem(row, StateColumn, state);
        m_table->setItem(row, LinkColumn, centredItem(info.url));
        m_table->setItem(row, ImageLinkColumn, centredItem(info.imageurl));

        if (!info.imageurl.isEmpty()) {
            m_thumbnailRows.insert(rowId, QPersistentModelIndex(m_table->model()->index(row, NameColumn)));
            m_thumbnails->enqueue(rowId, info.imageurl);
        }
    }
    m_collectAdded += int(products.size());
}

void EnumQiangPage::showThumbnail(quint64 rowId, const QImage &image)
{
    const QPersistentModelIndex index = m_thumbnailRows.take(rowId);
    if (!index.isValid() || image.isNull())
        return;
    // Rows only go all at once, but make sure the index still names this product.
    if (index.data(kRowIdRole).toULongLong() != rowId)
        return;
    auto *label = qobject_cast<QLabel *>(m_table->cellWidget(index.row(), ThumbnailColumn));
    if (!label)
        return;
    label->setPixmap(QPixmap::fromImage(image.scaled(kThumbnailBox, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

bool EnumQiangPage::hasCheckedRow() const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, NameColumn);
        if (item && item->checkState() == Qt::Checked)
            return true;
    }
    return false;
}

QList<CheckedRowLink> EnumQiangPage::checkedRowLinks() const
{
    QList<CheckedRowLink> entries;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, NameColumn);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        const QTableWidgetItem *link = m_table->item(row, LinkColumn);
        entries.append({row, link ? link->text() : QString()});
    }
    return entries;
}

void EnumQiangPage::slotQuanXuan()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *old = m_table->item(row, NameColumn);
        auto *item = centredItem(old ? old->text() : QString());
        if (old)
            item->setData(kRowIdRole, old->data(kRowIdRole));
        item->setCheckState(Qt::Checked);
        m_table->setItem(row, NameColumn, item);
    }
}

void EnumQiangPage::slotClear()
{
    CommonSk *sk = CommonSk::instance();
    if (!sk->askQuestion(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>是否确定清空所有采集数据？</B></font>"), this))
        return;
    m_thumbnails->clear();
    m_thumbnailRows.clear();
    m_table->setRowCount(0);
    m_table->clearContents();
}

void EnumQiangPage::slotPause()
{
    CommonSk *sk = CommonSk::instance();
    // A run goes on over an emptied table; it must stay stoppable.
    if (m_table->rowCount() == 0 && !rushApplyActive()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>"), this);
        return;
    }
    if (sk->askQuestion(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>是否暂停所有枚举抢购？</B></font>"), this))
        enumPauseRequested = true;
}

void EnumQiangPage::slotEnumJianLou(int state)
{
    qDebug() << "value" << state;
    if (state != Qt::Unchecked && state != Qt::Checked)
        return;
    saveSettings({{Setting::EnumJianLou, state == Qt::Checked ? 1 : 0}});
}

void EnumQiangPage::slotPaixuComobo(int index)
{
    if (index != 1)
        return;
    const QString code = collector::sortCodeForSecondEntry(m_sortGroup->checkedId());
    if (!code.isEmpty())
        m_paixuId = code;
}

void EnumQiangPage::slotPaixuRadioClick(int id)
{
    const QString code = collector::sortCodeForRadio(id);
    if (code.isEmpty())
        return;
    m_paixuId = code;
    for (int row = 0; row < m_sortCombos.size(); ++row)
        m_sortCombos[row]->setEnabled(row == id);
}

void EnumQiangPage::slotFenLeiClick(int fenleiid)
{
    if (fenleiid >= 0 && fenleiid < collector::kCategoryCount)
        m_fenleiId = QString::number(fenleiid);
}

void EnumQiangPage::slotDirClick(int id)
{
    Q_UNUSED(id);
}

void EnumQiangPage::slotCaiJi()
{
    if (m_collecting)
        return;
    CommonSk *sk = CommonSk::instance();
    const QString stem = collector::listStem(appSettings().allGoodsUrl, m_fenleiId, m_paixuId);
    const collector::PageRange range = collector::checkPageRange(m_firstPageEdit->text(), m_lastPageEdit->text());
    if (!range.error.isEmpty()) {
        sk->showPrompt(kPromptTitle, range.error, this);
        return;
    }

    QPointer<EnumQiangPage> self(this);
    m_collecting = true;
    m_stopCollectRequested = false;
    m_collectAdded = 0;
    m_caiJiButton->setEnabled(false);
    const qint64 count = qint64(range.last) - range.first + 1;
    for (qint64 page = range.first; page <= range.last; ++page) {
        showCollectProgress(page - range.first + 1, count, int(page));
        // Read the option per page: toggling it mid-collection changes the rest.
        const QString url = collector::listPageUrl(stem, int(page), keepWaiting());
        qDebug() << "newGoodurl" << url;
        const QString html = sk->getHtml(url);
        if (!self)
            return;
        parseListingPage(html);
        if (m_stopCollectRequested)
            break;
    }
    endCollectProgress();

    sk->showPrompt(kPromptTitle, QStringLiteral("<font size=5 color='red'><B>所有商品已经采集完毕!</B></font>"), this);
    if (!self)
        return;
    m_qiangGouButton->setEnabled(true);
    Q_EMIT collectionFinished();
}

void EnumQiangPage::slotStopCollect()
{
    if (m_collecting)
        m_stopCollectRequested = true;
    m_stopCollectButton->setEnabled(false);
}

void EnumQiangPage::showCollectProgress(qint64 index, qint64 count, int page)
{
    m_progressLabel->setText(
        QStringLiteral("采集第%1页 (%2/%3)\n已添加%4件商品").arg(page).arg(index).arg(count).arg(m_collectAdded));
    if (m_rangeStack->currentWidget() != m_progressRow) {
        m_stopCollectButton->setEnabled(true);
        m_rangeStack->setCurrentWidget(m_progressRow);
    }
}

void EnumQiangPage::endCollectProgress()
{
    m_collecting = false;
    m_stopCollectRequested = false;
    m_rangeStack->setCurrentIndex(0);
    m_caiJiButton->setEnabled(true);
}

void EnumQiangPage::slotTableDoubleClicked(const QModelIndex &index)
{
    if (index.column() != LinkColumn && index.column() != ImageLinkColumn)
        return;
    const QTableWidgetItem *item = m_table->currentItem();
    const QString text = item ? item->text() : index.data().toString();
    linkopener::openWebLink(QUrl(text.trimmed()));
}

void EnumQiangPage::slotQiangGou()
{
    EnumRushApply(this).run();
}

void EnumQiangPage::slotChangeTableTest(int row, int colum)
{
    QTableWidgetItem *item = m_table->item(row, colum);
    if (!item)
        return;
    item->setTextAlignment(Qt::AlignCenter);
    CommonSk *sk = CommonSk::instance();
    if (!sk)
        return;
    if (item->checkState() == Qt::Checked)
        sk->styleItem(item, QString(), QColor(255, 0, 0), true);
    else if (colum == NameColumn)
        sk->styleItem(item, QString(), QColor(0, 0, 0), false);
}

void EnumQiangPage::slotTableClicked(const QModelIndex &index)
{
    if (index.column() != ThumbnailColumn)
        return;
    const QTableWidgetItem *item = m_table->item(index.row(), ImageLinkColumn);
    const QString address = item ? item->text() : QString();
    const QPixmap picture = CommonSk::instance()->getPixmap(address);
    auto *splash = new PictureSplash(picture);
    splash->show();
}
