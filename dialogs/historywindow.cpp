/*
 * Shows the recorded run history in a filtered table, under a line of totals for one run. reload()
 * reads the events for the chosen tab and kind into the model and picks the run to total; from
 * then on the history's signals keep the rows and totals current without another read. A timer
 * refreshes the totals each second, but only between showEvent and hideEvent. m_runId ties the
 * totals to the tab filter and is set by reload() and by a newly started run. A null history is
 * allowed and gives an empty table.
 */
#include "dialogs/historywindow.h"

#include "core/clock.h"
#include "core/runhistory.h"
#include "dialogs/historymodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using runhistory::Kind;

namespace {

// Item data of the entry for all kinds. It shares its place with the int values of Kind, so it
// must differ from each of them.
constexpr int kNoKind = -1;

} // namespace

// The history is not owned. It has to outlive the window, whose timer and filters go on calling
// it.
HistoryWindow::HistoryWindow(RunHistory *history, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
    , m_model(new HistoryModel(this))
    , m_tick(new QTimer(this))
{
    setWindowTitle(QStringLiteral("运行记录"));
    // Has to come before reload() and showFailure(), which use the combo boxes and labels created
    // in it.
    buildContent();
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &HistoryWindow::refreshTotals);
    if (m_history) {
        connect(m_history, &RunHistory::recorded, this, [this](const runhistory::Event &event) {
            m_model->addRecorded(event);
            // Only the tab filter decides here. Even when the kind filter keeps the RunStarted row
            // out of the table, the new run takes over the totals.
            if (event.kind == Kind::RunStarted && (tabFilter().isEmpty() || event.tab == tabFilter()))
                m_runId = event.id;
            // A hidden window skips the refresh; showEvent catches up.
            if (isVisible())
                refreshTotals();
        });
        connect(m_history, &RunHistory::updated, this, [this](const QList<runhistory::Event> &changes) {
            m_model->applyChanges(changes);
            if (isVisible())
                refreshTotals();
        });
        connect(m_history, &RunHistory::failed, this, &HistoryWindow::showFailure);
    }
    reload();
    showFailure();
    resize(960, 560);
}

HistoryWindow::~HistoryWindow() = default;

// Brings the owner's visible history window to the front, or creates one if there is none. The
// owner must not be null, and the history passed in is used only for a new window.
HistoryWindow *HistoryWindow::showFor(QWidget *owner, RunHistory *history)
{
    HistoryWindow *window = nullptr;
    // A closed window is hidden until its deletion comes round: it does not count.
    for (HistoryWindow *open : owner->findChildren<HistoryWindow *>(Qt::FindDirectChildrenOnly)) {
        if (open->isVisible())
            window = open;
    }
    if (!window) {
        window = new HistoryWindow(history, owner);
        // The window deletes itself when closed, so a caller must not use the returned pointer
        // after that.
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void HistoryWindow::buildContent()
{
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("historyTotals"));
    m_totals->setTextFormat(Qt::PlainText);
    m_failure = new QLabel(runhistory::failureText(), this);
    m_failure->setObjectName(QStringLiteral("historyFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setStyleSheet(QStringLiteral("color:red;"));
    m_failure->hide();

    m_tabFilter = new QComboBox(this);
    m_tabFilter->setObjectName(QStringLiteral("historyTabFilter"));
    m_tabFilter->setAccessibleName(QStringLiteral("标签页"));
    // The item data is what filters, not the caption. This entry carries a null string, which the
    // handlers take as no restriction; the others carry the tab name that is compared with an
    // event's tab.
    m_tabFilter->addItem(QStringLiteral("全部标签页"), QString());
    for (const QString &tab : {QStringLiteral("枚举抢购"), QStringLiteral("自定义抢购")})
        m_tabFilter->addItem(tab, tab);
    m_kindFilter = new QComboBox(this);
    m_kindFilter->setObjectName(QStringLiteral("historyKindFilter"));
    m_kindFilter->setAccessibleName(QStringLiteral("类型"));
    m_kindFilter->addItem(QStringLiteral("全部类型"), kNoKind);
    for (const Kind kind : runhistory::allKinds())
        m_kindFilter->addItem(runhistory::kindName(kind), int(kind));
    // Connected after both boxes are filled: adding the first item moves the current index from -1
    // to 0, which would call reload() before m_kindFilter exists.
    connect(m_tabFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::reload);
    connect(m_kindFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::reload);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(QStringLiteral("运行记录"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setAlternatingRowColors(true);
    // Tab leaves the table, as everywhere else; arrows move inside it.
    m_table->setTabKeyNavigation(false);
    // Fixed heights and widths: measuring thousands of rows would hold the window up.
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    QHeaderView *header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    // Column widths are counted in digits of the table's font. A time such as "yyyy-MM-dd
    // hh:mm:ss" has 19 characters, so 22 digits leave some room around it; the last column takes
    // what remains.
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(HistoryModel::TimeColumn, digit * 22);
    header->resizeSection(HistoryModel::TabColumn, digit * 12);
    header->resizeSection(HistoryModel::KindColumn, digit * 13);
    header->resizeSection(HistoryModel::ProductColumn, digit * 36);

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_tabFilter);
    filters->addWidget(m_kindFilter);
    filters->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_totals);
    layout->addWidget(m_failure);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);

    setTabOrder(m_tabFilter, m_kindFilter);
    setTabOrder(m_kindFilter, m_table);
    m_tabFilter->setFocus();
}

QString HistoryWindow::tabFilter() const
{
    return m_tabFilter->currentData().toString();
}

void HistoryWindow::reload()
{
    runhistory::Filter filter;
    filter.tab = tabFilter();
    const int kind = m_kindFilter->currentData().toInt();
    if (kind != kNoKind)
        filter.kind = Kind(kind);
    // The model gets the same filter the events were read with, since it applies it to events
    // recorded later.
    m_model->setEvents(m_history ? m_history->events(filter) : QList<runhistory::Event>(), filter);
    // The kind plays no part in choosing the run. This has to precede refreshTotals(), which
    // totals the run chosen here.
    m_runId = m_history ? m_history->latestRun(filter.tab) : 0;
    refreshTotals();
}

void HistoryWindow::refreshTotals()
{
    // The current time goes into the totals, so they can change without a new event, which is what
    // the timer is for.
    const runhistory::Totals totals = m_history ? m_history->totals(m_runId, Clock::now()) : runhistory::Totals();
    m_totals->setText(runhistory::totalsLine(totals));
}

// The constructor also calls this once, because a failure from before the window was connected
// would otherwise stay hidden.
void HistoryWindow::showFailure()
{
    m_failure->setVisible(m_history && m_history->hasFailed());
}

void HistoryWindow::keyPressEvent(QKeyEvent *event)
{
    // This window is no main window: Escape closes it as it would a box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close() rather than hide(), so that the delete-on-close attribute set in showFor takes
        // effect.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    // Refreshed at once, since events that came while the window was hidden left the line alone
    // and the first tick is a second away.
    refreshTotals();
    m_tick->start();
    QWidget::showEvent(event);
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    m_tick->stop();
    QWidget::hideEvent(event);
}
