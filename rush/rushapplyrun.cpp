#include "rush/rushapplyrun.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "rush/openingwatcher.h"
#include "rush/producttable.h"
#include "rush/rushapplystate.h"
#include "site/sitewords.h"

#include <QDebug>

#include <algorithm>

namespace {
// The enumerated run lets the window breathe this long at every pass.
constexpr int kPassStartMs = 250;

bool isUpcoming(const QString &state)
{
    return state == sitewords::kComingSoon;
}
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
    startWatching();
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
        syncWatches(entries);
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
            if (!m_opened.isEmpty()) {
                serveOpened(entries);
                if (*m_pauseRequested || !m_table || applicationQuitting())
                    continue; // the checks at the top end the run
            }
            const ProductEntry &entry = entries.at(index);
            qDebug() << "ssssurl" << entry.link;
            if (!stillWanted(entry))
                continue;
            m_servedByWatch.remove(entry.link);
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
        // A pause asked for during the wait after the click ends that wait.
        driver->setStopWaiting([flag = m_pauseRequested] { return *flag; });
        WebBrowserClick::ClickOutcome outcome = WebBrowserClick::ClickOutcome::Clicked;
        driver->startClick(applyAddress(link, Clock::now().time()), buttonText, &outcome);
        qDebug() << (enumerated ? "getstr" : "getstrgetstr") << buttonText;
        if (!m_table)
            return;
        // A link that is no web address, or a page that did not load, says
        // nothing about the product: only the apply status tells.
        if (outcome == WebBrowserClick::ClickOutcome::RefusedLink
            || outcome == WebBrowserClick::ClickOutcome::NotLoaded) {
            if (m_table->holds(entry)) {
                m_table->setStyledText(entry.row, m_table->columns().applyStatus,
                    outcome == WebBrowserClick::ClickOutcome::RefusedLink ? refusedLinkStatus()
                                                                          : notLoadedStatus(m_roundNo));
            }
            continue;
        }
        buttonText = effectiveButtonText(buttonText);
        const int option = m_keepWaiting ? m_keepWaiting() : 0;
        const std::optional<ApplyStatusUpdate> update = applyStatusFor(buttonText, option, m_roundNo, m_kind);
        if (!enumerated && buttonText == sitewords::kStillAChance && option != 1)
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
    if (m_table)
        followState(entry);
}

void RushApplyRun::stop()
{
    // Nothing is read for a run that no longer runs.
    delete m_watcher;
    m_watcher = nullptr;
    m_opened.clear();
    m_servedByWatch.clear();
    *m_pauseRequested = false;
    m_running = false;
    Q_EMIT stopped();
}

void RushApplyRun::startWatching()
{
    m_opened.clear();
    m_servedByWatch.clear();
    if (appSettings().watch != 1)
        return;
    m_watcher = new OpeningWatcher(appSettings().watchMs, this);
    connect(m_watcher, &OpeningWatcher::opened, this, [this](const QString &link) { onOpened(link); });
}

void RushApplyRun::followState(const ProductEntry &entry)
{
    if (!m_watcher)
        return;
    if (m_table->holds(entry) && isUpcoming(m_table->state(entry.row)))
        m_watcher->watch(entry.link);
    else
        m_watcher->unwatch(entry.link);
}

void RushApplyRun::syncWatches(const QList<ProductEntry> &entries)
{
    if (!m_watcher)
        return;
    QSet<QString> upcoming;
    for (const ProductEntry &entry : entries) {
        if (isUpcoming(m_table->state(entry.row)))
            upcoming.insert(entry.link);
    }
    // Rows that left "即将上线", were unticked or removed are no longer read.
    for (const QString &link : m_watcher->watchedLinks()) {
        if (!upcoming.contains(link))
            m_watcher->unwatch(link);
    }
    for (const QString &link : std::as_const(upcoming))
        m_watcher->watch(link);
    m_opened.erase(std::remove_if(m_opened.begin(), m_opened.end(),
                       [&upcoming](const QString &link) { return !upcoming.contains(link); }),
        m_opened.end());
}

void RushApplyRun::onOpened(const QString &link)
{
    if (!m_watcher || !m_watcher->isWatching(link) || m_servedByWatch.contains(link) || m_opened.contains(link))
        return;
    qDebug() << "watch_opened" << link;
    m_opened.append(link);
}

void RushApplyRun::serveOpened(const QList<ProductEntry> &entries)
{
    while (!m_opened.isEmpty() && !*m_pauseRequested && m_table && !applicationQuitting()) {
        const QString link = m_opened.takeFirst();
        const auto it = std::find_if(
            entries.cbegin(), entries.cend(), [&link](const ProductEntry &entry) { return entry.link == link; });
        if (it == entries.cend() || !stillWanted(*it)) {
            if (m_watcher)
                m_watcher->unwatch(link);
            continue;
        }
        m_servedByWatch.insert(link);
        applyTo(int(it - entries.cbegin()), *it);
    }
}
