#pragma once

#include "core/productstore.h"
#include "custom/zisidecolumn.h"
#include "rush/applystatus.h"

#include <QModelIndex>
#include <QString>
#include <QWidget>

class DetailLoader;
class ProductTable;
class QTableWidget;
class QTableWidgetItem;
class RunSchedule;
class RushApplyRun;
class StoredLinkList;
struct ShangPinDetail;

// The second tab, "自定义抢购": the user's own product links, kept in the
// link store, each row filled with what its product page says, and the
// rush-apply run over all of them.
//
// Every row remembers the stored row it came from, so deleting or editing a
// row changes exactly that stored row. Details load in the background: the
// window shows every stored link at once and rows fill as pages arrive; a row
// still loading has no name, and a run leaves it out until it has one. A page
// that could not be read for now is read again, its row "待读取" meanwhile.
//
// A list that another program's lock cut short at start is read again until
// it is whole, and until then no link is added, deleted, cleared or edited.
class ZiQiangPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ZiQiangPage)

public:
    enum Column {
        NameColumn = 0,
        ThumbnailColumn = 1,
        OrderPriceColumn = 2,
        RushPriceColumn = 3,
        ApplyStatusColumn = 4,
        StateColumn = 5,
        LinkColumn = 6,
        ImageLinkColumn = 7,
        ColumnCount = 8,
    };

    explicit ZiQiangPage(QWidget *parent = nullptr);
    ~ZiQiangPage() override;

    // Appends a row for a stored link and starts reading its details.
    void addProductRow(const QString &link, qint64 storedId);
    // Stores a link; the new stored row's id, or -1 (the user was told).
    qint64 insertProductLink(const QString &link);

    // Rows whose details are still on their way.
    int detailsPending() const;

public Q_SLOTS:
    void slotAddZiLink();
    void slotDeleteZiLink();
    void slotClearAllZiLink();
    // "抢购": the rush-apply run over every row, until paused.
    void slotZiQiangGou();
    // The "开启待追加" box changed (0 unchecked, 2 checked).
    void slotZiJianLou(int value);
    void slotPause();
    void slotTableDoubleClicked(const QModelIndex &index);
    void slotTableClicked(const QModelIndex &index);

Q_SIGNALS:
    // Every row has its details (none waiting or loading).
    void detailsIdle();

private:
    void loadStoredLinks();
    // The rows of a list read again in full replace what was shown.
    void rebuildRows(const QList<productstore::StoredLink> &links);
    // Whether the list shown is all that is stored, reading it again first
    // when it was cut short; a change is refused until it is.
    bool listComplete();
    void tellListIncomplete();
    void fillRow(quint64 rowId, const QString &link, const ShangPinDetail &detail);
    void onCellChanged(int row, int column);
    // A refused edit: the cell shows the stored link again.
    void putBackLink(QTableWidgetItem &item, const QString &stored);
    // The site answered the row's link with an HTTP error: no product.
    void markRefused(quint64 rowId, int httpStatus);
    // The row's page could not be read for now; it is read again.
    // A row whose page is to be read later says why, unless a run wrote it since.
    void markReadLater(quint64 rowId, const StatusCell &status);
    // Empties the cells read from the product's page.
    void clearDetails(int row);
    // The row whose link is link (less blanks), other than exceptRow; -1 when none.
    int rowWithLink(const QString &link, int exceptRow) const;
    void setEditButtonsEnabled(bool on);
    void tellNotSaved();

    QTableWidget *m_table = nullptr;
    ProductTable *m_products = nullptr;
    DetailLoader *m_details = nullptr;
    StoredLinkList *m_links = nullptr;
    RushApplyRun *m_run = nullptr;
    RunSchedule *m_schedule = nullptr;
    ZiSideColumn m_side;
    // Set while the page itself writes cells, so that only the user's edits
    // of a link reach the store.
    bool m_writing = false;
};
