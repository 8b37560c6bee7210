#include "enum/rushapplyrun.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/clock.h"
#include "enum/producttable.h"
#include "enum/rushapplystate.h"

#include <QDebug>

namespace {
// The enumerated run lets the window breathe this long at every pass.
constexpr int kPassStartMs = 250;
} // namespace

RushApplyRun::RushApplyRun(
    ProductTable *table, RunKind kind, bool *pauseRequested, std::function<int()> keepWaiting, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_kind(kind)
    , m_pauseRequested(pauseRequested)
    , m_keepWaiting(std::move(keepWaiting))
{
}

QList<ProductEntry> RushApplyRun::passEntries() const
{
    if (m_kind == RunKind::Enumerated)
        return m_table->checkedEntries();
    // The custom run goes over the rows there were when it started.
    QList<ProductEntry> entries = m_table->allEntries();
    if (entries.size() > m_rowsAtStart)
        entries.resize(m_rowsAtStart);
    return entries;
}

bool RushApplyRun::stillWanted(const ProductEntry &entry) const
{
    // The user may have removed, replaced or unticked the row since the pass began.
    if (!m_table->holds(entry))
        return false;
    return m_kind != RunKind::Enumerated || m_table->isChecked(entry.row);
}

void RushApplyRun::run()
{
    if (!m_table || m_running)
        return;
    const RushApplyActiveScope active;
    m_running = true;
    m_roundNo = 0;
    m_rowsAtStart = m_table->rowCount();
    m_announced.clear();
    if (m_kind == RunKind::Custom)
        qDebug() << "zi_qinggou_row" << m_rowsAtStart;
    Q_EMIT started();

    for (;;) {
        ++m_roundNo;
        // Keeps the window, the pause button and the check boxes usable.
        const bool live = m_kind == RunKind::Enumerated ? processEventsFor(kPassStartMs) : processEventsFor(0);
        if (!live || !m_table)
            return stop();
        const QList<ProductEntry> entries = passEntries();
        if (m_kind == RunKind::Enumerated) {
            QStringList listed;
            for (const ProductEntry &entry : entries)
                listed << QString::number(entry.row) + QStringLiteral("^^") + entry.link;
            qDebug() << "start_chongxin_meiju" << listed;
        }
        Q_EMIT passStarted(m_roundNo);
        // Without this check a run over an empty selection (a table cleared
        // mid-run) could never be paused.
        if (entries.isEmpty() && *m_pauseRequested) {
            if (m_kind == RunKind::Enumerated)
                qDebug() << "暂停所有操作";
            return stop();
        }
        for (int index = 0; index < entries.size(); ++index) {
            if (*m_pauseRequested) {
                if (m_kind == RunKind::Enumerated)
                    qDebug() << "暂停所有操作";
                return stop();
            }
            if (!m_table || applicationQuitting())
                return stop();
            const ProductEntry &entry = entries.at(index);
            qDebug() << "ssssurl" << entry.link;
            if (!stillWanted(entry))
                continue;
            applyTo(index, entry);
        }
    }
}

void RushApplyRun::applyTo(int index, const ProductEntry &entry)
{
    const bool enumerated = m_kind == RunKind::Enumerated;
    // The custom run applies to the link as typed, less stray blanks.
    const QString link = enumerated ? entry.link : entry.link.trimmed();
    Q_EMIT productStarted(link);
    if (enumerated)
        qDebug() << "startClickUrlLink_start";
    QString buttonText;
    for (const QPointer<WebBrowserClick> &driver : browserDrivers()) {
        if (!driver)
            continue;
        if (!enumerated) {
            qDebug() << "startClickUrlLink_start";
            buttonText.clear();
        }
        driver->startClick(applyAddress(link, Clock::now().time()), buttonText);
        qDebug() << (enumerated ? "getstr" : "getstrgetstr") << buttonText;
        buttonText = effectiveButtonText(buttonText);
        if (!m_table)
            return;
        const int option = m_keepWaiting ? m_keepWaiting() : 0;
        const std::optional<ApplyStatusUpdate> update = applyStatusFor(buttonText, option, m_roundNo, m_kind);
        if (!enumerated && buttonText == QStringLiteral("还有机会") && option != 1)
            qDebug() << "already_sucess" << link;
        // The click waited: the row may be gone, or hold another product now.
        if (update && m_table->holds(entry)) {
            m_table->writeStatus(entry.row, *update);
            if (update->productState.text == appliedStateText() && !m_announced.contains(entry.link)) {
                m_announced.insert(entry.link);
                Q_EMIT firstApplied(m_table->name(entry.row));
            }
        }
        if (enumerated) {
            qDebug() << "current_url" << link;
            qDebug() << "qiang_num_id" << m_roundNo << index;
        }
    }
}

void RushApplyRun::stop()
{
    *m_pauseRequested = false;
    m_running = false;
    Q_EMIT stopped();
}
