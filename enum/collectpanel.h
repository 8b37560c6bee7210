#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The enumerated tab's side column: the page range and the run buttons, the
// directory, the sort order and the category, and a collection's progress.
// It holds the choices as the list-page address needs them (the category and
// sort codes); the page acts on its buttons.
class CollectPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CollectPanel)

public:
    explicit CollectPanel(QWidget *parent = nullptr);

    QString fenleiId() const { return m_fenleiId; }
    QString paixuId() const { return m_paixuId; }
    QString firstPageText() const;
    QString lastPageText() const;
    // The "开启待追加" option as every reader sees it: box checked and the stored value 1.
    bool keepWaiting() const;

    // A sort radio (ids 0 to 4) was chosen: its code, and only its combo enabled.
    void chooseSortRadio(int id);
    // A sort combo's entry was chosen: the second entry gives the radio's code + 1.
    void chooseSortEntry(int index);
    void chooseCategory(int id);

    void showProgress(qint64 index, qint64 count, int page, int added);
    void endProgress();
    void setStopEnabled(bool on);

    QPushButton *collectButton() const { return m_collectButton; }
    QPushButton *rushButton() const { return m_rushButton; }
    QPushButton *pauseButton() const { return m_pauseButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *selectAllButton() const { return m_selectAllButton; }
    QPushButton *stopCollectButton() const { return m_stopCollectButton; }
    QCheckBox *keepWaitingBox() const { return m_keepWaitingBox; }
    QButtonGroup *dirGroup() const { return m_dirGroup; }
    QButtonGroup *sortGroup() const { return m_sortGroup; }
    QButtonGroup *categoryGroup() const { return m_categoryGroup; }
    const QList<QComboBox *> &sortCombos() const { return m_sortCombos; }

private:
    QWidget *buildCollectBox();
    QWidget *buildDirBox();
    QWidget *buildSortBox();
    QWidget *buildCategoryBox();

    QString m_fenleiId = QStringLiteral("0");
    QString m_paixuId = QStringLiteral("0");

    QLineEdit *m_firstPageEdit = nullptr;
    QLineEdit *m_lastPageEdit = nullptr;
    QCheckBox *m_keepWaitingBox = nullptr;
    QPushButton *m_collectButton = nullptr;
    QPushButton *m_rushButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    QStackedWidget *m_rangeStack = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_stopCollectButton = nullptr;
    QButtonGroup *m_dirGroup = nullptr;
    QButtonGroup *m_sortGroup = nullptr;
    QList<QComboBox *> m_sortCombos;
    QButtonGroup *m_categoryGroup = nullptr;
};
