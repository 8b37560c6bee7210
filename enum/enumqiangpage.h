#pragma once

#include "enum/listingparser.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QStackedWidget;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace pagefetcher {
class ImageQueue;
}

// One checked product as the rush-apply run sees it: its row and its link.
struct CheckedRowLink
{
    int row = 0;
    QString link;
};

// The first tab, "枚举抢购": collected products and the rush-apply run over them.
class EnumQiangPage : public QWidget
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

    explicit EnumQiangPage(QWidget *parent = nullptr);
    ~EnumQiangPage() override;

    // Appends one row per open product of a listing page, stopping at a product
    // whose link the table already holds. Thumbnails arrive later, each in the
    // label of its own row.
    void parseListingPage(const QString &html);
    void appendProducts(const QList<ShangPinInfo> &products);

    bool hasCheckedRow() const;
    QList<CheckedRowLink> checkedRowLinks() const;

    // The "开启待追加" option as every reader sees it: box checked and the stored value 1.
    bool keepWaiting() const;

    QString fenleiId() const { return m_fenleiId; }
    QString paixuId() const { return m_paixuId; }
    bool isCollecting() const { return m_collecting; }
    bool thumbnailsPending() const;

    QTableWidget *table() const { return m_table; }
    QLineEdit *firstPageEdit() const { return m_firstPageEdit; }
    QLineEdit *lastPageEdit() const { return m_lastPageEdit; }
    QCheckBox *jianLouBox() const { return m_jianLouBox; }
    QPushButton *caiJiButton() const { return m_caiJiButton; }
    QPushButton *qiangGouButton() const { return m_qiangGouButton; }
    QPushButton *pauseButton() const { return m_pauseButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *quanXuanButton() const { return m_quanXuanButton; }
    QPushButton *stopCollectButton() const { return m_stopCollectButton; }
    QLabel *collectProgressLabel() const { return m_progressLabel; }
    QButtonGroup *dirGroup() const { return m_dirGroup; }
    QButtonGroup *sortGroup() const { return m_sortGroup; }
    QComboBox *sortCombo(int row) const { return m_sortCombos.value(row); }
    QButtonGroup *categoryGroup() const { return m_categoryGroup; }

public Q_SLOTS:
    void slotQuanXuan();
    void slotClear();
    void slotPause();
    void slotEnumJianLou(int state);
    void slotPaixuComobo(int index);
    void slotPaixuRadioClick(int id);
    void slotCaiJi();
    void slotFenLeiClick(int fenleiid);
    void slotDirClick(int id);
    void slotTableDoubleClicked(const QModelIndex &index);
    void slotQiangGou();
    void slotChangeTableTest(int row, int colum);
    void slotTableClicked(const QModelIndex &index);
    // Ends a running collection once the page being read is parsed.
    void slotStopCollect();

Q_SIGNALS:
    // A collection ended (after its completion message).
    void collectionFinished();
    // No thumbnail is waiting or downloading any more.
    void thumbnailsIdle();

private:
    QWidget *buildCollectBox();
    QWidget *buildDirBox();
    QWidget *buildSortBox();
    QWidget *buildCategoryBox();
    void buildTable();
    void showCollectProgress(qint64 index, qint64 count, int page);
    void endCollectProgress();
    QSet<QString> linksInTable() const;
    void showThumbnail(quint64 rowId, const QImage &image);

    QString m_fenleiId = QStringLiteral("0");
    QString m_paixuId = QStringLiteral("0");

    QTableWidget *m_table = nullptr;
    QLineEdit *m_firstPageEdit = nullptr;
    QLineEdit *m_lastPageEdit = nullptr;
    QCheckBox *m_jianLouBox = nullptr;
    QPushButton *m_caiJiButton = nullptr;
    QPushButton *m_qiangGouButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_quanXuanButton = nullptr;
    QStackedWidget *m_rangeStack = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_stopCollectButton = nullptr;
    QButtonGroup *m_dirGroup = nullptr;
    QButtonGroup *m_sortGroup = nullptr;
    QList<QComboBox *> m_sortCombos;
    QButtonGroup *m_categoryGroup = nullptr;

    bool m_collecting = false;
    bool m_stopCollectRequested = false;
    int m_collectAdded = 0;

    // Thumbnails in flight, by the id stored in each row's name cell.
    pagefetcher::ImageQueue *m_thumbnails = nullptr;
    QHash<quint64, QPersistentModelIndex> m_thumbnailRows;
    quint64 m_nextRowId = 1;
};
