#include "rush/producttable.h"

#include "browser/pagefetcher.h"
#include "common/commonsk.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplashScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>

namespace {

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

// Draws a row's thumbnail centred in its cell, clipped to it. The table
// paints only the rows in view; a widget per row would make a table of many
// thousand rows crawl.
class ThumbnailDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cell's background and selection as for any cell, without the picture.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.icon = QIcon();
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget *view = option.widget;
        (view ? view->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (picture.isNull())
            return;
        const QSize size = picture.deviceIndependentSize().toSize();
        const QRect target(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        painter->save();
        painter->setClipRect(option.rect);
        painter->drawPixmap(target, picture);
        painter->restore();
    }
};

// Shows a cell's whole text on hover where the cell has no tool tip of its
// own: names are cut to the column's width, and the pages write the name cell
// anew (ticking, styling, details) without thinking of its tool tip.
class WholeTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (event && event->type() == QEvent::ToolTip && index.data(Qt::ToolTipRole).toString().isEmpty()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                QToolTip::showText(event->globalPos(), text, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

ProductTable::ProductTable(QTableWidget *table, const ProductColumns &columns, QObject *parent)
    : ProductRows(parent)
    , m_table(table)
    , m_columns(columns)
    , m_thumbnails(new pagefetcher::ImageQueue(this))
{
    connect(m_thumbnails, &pagefetcher::ImageQueue::imageReady, this, &ProductTable::showThumbnail);
    connect(m_thumbnails, &pagefetcher::ImageQueue::idle, this, &ProductTable::thumbnailsIdle);
    if (m_table) {
        m_table->setItemDelegateForColumn(m_columns.thumbnail, new ThumbnailDelegate(this));
        m_table->setItemDelegateForColumn(m_columns.name, new WholeTextDelegate(this));
    }
}

ProductTable::~ProductTable() = default;

ProductTable *ProductTable::create(
    QWidget *tab, const QString &tableName, const ProductColumns &columns, const QList<ColumnHeader> &headers)
{
    auto *table = new QTableWidget(0, columns.count, tab);
    table->setObjectName(tableName);
    auto *products = new ProductTable(table, columns, tab);
    products->setUpColumns(headers);
    return products;
}

void ProductTable::setUpColumns(const QList<ColumnHeader> &headers)
{
    m_table->setColumnCount(m_columns.count);
    QStringList captions;
    for (const ColumnHeader &header : headers)
        captions << header.caption;
    m_table->setHorizontalHeaderLabels(captions);
    for (int column = 0; column < headers.size(); ++column)
        m_table->setColumnWidth(column, headers[column].width);

    QHeaderView *header = m_table->horizontalHeader();
    header->setFixedHeight(25);
    header->setSectionsClickable(false);
    header->setStyleSheet(QStringLiteral("QHeaderView::section {background-color:rgb(169,208,241);color: "
                                         "black;font-weight:bold;color:rgb(40,40,40);}"));
    // Reached and left by Tab (arrows move between cells, or Tab would never
    // leave a filled table); Space ticks or unticks the current row (eventFilter).
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setTabKeyNavigation(false);
    m_table->installEventFilter(this);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool ProductTable::eventFilter(QObject *watched, QEvent *event)
{
    // Space ticks the current row whichever of its cells is current, not only
    // the name cell that holds the box.
    // The type first: the table sends events while it is being destroyed, and
    // m_table must not be looked at then (it is no table any more).
    if (event->type() == QEvent::KeyPress && watched == m_table) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            QTableWidgetItem *item = itemAt(m_table->currentRow(), m_columns.name);
            if (item && (item->flags() & Qt::ItemIsUserCheckable) && (item->flags() & Qt::ItemIsEnabled)) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

int ProductTable::rowCount() const
{
    return m_table ? m_table->rowCount() : 0;
}

QTableWidgetItem *ProductTable::itemAt(int row, int column) const
{
    if (!m_table || row < 0 || row >= m_table->rowCount())
        return nullptr;
    return m_table->item(row, column);
}

bool ProductTable::isChecked(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.name);
    return item && item->checkState() == Qt::Checked;
}

QString ProductTable::name(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.name);
    return item ? item->text() : QString();
}

quint64 ProductTable::rowId(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.name);
    return item ? item->data(kRowIdRole).toULongLong() : 0;
}

int ProductTable::rowOf(quint64 rowId) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (this->rowId(row) == rowId)
            return row;
    }
    return -1;
}

QString ProductTable::link(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.link);
    return item ? item->text() : QString();
}

QString ProductTable::state(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.state);
    return item ? item->text() : QString();
}

QString ProductTable::applyStatus(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.applyStatus);
    return item ? item->text() : QString();
}

QString ProductTable::imageLink(int row) const
{
    const QTableWidgetItem *item = itemAt(row, m_columns.imageLink);
    return item ? item->text() : QString();
}

QStringList ProductTable::links() const
{
    QStringList result;
    const int rows = rowCount();
    result.reserve(rows);
    for (int row = 0; row < rows; ++row)
        result << link(row);
    return result;
}

void ProductTable::writeStatus(int row, const ApplyStatusUpdate &update)
{
    setStyledText(row, m_columns.applyStatus, update.applyStatus);
    setStyledText(row, m_columns.state, update.productState);
}

void ProductTable::setApplyStatus(int row, const StatusCell &cell)
{
    setStyledText(row, m_columns.applyStatus, cell);
}

int ProductTable::appendRows(const QList<NewProductRow> &rows)
{
    const int first = m_table->rowCount();
    if (rows.isEmpty())
        return first;
    m_table->setRowCount(first + int(rows.size()));
    CommonSk *sk = CommonSk::instance();
    for (int i = 0; i < rows.size(); ++i) {
        const NewProductRow &cells = rows[i];
        const int row = first + i;
        // Each item is finished before it goes in: every insertion is a
        // change the page's cell styling answers.
        QList<QTableWidgetItem *> items(m_columns.count, nullptr);
        for (int column = 0; column < m_columns.count; ++column)
            items[column] = centredItem(QString());
        // The thumbnail cell is a picture, never text to edit.
        items[m_columns.thumbnail]->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const auto &[column, text] : cells.texts) {
            if (QTableWidgetItem *item = items.value(column))
                item->setText(text);
        }
        for (const auto &[column, cell] : cells.styled) {
            if (QTableWidgetItem *item = items.value(column))
                sk->styleItem(item, cell.text, cell.color, cell.bold);
        }
        QTableWidgetItem *name = items[m_columns.name];
        name->setData(kRowIdRole, m_nextRowId++);
        if (cells.checkable)
            name->setCheckState(Qt::Unchecked);
        for (int column = 0; column < m_columns.count; ++column)
            m_table->setItem(row, column, items[column]);
        loadThumbnail(row, cells.thumbnailAddress);
    }
    return first;
}

void ProductTable::setText(int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = itemAt(row, column))
        item->setText(text);
}

void ProductTable::setStyledText(int row, int column, const StatusCell &cell)
{
    if (!m_table || row < 0 || row >= m_table->rowCount())
        return;
    QTableWidgetItem *item = m_table->item(row, column);
    if (!item) {
        item = centredItem(QString());
        m_table->setItem(row, column, item);
    }
    CommonSk::instance()->styleItem(item, cell.text, cell.color, cell.bold);
    // Status columns are narrow; the whole text ("打开失败(第12次)") shows on hover.
    item->setToolTip(cell.toolTip.isEmpty() ? cell.text : cell.text + QLatin1Char('\n') + cell.toolTip);
}

void ProductTable::loadThumbnail(int row, const QString &address)
{
    const QTableWidgetItem *name = itemAt(row, m_columns.name);
    if (!name || address.isEmpty())
        return;
    const quint64 rowId = name->data(kRowIdRole).toULongLong();
    m_thumbnailRows.insert(rowId, QPersistentModelIndex(m_table->model()->index(row, m_columns.name)));
    m_thumbnails->enqueue(rowId, address, kThumbnailBox);
}

bool ProductTable::thumbnailsPending() const
{
    return !m_thumbnails->isIdle();
}

void ProductTable::showThumbnail(quint64 rowId, const QImage &image)
{
    const QPersistentModelIndex index = m_thumbnailRows.take(rowId);
    if (!m_table || !index.isValid() || image.isNull())
        return;
    // The index follows its row; make sure it still names this product.
    if (index.data(kRowIdRole).toULongLong() != rowId)
        return;
    QTableWidgetItem *cell = m_table->item(index.row(), m_columns.thumbnail);
    if (!cell)
        return;
    // Decoded at most at this size already; a smaller picture is scaled up as before.
    cell->setData(Qt::DecorationRole,
        QPixmap::fromImage(image.scaled(kThumbnailBox, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void ProductTable::checkAll()
{
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *old = m_table->item(row, m_columns.name);
        auto *item = centredItem(old ? old->text() : QString());
        if (old)
            item->setData(kRowIdRole, old->data(kRowIdRole));
        item->setCheckState(Qt::Checked);
        m_table->setItem(row, m_columns.name, item);
    }
}

void ProductTable::clear()
{
    m_thumbnails->clear();
    m_thumbnailRows.clear();
    if (!m_table)
        return;
    m_table->setRowCount(0);
    m_table->clearContents();
}

void ProductTable::restyleCell(int row, int column)
{
    QTableWidgetItem *item = itemAt(row, column);
    if (!item)
        return;
    item->setTextAlignment(Qt::AlignCenter);
    if (item->checkState() == Qt::Checked)
        CommonSk::instance()->styleItem(item, QString(), kStatusRed, true);
    else if (column == m_columns.name)
        CommonSk::instance()->styleItem(item, QString(), QColor(0, 0, 0), false);
}

void ProductTable::showPicture(int row)
{
    ++m_picturesLoading;
    // Read with the table as its context: a table gone before the picture
    // arrives shows nothing.
    pagefetcher::readImage(imageLink(row), this, [this](const QImage &image) {
        --m_picturesLoading;
        if (image.isNull() || !m_table)
            return;
        auto *splash = new PictureSplash(QPixmap::fromImage(image));
        splash->show();
    });
}

void ProductTable::showPictureIfThumbnail(const QModelIndex &index)
{
    if (index.column() == m_columns.thumbnail)
        showPicture(index.row());
}

QUrl ProductTable::linkToOpen(const QModelIndex &index) const
{
    if (index.column() != m_columns.link && index.column() != m_columns.imageLink)
        return {};
    return QUrl(index.data().toString().trimmed());
}
