#pragma once

#include "site/listingparser.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class CollectPanel;
namespace collector {
struct CollectionEnd;
}
class ProductTable;
class QTableWidget;
class RunSchedule;
class RushApplyRun;

// The first tab, "枚举抢购": collected products and the rush-apply run over
// them. The rows live in a ProductTable, the choices in a CollectPanel and
// the run in a RushApplyRun; the page wires them to its slots.
class EnumQiangPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(EnumQiangPage)

public:
    enum Column {
        NameColumn = 0,
        ThumbnailColumn = 1,
        OrderPriceColumn = 2,
        RemainColumn = 3,
        RushPriceColumn = 4,
        ApplyStatusColumn = 5,
        StateColumn = 6,
        LinkColumn = 7,
        ImageLinkColumn = 8,
        ColumnCount = 9,
    };

    // What one list page may add, and what the table may hold: a page past
    // either limit is not the site's, and would hold the window for long.
    static constexpr int kMaxProductsPerPage = 1000;
    static constexpr int kMaxRows = 20000;

    explicit EnumQiangPage(QWidget *parent = nullptr);
    ~EnumQiangPage() override;

    // Appends one row per open product of a listing page, stopping at a product
    // whose link the table already holds. Thumbnails arrive later, each in its
    // own row. False when a limit cut the page short (nothing past it is added).
    bool parseListingPage(const QString &html);
    void appendProducts(const QList<ShangPinInfo> &products);

    // A collection is reading its pages or about to give its end message.
    bool isCollecting() const { return m_collecting; }

public Q_SLOTS:
    // "全选": ticks every row.
    void slotQuanXuan();
    void slotClear();
    void slotPause();
    void slotEnumJianLou(int state);
    // A sort combo changed: its second entry picks the descending order.
    void slotPaixuComobo(int index);
    void slotPaixuRadioClick(int id);
    // "采集": starts reading the chosen list pages into the table, one after
    // another in the background, and returns; collectionFinished() follows.
    void slotCaiJi();
    void slotFenLeiClick(int fenleiid);
    void slotDirClick(int id);
    void slotTableDoubleClicked(const QModelIndex &index);
    // "抢购": the rush-apply run over the ticked rows, until paused.
    void slotQiangGou();
    // A cell changed: a ticked row turns red and bold, an unticked one black.
    void slotChangeTableTest(int row, int colum);
    void slotTableClicked(const QModelIndex &index);
    // Ends a running collection once the page being read is parsed.
    void slotStopCollect();

Q_SIGNALS:
    // A collection has ended and its message has been shown.
    void collectionFinished();

private:
    class Collection;

    void setRunButtonsEnabled(bool on);
    void endCollection(const collector::CollectionEnd &end, bool limitReached);

    QTableWidget *m_table = nullptr;
    ProductTable *m_products = nullptr;
    CollectPanel *m_panel = nullptr;
    RushApplyRun *m_run = nullptr;
    RunSchedule *m_schedule = nullptr;

    bool m_collecting = false;
    bool m_stopCollectRequested = false;
    int m_collectAdded = 0;
};
