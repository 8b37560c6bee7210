#pragma once

#include <QPointer>
#include <QWidget>

class HistoryModel;
class QComboBox;
class QLabel;
class QTableView;
class QTimer;
class RunHistory;

// The window "运行记录": the totals of the current run, filters by tab and
// kind, and the events newest first, following the history as it is written.
// A plain top-level window beside the main one; Escape closes it. Its parts
// carry object names ("historyTotals", "historyFailure", "historyTabFilter",
// "historyKindFilter", "historyTable").
class HistoryWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryWindow)

public:
    explicit HistoryWindow(RunHistory *history, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shows owner's history window, raised, making one over history when
    // owner has none open; the window goes when closed.
    static HistoryWindow *showFor(QWidget *owner, RunHistory *history);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildContent();
    QString tabFilter() const;
    // Reads the rows and the current run again under the filters.
    void reload();
    void refreshTotals();
    void showFailure();

    QPointer<RunHistory> m_history;
    HistoryModel *m_model = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_failure = nullptr;
    QComboBox *m_tabFilter = nullptr;
    QComboBox *m_kindFilter = nullptr;
    QTableView *m_table = nullptr;
    QTimer *m_tick = nullptr;
    qint64 m_runId = 0; // the run the totals line is about
};
