#pragma once

#include <QList>
#include <QWidget>

class CToolButton;
class QLabel;
class QSignalMapper;

// The row of dialog entries under the title bar, with the support contact and
// its chat link at the right end.
class ToolWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ToolWidget)

public:
    // What an entry opens; the bar's positions map onto these.
    enum class Entry { Explain, Daili, Settings, CheckIn, About };

    // Entries in bar order: "代理合作" is left out when main/daili is 1.
    static QList<Entry> entriesFor(int daili);

    explicit ToolWidget(QWidget *parent = nullptr);
    ~ToolWidget() override;

    // The dialog entries' buttons, in bar order; "运行记录" ("historyButton")
    // stands after them and is not one of them.
    const QList<CToolButton *> &toolButtons() const { return m_toolButtons; }
    const QList<Entry> &entries() const { return m_entries; }

public Q_SLOTS:
    void slotTurnPage(const QString &position);

Q_SIGNALS:
    // "运行记录" was pressed: the main window keeps the one history window.
    void historyRequested();

private:
    QList<Entry> m_entries;
    QList<CToolButton *> m_toolButtons;
    QSignalMapper *m_mapper = nullptr;
    QLabel *m_contactLabel = nullptr;
    QLabel *m_chatLabel = nullptr;
};
