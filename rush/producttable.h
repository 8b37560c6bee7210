#pragma once

#include "rush/applystatus.h"
#include "rush/productrows.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QUrl>

class QImage;
class QTableWidgetItem;

namespace pagefetcher {
class ImageQueue;
}

// Where a tab keeps what in its product table. Both tabs have the name in
// column 0 and the thumbnail in column 1; the rest differ.
struct ProductColumns
{
    int name;
    int thumbnail;
    int applyStatus;
    int state;
    int link;
    int imageLink;
    int count;
};

inline constexpr ProductColumns kEnumeratedColumns{0, 1, 5, 6, 7, 8, 9};
inline constexpr ProductColumns kCustomColumns{0, 1, 4, 5, 6, 7, 8};

// A column's header caption and width.
struct ColumnHeader
{
    QString caption;
    int width;
};

// The headers of the columns both tabs have.
inline const ColumnHeader kNameHeader{QStringLiteral("商品名称"), 135};
inline const ColumnHeader kThumbnailHeader{QStringLiteral("缩略图"), 50};
inline const ColumnHeader kOrderPriceHeader{QStringLiteral("下单价"), 80};
inline const QString kRushPriceCaption = QStringLiteral("抢购价");
// Wide enough, at the shipped style sheet and font, for the longest text a
// run writes with a three-digit pass number ("即将上线(检测第100次)").
inline const ColumnHeader kApplyStatusHeader{QStringLiteral("申请状态"), 145};
inline const ColumnHeader kStateHeader{QStringLiteral("商品状态"), 65};
inline const ColumnHeader kLinkHeader{QStringLiteral("商品链接(双击可打开)"), 165};
inline const ColumnHeader kImageLinkHeader{QStringLiteral("图片链接"), 165};

// What a new row holds. Cells not named stay empty.
struct NewProductRow
{
    QList<QPair<int, QString>> texts;
    QList<QPair<int, StatusCell>> styled;
    bool checkable = false; // a check box in the name cell, unticked
    QString thumbnailAddress;
};

// A tab's product table: its rows, their check state and styling, their
// thumbnails and the picture window. The table widget belongs to the page; this
// object only knows its columns.
class ProductTable final : public ProductRows
{
    Q_OBJECT
    Q_DISABLE_COPY(ProductTable)

public:
    ProductTable(QTableWidget *table, const ProductColumns &columns, QObject *parent = nullptr);
    ~ProductTable() override;

    // A tab's product table over a new table widget of the tab's, named
    // tableName, in the look both tabs share: the headers left to right, the
    // header's style, no sorting, scroll bars as needed.
    static ProductTable *create(
        QWidget *tab, const QString &tableName, const ProductColumns &columns, const QList<ColumnHeader> &headers);

    QTableWidget *widget() const { return m_table; }
    const ProductColumns &columns() const { return m_columns; }
    int rowCount() const override;
    bool isChecked(int row) const override;
    QString name(int row) const override;
    // A row's id, given when it was made and kept while rows come and go;
    // rowOf gives its row now, or -1 once it is gone.
    quint64 rowId(int row) const;
    int rowOf(quint64 rowId) const;
    QString link(int row) const override;
    QString state(int row) const override;
    QString applyStatus(int row) const override;
    QString imageLink(int row) const;
    // The rows' links, for the duplicate check of a collection.
    QStringList links() const;

    // Writes a run's result into the row's status and state cells.
    void writeStatus(int row, const ApplyStatusUpdate &update) override;
    void setApplyStatus(int row, const StatusCell &cell) override;

    // Appends the rows at the end: every cell a centred item (empty unless
    // given); the thumbnail cell's picture arrives later.
    // Returns the first new row.
    int appendRows(const QList<NewProductRow> &rows);
    void setText(int row, int column, const QString &text);
    void setStyledText(int row, int column, const StatusCell &cell);
    // Asks for the row's thumbnail again (its address changed).
    void loadThumbnail(int row, const QString &address);
    bool thumbnailsPending() const;

    // Ticks every row's box (replacing the name items, as the site's tool did,
    // so each turns red and bold through the cell-changed styling).
    void checkAll();
    void clear();
    // The text colour and weight that follow a cell's check state.
    void restyleCell(int row, int column);
    // The product picture at full size in a frameless window that a click
    // hides, once it has arrived; nothing when it cannot be read.
    void showPicture(int row);
    // Pictures asked for by showPicture that have not arrived yet.
    int picturesPending() const { return m_picturesLoading; }

    // What a click and a double-click on a cell do on either tab: a click on a
    // thumbnail shows the picture; a double-click on a link or picture-link
    // cell gives that cell's text as the address to open, empty elsewhere.
    void showPictureIfThumbnail(const QModelIndex &index);
    QUrl linkToOpen(const QModelIndex &index) const;

Q_SIGNALS:
    // No thumbnail is waiting or downloading any more.
    void thumbnailsIdle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpColumns(const QList<ColumnHeader> &headers);
    QTableWidgetItem *itemAt(int row, int column) const;
    void showThumbnail(quint64 rowId, const QImage &image);

    QPointer<QTableWidget> m_table;
    ProductColumns m_columns;
    pagefetcher::ImageQueue *m_thumbnails;
    // Thumbnails in flight, by the id stored in each row's name cell.
    QHash<quint64, QPersistentModelIndex> m_thumbnailRows;
    quint64 m_nextRowId = 1;
    int m_picturesLoading = 0;
};
