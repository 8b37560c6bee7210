#include "enum/collectpanel.h"

#include "common/commonsk.h"
#include "core/settingsstore.h"
#include "enum/collector.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The side column must fit the 600 px main window under the title bar, the
// tool bar and the tall tab captions, so its boxes keep tight margins.
void compact(QLayout *layout, int spacing = 3)
{
    layout->setSpacing(spacing);
    layout->setContentsMargins(6, 1, 6, 3);
}
} // namespace

CollectPanel::CollectPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("collectPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(buildCollectBox());
    column->addWidget(buildDirBox());
    column->addWidget(buildSortBox());
    column->addWidget(buildCategoryBox());
    // A taller window lengthens the table beside the panel; the boxes keep
    // their height and the room is left below them.
    column->addStretch(1);
}

QWidget *CollectPanel::buildCollectBox()
{
    CommonSk *sk = CommonSk::instance();
    auto *box = new QGroupBox(QStringLiteral("采集抢购"), this);
    auto *layout = new QVBoxLayout(box);
    compact(layout);

    // While a collection runs its progress takes the place of the page fields,
    // which cannot change then anyway; a row of its own would make the main
    // window taller than its 600 px. "开启待追加" stays beside it: toggling it
    // changes the pages still to come.
    auto *rangeRow = new QHBoxLayout;
    m_rangeStack = new QStackedWidget(box);
    auto *pageFields = new QWidget(m_rangeStack);
    auto *pageFieldsRow = new QHBoxLayout(pageFields);
    pageFieldsRow->setContentsMargins(0, 0, 0, 0);
    m_firstPageEdit = new QLineEdit(QStringLiteral("1"), pageFields);
    m_firstPageEdit->setObjectName(QStringLiteral("firstPageEdit"));
    m_lastPageEdit = new QLineEdit(QStringLiteral("1"), pageFields);
    m_lastPageEdit->setObjectName(QStringLiteral("lastPageEdit"));
    // Room for a three-digit page at the shipped style sheet's padding.
    m_firstPageEdit->setFixedWidth(36);
    m_lastPageEdit->setFixedWidth(36);
    // The labels around the fields say "第 … 页到 … 页"; a screen reader needs each field's own word.
    m_firstPageEdit->setAccessibleName(QStringLiteral("起始页"));
    m_lastPageEdit->setAccessibleName(QStringLiteral("结束页"));
    pageFieldsRow->addWidget(new QLabel(QStringLiteral("第"), pageFields));
    pageFieldsRow->addWidget(m_firstPageEdit);
    pageFieldsRow->addWidget(new QLabel(QStringLiteral("页到"), pageFields));
    pageFieldsRow->addWidget(m_lastPageEdit);
    pageFieldsRow->addWidget(new QLabel(QStringLiteral("页"), pageFields));
    pageFieldsRow->addStretch();
    m_rangeStack->addWidget(pageFields);

    m_progressLabel = new QLabel(m_rangeStack);
    m_progressLabel->setObjectName(QStringLiteral("collectProgressLabel"));
    m_progressLabel->setStyleSheet(QStringLiteral("font-size:11px;"));
    m_progressLabel->ensurePolished();
    // Two lines of text, reserved from the start so the text never grows the
    // box; a long text is cut rather than widening the column.
    m_progressLabel->setFixedHeight(qMax(25, 2 * m_progressLabel->fontMetrics().lineSpacing()));
    m_progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_rangeStack->addWidget(m_progressLabel);
    m_rangeStack->setCurrentIndex(0);

    m_keepWaitingBox = new QCheckBox(QStringLiteral("开启待追加"), box);
    m_keepWaitingBox->setObjectName(QStringLiteral("keepWaitingBox"));
    m_keepWaitingBox->setChecked(appSettings().enumJianLou == 1);
    rangeRow->addWidget(m_rangeStack, 1);
    rangeRow->addWidget(m_keepWaitingBox);
    layout->addLayout(rangeRow);

    // Styled buttons are all named "okButton", which the skin's style sheet
    // matches; tests find them by their captions.
    auto makeButton = [&](const QString &text, QSize size) {
        auto *button = new QPushButton(text, box);
        sk->styleButton(button, size);
        return button;
    };
    auto *runRow = new QHBoxLayout;
    m_collectButton = makeButton(QStringLiteral("采集"), QSize(48, 25));
    m_rushButton = makeButton(QStringLiteral("抢购"), QSize(48, 25));
    m_pauseButton = makeButton(QStringLiteral("暂停"), QSize(48, 25));
    runRow->addWidget(m_collectButton);
    // Enter in a page field collects, as "采集" does (nothing while it is off).
    connect(m_firstPageEdit, &QLineEdit::returnPressed, m_collectButton, &QPushButton::click);
    connect(m_lastPageEdit, &QLineEdit::returnPressed, m_collectButton, &QPushButton::click);
    runRow->addWidget(m_rushButton);
    runRow->addWidget(m_pauseButton);
    layout->addLayout(runRow);

    auto *tableRow = new QHBoxLayout;
    m_clearButton = makeButton(QStringLiteral("清空所有"), QSize(72, 25));
    m_selectAllButton = makeButton(QStringLiteral("全选"), QSize(72, 25));
    // Shown while a collection runs; its place is kept so nothing moves then.
    m_stopCollectButton = makeButton(QStringLiteral("停止采集"), QSize(72, 25));
    QSizePolicy stopPolicy = m_stopCollectButton->sizePolicy();
    stopPolicy.setRetainSizeWhenHidden(true);
    m_stopCollectButton->setSizePolicy(stopPolicy);
    m_stopCollectButton->hide();
    tableRow->addWidget(m_clearButton);
    tableRow->addWidget(m_selectAllButton);
    tableRow->addWidget(m_stopCollectButton);
    layout->addLayout(tableRow);
    return box;
}

QWidget *CollectPanel::buildDirBox()
{
    auto *box = new QGroupBox(QStringLiteral("目录"), this);
    auto *grid = new QGridLayout(box);
    compact(grid);
    auto *all = new QRadioButton(QStringLiteral("商品总汇"), box);
    all->setObjectName(QStringLiteral("dirRadio0"));
    all->setChecked(true);
    m_dirGroup = new QButtonGroup(box);
    m_dirGroup->addButton(all, 0);
    grid->addWidget(all, 0, 0);
    return box;
}

QWidget *CollectPanel::buildSortBox()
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
        radio->setObjectName(QStringLiteral("sortRadio%1").arg(row));
        auto *combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("sortCombo%1").arg(row));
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

QWidget *CollectPanel::buildCategoryBox()
{
    auto *box = new QGroupBox(QStringLiteral("分类"), this);
    auto *grid = new QGridLayout(box);
    compact(grid, 2);
    m_categoryGroup = new QButtonGroup(box);
    for (int id = 0; id < collector::kCategoryCount; ++id) {
        auto *radio = new QRadioButton(collector::categoryName(id), box);
        radio->setObjectName(QStringLiteral("categoryRadio%1").arg(id));
        radio->setChecked(id == 0);
        m_categoryGroup->addButton(radio, id);
        grid->addWidget(radio, id / 2, id % 2);
    }
    return box;
}

QString CollectPanel::firstPageText() const
{
    return m_firstPageEdit->text();
}

QString CollectPanel::lastPageText() const
{
    return m_lastPageEdit->text();
}

bool CollectPanel::keepWaiting() const
{
    return m_keepWaitingBox->isChecked() && appSettings().enumJianLou == 1;
}

void CollectPanel::chooseSortRadio(int id)
{
    const QString code = collector::sortCodeForRadio(id);
    if (code.isEmpty())
        return;
    m_paixuId = code;
    for (int row = 0; row < m_sortCombos.size(); ++row)
        m_sortCombos[row]->setEnabled(row == id);
}

void CollectPanel::chooseSortEntry(int index)
{
    if (index != 1)
        return;
    const QString code = collector::sortCodeForSecondEntry(m_sortGroup->checkedId());
    if (!code.isEmpty())
        m_paixuId = code;
}

void CollectPanel::chooseCategory(int id)
{
    if (id >= 0 && id < collector::kCategoryCount)
        m_fenleiId = QString::number(id);
}

void CollectPanel::showProgress(qint64 index, qint64 count, int page, int added)
{
    m_progressLabel->setText(
        QStringLiteral("采集第%1页 (%2/%3)\n已添加%4件商品").arg(page).arg(index).arg(count).arg(added));
    if (m_rangeStack->currentWidget() != m_progressLabel) {
        m_stopCollectButton->setEnabled(true);
        m_stopCollectButton->show();
        m_rangeStack->setCurrentWidget(m_progressLabel);
    }
}

void CollectPanel::endProgress()
{
    m_rangeStack->setCurrentIndex(0);
    m_stopCollectButton->hide();
}

void CollectPanel::setStopEnabled(bool on)
{
    m_stopCollectButton->setEnabled(on);
}
