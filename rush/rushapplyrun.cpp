#include "rush/rushapplyrun.h"

#include "browser/webcontrol.h"
#include "core/appliedrecord.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "rush/openingwatcher.h"
#include "rush/producttable.h"
#include "rush/rushapplystate.h"
#include "site/sitewords.h"

#include <QDebug>

#include <algorithm>
#include <utility>

// What differs between the two run kinds besides which rows a pass visits:
// the pause as a pass begins, the link as applied, and the debug-log tags
// (null where that kind writes none), which users' logs are read by.
struct RunKindTraits
{
    const char *tabName; // as the record of applied products names the tab
    int passStartMs; // events processed as a pass begins
    bool trimsLinks; // the link as typed, less stray blanks
    bool captionPerDriver; // each driver starts without the last one's caption
    const char *rowsAtStartTag;
    const char *passEntriesTag;
    const char *pausedTag;
    const char *productTag; // once a product
    const char *driverTag; // once a driver
    const char *captionTag;
    const char *stillOpenTag; // a "还有机会" caption read with the option off
    const char *appliedLinkTag;
    const char *passIndexTag;
};

namespace {

// The enumerated run lets the window breathe at every pass.
constexpr RunKindTraits kEnumeratedTraits{"枚举抢购", 250, false, false, nullptr, "start_chongxin_meiju",
    "暂停所有操作", "startClickUrlLink_start", nullptr, "getstr", nullptr, "current_url", "qiang_num_id"};
constexpr RunKindTraits kCustomTraits{"自定义抢购", 0, true, true, "zi_qinggou_row", nullptr, nullptr, nullptr,
    "startClickUrlLink_start", "getstrgetstr", "already_sucess", nullptr, nullptr};

const RunKindTraits &traitsOf(RunKind kind)
{
    return kind == RunKind::Enumerated ? kEnumeratedTraits : kCustomTraits;
}

// Writes tag and values to the debug log, or nothing when the tag is null.
template <typename... Values>
void logTag(const char *tag, const Values &...values)
{
    if (!tag)
        return;
    QDebug line = qDebug();
    line << tag;
    ((void)(line << values), ...);
}

bool isUpcoming(const QString &state)
{
    return state == sitewords::kComingSoon;
}

// After a pass in which no page opened: 2 s, doubling up to a minute.
constexpr int kFirstSiteDownWaitMs = 2000;
constexpr int kMaxSiteDownWaitMs = 60 * 1000;
} // namespace

RushApplyRun::RushApplyRun(ProductTable *table, RunKind kind, bool *pauseRequested, std::function<int()> keepWaiting,
    ApplyDriverSource drivers, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_kind(kind)
    , m_traits(traitsOf(kind))
    , m_pauseRequested(pauseRequested)
    , m_keepWaiting(std::move(keepWaiting))
    , m_drivers(std::move(drivers))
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
    if (m_kind == RunKind::Enumerated)
        return m_table->isChecked(entry.row);
    // A custom row whose page could not be read (no name) is no product to
    // apply for; it joins the run once its details arrive.
    return !m_table->name(entry.row).trimmed().isEmpty();
}

void RushApplyRun::run(const RunSettings &settings)
{
    if (!m_table || m_running)
        return;
    const RushApplyActiveScope active;
    m_running = true;
    m_settings = settings;
    m_roundNo = 0;
    m_rowsAtStart = m_table->rowCount();
    m_announced.clear();
    m_sessionStop.reset();
    m_recordFailed = false;
    m_downWaitMs = 0;
    // Starting a run is the user's word that signing in may be tried again.
    if (m_keeper)
        m_keeper->forgiveFailures();
    startWatching();
    logTag(m_traits.rowsAtStartTag, m_rowsAtStart);
    Q_EMIT started();

    for (;;) {
        ++m_roundNo;
        // Keeps the window, the pause button and the check boxes usable.
        if (!processEventsFor(m_traits.passStartMs) || !m_table)
            return stop();
        const QList<ProductEntry> entries = passEntries();
        if (m_traits.passEntriesTag) {
            QStringList listed;
            for (const ProductEntry &entry : entries)
                listed << QString::number(entry.row) + QStringLiteral("^^") + entry.link;
            logTag(m_traits.passEntriesTag, listed);
        }
        syncWatches(entries);
        beginPass();
        Q_EMIT passStarted(m_roundNo);
        // Without this check a run over an empty selection (a table cleared
        // mid-run) could never be paused.
        if (entries.isEmpty() && *m_pauseRequested) {
            logTag(m_traits.pausedTag);
            return stop();
        }
        for (int index = 0; index < entries.size(); ++index) {
            if (*m_pauseRequested) {
                logTag(m_traits.pausedTag);
                return stop();
            }
            if (!m_table || applicationQuitting())
                return stop();
            if (!m_opened.isEmpty()) {
                serveOpened(entries);
                if (m_sessionStop && m_table) {
                    endPass(entries);
                    return stop();
                }
                if (*m_pauseRequested || !m_table || applicationQuitting())
                    continue; // the checks at the top end the run
            }
            const ProductEntry &entry = entries.at(index);
            qDebug() << "ssssurl" << entry.link;
            if (!stillWanted(entry))
                continue;
            m_servedByWatch.remove(entry.link);
            applyTo(index, entry);
            if (m_sessionStop && m_table) {
                // Stopped by an ended session: the line says how far it got.
                endPass(entries);
                logTag(m_traits.pausedTag);
                return stop();
            }
        }
        if (!m_table || *m_pauseRequested)
            continue; // the checks at the top end the run
        endPass(entries);
        // Nothing opened: the site is down or unreachable. Asking again at
        // once would only hammer it; a pause still ends the wait at once.
        const qint64 resumeAt = Clock::monotonicMs() + m_downWaitMs;
        for (qint64 now = Clock::monotonicMs(); now < resumeAt; now = Clock::monotonicMs()) {
            if (!processEventsUnlessStopped(
                    int(qMin<qint64>(100, resumeAt - now)), [flag = m_pauseRequested] { return *flag; }))
                break;
        }
    }
}

void RushApplyRun::beginPass()
{
    m_passStartMs = Clock::monotonicMs();
    m_passVisited = 0;
    m_passNotLoaded = 0;
    m_passSignedOut = 0;
}

void RushApplyRun::endPass(const QList<ProductEntry> &entries)
{
    PassSummary summary;
    summary.roundNo = m_roundNo;
    for (const ProductEntry &entry : entries) {
        if (!m_table->holds(entry))
            continue;
        const QString state = m_table->state(entry.row);
        summary.applied += state == appliedStateText();
        summary.comingSoon += state == sitewords::kComingSoon;
        summary.ended += state == sitewords::kEnded;
    }
    summary.notLoaded = m_passNotLoaded;
    summary.signedOut = m_passSignedOut;
    summary.passMs = Clock::monotonicMs() - m_passStartMs;
    summary.siteDown = m_passVisited > 0 && m_passNotLoaded == m_passVisited;
    summary.recordFailed = m_recordFailed;
    summary.throttled = SiteReadBudget::anyHeld(Clock::monotonicMs());
    if (summary.siteDown) {
        m_downWaitMs = m_downWaitMs == 0 ? kFirstSiteDownWaitMs : qMin(2 * m_downWaitMs, kMaxSiteDownWaitMs);
        qDebug() << "site_down_wait" << m_downWaitMs;
    } else {
        m_downWaitMs = 0;
    }
    Q_EMIT passEnded(summary, summaryLine(summary));
}

bool RushApplyRun::applyThrough(
    ApplyDriver &driver, const QString &link, const ProductEntry &entry, ApplyDriver::Result &result, bool &signedOut)
{
    const std::function<bool()> pauseRequested = [flag = m_pauseRequested] { return *flag; };
    for (;;) {
        // A pause asked for during the wait after the click ends that wait.
        result = driver.apply(applyAddress(link, Clock::now().time()), pauseRequested);
        if (result.outcome != ApplyDriver::Outcome::SignedOut || !m_table)
            return true;
        signedOut = true;
        if (m_table->holds(entry))
            m_table->setStyledText(entry.row, m_table->columns().applyStatus, signedOutStatus(m_roundNo));
        const SessionKeeper::Verdict verdict
            = m_keeper ? m_keeper->sessionEnded(pauseRequested) : SessionKeeper::Verdict::StopNoStoredPassword;
        // Signed in again: the same product once more, through the same
        // driver, unless the user removed or unticked its row meanwhile.
        if (verdict == SessionKeeper::Verdict::Resume) {
            if (m_table && stillWanted(entry) && driver.isAvailable() && !*m_pauseRequested && !applicationQuitting())
                continue;
        } else if (verdict != SessionKeeper::Verdict::Stopped) {
            m_sessionStop = verdict;
            *m_pauseRequested = true;
        }
        return false;
    }
}

void RushApplyRun::recordApplied(const ProductEntry &entry, const QString &caption)
{
    if (m_recordPath.isEmpty())
        return;
    const appliedrecord::Entry record{
        Clock::now(), QString::fromUtf8(m_traits.tabName), m_table->name(entry.row), entry.link, caption};
    if (appliedrecord::append(m_recordPath, record))
        return;
    // Told once a run: the run goes on, and the summary line says it.
    if (!m_recordFailed)
        qDebug() << "applied_record_failed" << m_recordPath;
    m_recordFailed = true;
}

void RushApplyRun::applyTo(int index, const ProductEntry &entry)
{
    const QString link = m_traits.trimsLinks ? entry.link.trimmed() : entry.link;
    Q_EMIT productStarted(link);
    logTag(m_traits.productTag);
    QString buttonText;
    bool opened = false;
    bool notLoaded = false;
    bool signedOut = false; // at some visit, whether signed in again or not
    const QList<std::shared_ptr<ApplyDriver>> drivers = m_drivers ? m_drivers() : QList<std::shared_ptr<ApplyDriver>>();
    for (const std::shared_ptr<ApplyDriver> &driver : drivers) {
        // A driver dropped by a new sign-in while an earlier one applied.
        if (!driver || !driver->isAvailable())
            continue;
        logTag(m_traits.driverTag);
        if (m_traits.captionPerDriver)
            buttonText.clear();
        ApplyDriver::Result result;
        if (!applyThrough(*driver, link, entry, result, signedOut)) {
            // The session ended: the product is left for this pass.
            ++m_passVisited;
            ++m_passSignedOut;
            return;
        }
        if (result.outcome == ApplyDriver::Outcome::Clicked)
            buttonText = result.caption;
        logTag(m_traits.captionTag, buttonText);
        if (!m_table)
            return;
        // A link that is no web address, or a page that did not load, says
        // nothing about the product: only the apply status tells.
        if (result.outcome == ApplyDriver::Outcome::RefusedLink || result.outcome == ApplyDriver::Outcome::NotLoaded) {
            notLoaded = notLoaded || result.outcome == ApplyDriver::Outcome::NotLoaded;
            if (m_table->holds(entry)) {
                m_table->setStyledText(entry.row, m_table->columns().applyStatus,
                    result.outcome == ApplyDriver::Outcome::RefusedLink ? refusedLinkStatus()
                                                                        : notLoadedStatus(m_roundNo));
            }
            continue;
        }
        opened = true;
        buttonText = effectiveButtonText(buttonText);
        const int option = m_keepWaiting ? m_keepWaiting() : 0;
        const std::optional<ApplyStatusUpdate> update = applyStatusFor(buttonText, option, m_roundNo, m_kind);
        if (buttonText == sitewords::kStillAChance && option != 1)
            logTag(m_traits.stillOpenTag, link);
        // The click waited: the row may be gone, or hold another product now.
        if (update && m_table->holds(entry)) {
            m_table->writeStatus(entry.row, *update);
            if (update->productState.text == appliedStateText() && !m_announced.contains(entry.link)) {
                m_announced.insert(entry.link);
                recordApplied(entry, buttonText);
                Q_EMIT firstApplied(m_table->name(entry.row));
            }
        }
        logTag(m_traits.appliedLinkTag, link);
        logTag(m_traits.passIndexTag, m_roundNo, index);
    }
    if (opened || notLoaded || signedOut) {
        ++m_passVisited;
        m_passNotLoaded += !opened && !signedOut;
        m_passSignedOut += signedOut;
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
    if (const std::optional<SessionKeeper::Verdict> verdict = std::exchange(m_sessionStop, std::nullopt))
        Q_EMIT sessionStopped(*verdict == SessionKeeper::Verdict::StopSignInFailed);
}

void RushApplyRun::startWatching()
{
    m_opened.clear();
    m_servedByWatch.clear();
    if (!m_settings.watch)
        return;
    m_watcher = new OpeningWatcher(m_settings.watchMs, m_settings.watchRate, this);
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
