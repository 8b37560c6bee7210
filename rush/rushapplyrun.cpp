#include "rush/rushapplyrun.h"

#include "core/appliedrecord.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "rush/applyturns.h"
#include "rush/openingwatcher.h"
#include "site/sitewords.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <utility>

// What differs between the two run kinds besides which rows a pass visits:
// the pause as a pass begins, the link as applied, and the debug-log tags
// (null where that kind writes none), which users' logs are read by.
struct RunKindTraits
{
    const char *tabName; // as the record of applied products names the tab
    int passStartMs; // the pause as a pass begins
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
// After a pass that visited no product.
constexpr int kIdlePassWaitMs = 1000;
// The watched rows on each side of an opened one that are read next.
constexpr int kNeighboursReadFirst = 10;

// The answers by which a site asks its visitors to slow down.
bool asksToSlowDown(int httpStatus)
{
    return httpStatus == 429 || httpStatus == 503;
}

// How long the site of link holds its loads back from now; 0 when it does not.
qint64 siteHoldMs(const QString &link)
{
    if (QUrl(link).host().isEmpty())
        return 0;
    const SiteReadBudget &budget = SiteReadBudget::forAddress(link);
    const qint64 now = Clock::monotonicMs();
    return budget.isHeld(now) ? budget.heldUntilMs() - now : 0;
}
} // namespace

RushApplyRun::RushApplyRun(
    ProductRows *rows, RunKind kind, std::function<int()> keepWaiting, ApplyDriverSource drivers, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_kind(kind)
    , m_traits(traitsOf(kind))
    , m_keepWaiting(std::move(keepWaiting))
    , m_drivers(std::move(drivers))
    , m_keeper(&SessionKeeper::instance())
    , m_turns(&ApplyTurns::shared())
{
    connect(&m_timer, &ClockTimer::timeout, this, &RushApplyRun::beginPass);
    connect(&m_holdTimer, &ClockTimer::timeout, this, &RushApplyRun::onHoldOver);
}

RushApplyRun::~RushApplyRun()
{
    // Going with the program (or its tab) while it runs.
    if (m_running)
        noteStopped(QStringLiteral("程序关闭"));
    // Whatever the run waits for must not call back into it.
    ++m_stepId;
    if (const std::shared_ptr<ApplyDriver> driver = std::exchange(m_applying, nullptr))
        driver->cancel();
    if (m_keeper && m_keeperTicket)
        m_keeper->withdraw(m_keeperTicket);
    releaseTurn();
}

QList<ProductEntry> RushApplyRun::passEntries() const
{
    if (m_kind == RunKind::Enumerated)
        return m_rows->checkedEntries();
    // The custom run goes over the rows there were when it started.
    QList<ProductEntry> entries = m_rows->allEntries();
    if (entries.size() > m_rowsAtStart)
        entries.resize(m_rowsAtStart);
    return entries;
}

bool RushApplyRun::stillWanted(const ProductEntry &entry) const
{
    // The user may have removed, replaced or unticked the row since the pass began.
    if (!m_rows || !m_rows->holds(entry))
        return false;
    if (m_kind == RunKind::Enumerated)
        return m_rows->isChecked(entry.row);
    // A custom row whose page was not read (no name) is visited only when
    // the read is to be tried again; one still being read joins the run once
    // its details arrive, one whose link is gone never does.
    return !m_rows->name(entry.row).trimmed().isEmpty() || !namelessRowSitsOut(m_rows->applyStatus(entry.row));
}

void RushApplyRun::run(const RunSettings &settings)
{
    if (!m_rows || m_running)
        return;
    m_active.emplace();
    m_running = true;
    m_pauseRequested = false;
    m_step = Step::Working;
    m_settings = settings;
    m_roundNo = 0;
    m_rowsAtStart = m_rows->rowCount();
    m_won.clear();
    m_stopReason.clear();
    m_lastSummary.reset();
    m_passOpen = false;
    m_passCounts.clear();
    m_clicks.clear();
    m_failures.clear();
    m_unreachableId = 0;
    m_heldId = 0;
    m_holdReason.clear();
    m_runId = 0;
    m_runId = note(runhistory::Kind::RunStarted);
    m_sessionStop.reset();
    m_downWaitMs = 0;
    // Starting a run is the user's word that signing in may be tried again.
    if (m_keeper)
        m_keeper->forgiveFailures();
    startWatching();
    logTag(m_traits.rowsAtStartTag, m_rowsAtStart);
    Q_EMIT started();
    if (!m_running)
        return;
    if (m_pauseRequested)
        return stop();
    schedulePass(0);
}

void RushApplyRun::pause()
{
    if (!m_running)
        return;
    m_pauseRequested = true;
    switch (m_step) {
    case Step::PassStart:
    case Step::Next:
    case Step::Turn:
    case Step::SessionWait:
    case Step::HostHold:
        logTag(m_traits.pausedTag);
        stop();
        return;
    case Step::Applying: {
        // The driver reports inside cancel(): the click's result, if it
        // clicked, is written and the run stops before its next load.
        const quint64 step = m_stepId;
        if (const std::shared_ptr<ApplyDriver> driver = m_applying)
            driver->cancel();
        if (m_running && m_step == Step::Applying && step == m_stepId)
            onApplied({ApplyDriver::Outcome::Cancelled, QString()});
        return;
    }
    case Step::Working:
    case Step::Idle:
        // Inside the run's own step (a handler of its signals): it stops as
        // soon as that step reaches its next decision.
        return;
    }
}

void RushApplyRun::schedulePass(qint64 waitMs)
{
    ++m_roundNo;
    m_step = Step::PassStart;
    // Keeps the window, the pause button and the check boxes usable.
    const bool atOnce = m_roundNo == 1 && m_settings.firstPassAtOnce;
    m_timer.start(waitMs + (atOnce ? 0 : m_traits.passStartMs));
}

void RushApplyRun::beginPass()
{
    m_step = Step::Working;
    if (!m_rows)
        return stop();
    m_entries = passEntries();
    m_nextIndex = 0;
    if (m_traits.passEntriesTag) {
        QStringList listed;
        for (const ProductEntry &entry : std::as_const(m_entries))
            listed << QString::number(entry.row) + QStringLiteral("^^") + entry.link;
        logTag(m_traits.passEntriesTag, listed);
    }
    syncWatches(m_entries);
    m_passStartMs = Clock::monotonicMs();
    m_passStartTime = Clock::now();
    m_passVisited = 0;
    m_passNotLoaded = 0;
    m_passSignedOut = 0;
    m_passOpen = true;
    m_passCounts.clear();
    m_passSkipped = 0;
    Q_EMIT passStarted(m_roundNo);
    if (!m_running)
        return;
    Q_EMIT lineChanged(progressLine(progressSummary()));
    if (!m_running)
        return;
    nextProduct();
}

void RushApplyRun::nextProduct()
{
    m_step = Step::Working;
    for (;;) {
        if (m_pauseRequested) {
            logTag(m_traits.pausedTag);
            return stop();
        }
        if (!m_rows)
            return stop();
        if (m_nextIndex >= m_entries.size())
            return finishPass();
        // Rows whose pages opened come first, right after the product before.
        while (!m_opened.isEmpty()) {
            const QString link = m_opened.takeFirst();
            const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
                [&link](const ProductEntry &entry) { return entry.link == link; });
            if (it == m_entries.cend() || !stillWanted(*it)) {
                if (m_watcher)
                    m_watcher->unwatch(link);
                continue;
            }
            m_servedByWatch.insert(link);
            return startProduct(int(it - m_entries.cbegin()), *it);
        }
        const int index = m_nextIndex++;
        const ProductEntry entry = m_entries.at(index);
        qDebug() << "ssssurl" << entry.link;
        if (!stillWanted(entry)) {
            ++m_passSkipped;
            continue;
        }
        // Won: the site has nothing more to give, and every click counts
        // against the account.
        if (m_won.contains(entry.link)) {
            countProduct(entry.link, Counted::Applied);
            continue;
        }
        m_servedByWatch.remove(entry.link);
        return startProduct(index, entry);
    }
}

void RushApplyRun::startProduct(int index, const ProductEntry &entry)
{
    m_product = Product();
    m_product.index = index;
    m_product.entry = entry;
    m_product.link = m_traits.trimsLinks ? entry.link.trimmed() : entry.link;
    // From now on the reads that only watch this host give way to the apply.
    SiteReadBudget::forAddress(m_product.link).noteApplying(Clock::monotonicMs());
    if (!m_turns)
        return onTurn();
    m_step = Step::Turn;
    const quint64 step = ++m_stepId;
    m_turnTicket = m_turns->request([self = QPointer<RushApplyRun>(this), step] {
        if (self && self->m_step == Step::Turn && self->m_stepId == step)
            self->onTurn();
    });
}

void RushApplyRun::onTurn()
{
    m_step = Step::Working;
    Q_EMIT productStarted(m_product.link);
    if (!m_running)
        return;
    logTag(m_traits.productTag);
    m_product.drivers = m_drivers ? m_drivers() : QList<std::shared_ptr<ApplyDriver>>();
    m_product.driver = -1;
    nextDriver();
}

void RushApplyRun::nextDriver()
{
    m_step = Step::Working;
    while (!m_pauseRequested && m_rows) {
        ++m_product.driver;
        if (m_product.driver >= m_product.drivers.size())
            break;
        // A driver dropped by a new sign-in while an earlier one applied.
        const std::shared_ptr<ApplyDriver> &driver = m_product.drivers.at(m_product.driver);
        if (!driver || !driver->isAvailable())
            continue;
        logTag(m_traits.driverTag);
        if (m_traits.captionPerDriver)
            m_product.buttonText.clear();
        return applyThroughDriver();
    }
    finishProduct(false);
}

void RushApplyRun::applyThroughDriver()
{
    // Nothing loads from a site that asked to slow down until it may be
    // asked again: its own words (a Retry-After read by the program's
    // reads), else the doubling wait.
    if (const qint64 holdMs = siteHoldMs(m_product.link); holdMs > 0)
        return waitForHost(holdMs);
    const std::shared_ptr<ApplyDriver> driver = m_product.drivers.at(m_product.driver);
    m_step = Step::Applying;
    m_applying = driver;
    const quint64 step = ++m_stepId;
    driver->start(
        applyAddress(m_product.link, Clock::now().time()), [self = QPointer<RushApplyRun>(this), step](const auto &r) {
            if (self && self->m_step == Step::Applying && self->m_stepId == step)
                self->onApplied(r);
        });
}

void RushApplyRun::onApplied(const ApplyDriver::Result &result)
{
    using Outcome = ApplyDriver::Outcome;
    m_step = Step::Working;
    m_applying.reset();
    ++m_stepId;
    if (!m_rows)
        return stop();
    const ProductEntry &entry = m_product.entry;
    if (result.outcome == Outcome::Cancelled)
        return nextDriver();
    if (result.outcome == Outcome::SignedOut) {
        noteSiteAnswered();
        m_product.signedOut = true;
        if (m_rows->holds(entry))
            m_rows->setApplyStatus(entry.row, signedOutStatus(m_roundNo));
        if (!m_keeper)
            return onVerdict(SessionKeeper::Verdict::StopNoStoredPassword);
        m_step = Step::SessionWait;
        const quint64 step = m_stepId;
        m_keeperTicket = m_keeper->sessionEnded([self = QPointer<RushApplyRun>(this), step](auto verdict) {
            if (self && self->m_step == Step::SessionWait && self->m_stepId == step)
                self->onVerdict(verdict);
        });
        return;
    }
    if (result.outcome == Outcome::NotLoaded && asksToSlowDown(result.httpStatus)) {
        // Not a page that failed to open: the site is there and asks for a
        // pause. The product is loaded again once the hold is over.
        const qint64 now = Clock::monotonicMs();
        SiteReadBudget::forAddress(m_product.link).noteAnswer(result.httpStatus, QByteArray(), now);
        m_holdReason = result.failure.isEmpty() ? QStringLiteral("HTTP %1").arg(result.httpStatus) : result.failure;
        const qint64 holdMs = siteHoldMs(m_product.link);
        qDebug() << "site_holds_loads" << m_product.link << result.httpStatus << holdMs;
        if (holdMs > 0)
            return waitForHost(holdMs);
    }
    if (result.outcome != Outcome::NotLoaded && result.outcome != Outcome::RefusedLink) {
        noteSiteAnswered();
        // A product page that loaded and was no sign-in page: the session
        // lives, which confirms a sign-in the keeper made for it.
        if (m_keeper)
            m_keeper->pageLoadedSignedIn();
    }
    const bool clicked = result.outcome == Outcome::Clicked;
    if (clicked || result.outcome == Outcome::AlreadyWon)
        m_product.buttonText = result.caption;
    logTag(m_traits.captionTag, m_product.buttonText);
    // A link that is no web address, or a page that did not load, says
    // nothing about the product: only the apply status tells.
    if (result.outcome == Outcome::RefusedLink || result.outcome == Outcome::NotLoaded) {
        m_product.notLoaded = m_product.notLoaded || result.outcome == Outcome::NotLoaded;
        m_product.refused = m_product.refused || result.outcome == Outcome::RefusedLink;
        if (result.outcome == Outcome::NotLoaded) {
            if (!result.failure.isEmpty())
                qDebug() << "not_loaded" << m_product.link << result.failure;
            noteNotLoaded(entry, result.failure);
        }
        if (m_rows->holds(entry)) {
            m_rows->setApplyStatus(entry.row,
                result.outcome == Outcome::RefusedLink ? refusedLinkStatus()
                                                       : notLoadedStatus(m_roundNo, result.failure));
        }
        return nextDriver();
    }
    m_product.opened = true;
    // A streak of failures to open ends.
    if (const auto failing = m_failures.find(entry.link); failing != m_failures.end())
        failing->reason.clear();
    const QString buttonText = effectiveButtonText(m_product.buttonText);
    m_product.buttonText = buttonText;
    const QString after = clicked ? result.captionAfter : QString();
    // The line of the first click holds the confirmation too when the site
    // gave it at this visit.
    const bool recordedNow = clicked && noteClick(entry, buttonText, after);
    if (!m_running || !m_rows)
        return;
    // Won only on the site's word: the page read "抢购成功", before the click
    // or after it.
    const bool confirmed = result.outcome == Outcome::AlreadyWon || buttonText == sitewords::kApplied
        || (clicked && clickVerdict(after) == ClickVerdict::Confirmed);
    const QString tip = captionsToolTip(buttonText, after, clicked);
    if (confirmed) {
        m_product.won = true;
        if (m_rows->holds(entry)) {
            ApplyStatusUpdate update{wonStatus(m_roundNo), {appliedStateText(), kStatusRed, true, QString()}};
            update.applyStatus.toolTip = tip;
            m_rows->writeStatus(entry.row, update);
        }
        noteWon(entry, buttonText, after, recordedNow);
        if (!m_running || !m_rows)
            return;
        logTag(m_traits.appliedLinkTag, m_product.link);
        logTag(m_traits.passIndexTag, m_roundNo, m_product.index);
        // Clicked no more in this run, through any driver.
        return finishProduct(false);
    }
    const int option = m_keepWaiting ? m_keepWaiting() : 0;
    std::optional<ApplyStatusUpdate> update = applyStatusFor(buttonText, option, m_roundNo, m_kind);
    if (buttonText == sitewords::kStillAChance && option != 1)
        logTag(m_traits.stillOpenTag, m_product.link);
    // The row may be gone, or hold another product now.
    if (update && m_rows->holds(entry)) {
        update->applyStatus.toolTip = tip;
        m_rows->writeStatus(entry.row, *update);
    }
    logTag(m_traits.appliedLinkTag, m_product.link);
    logTag(m_traits.passIndexTag, m_roundNo, m_product.index);
    nextDriver();
}

bool RushApplyRun::noteClick(const ProductEntry &entry, const QString &before, const QString &after)
{
    if (!m_rows->holds(entry))
        return false;
    // One event per product and run, its count raised with every click;
    // the record holds the first click only.
    Tally &clicks = m_clicks[entry.link];
    if (++clicks.count > 1) {
        clicks.changed = true;
        return false;
    }
    clicks.id = note(runhistory::Kind::Clicked, &entry, captionsToolTip(before, after, true));
    recordApplied(entry, before, after);
    return true;
}

void RushApplyRun::noteWon(const ProductEntry &entry, const QString &before, const QString &after, bool recordedByClick)
{
    if (m_won.contains(entry.link) || !m_rows->holds(entry))
        return;
    m_won.insert(entry.link);
    note(runhistory::Kind::Won, &entry, captionsToolTip(before, after, !after.isEmpty()));
    if (!recordedByClick)
        recordApplied(entry, before, after);
    Q_EMIT won(m_rows->name(entry.row));
}

void RushApplyRun::waitForHost(qint64 holdMs)
{
    // One span in the history from the first hold to the site's next page.
    if (m_heldId == 0)
        m_heldId = note(
            runhistory::Kind::ReadsHeld, nullptr, m_holdReason.isEmpty() ? QStringLiteral("429/503") : m_holdReason);
    const ProductEntry &entry = m_product.entry;
    if (m_rows && m_rows->holds(entry))
        m_rows->setApplyStatus(
            entry.row, throttledStatus(m_roundNo, m_holdReason, Clock::now().addMSecs(holdMs).time()));
    m_step = Step::HostHold;
    ++m_stepId;
    m_holdTimer.start(holdMs);
    Q_EMIT lineChanged(progressLine(progressSummary()));
}

void RushApplyRun::onHoldOver()
{
    if (m_step != Step::HostHold)
        return;
    m_step = Step::Working;
    ++m_stepId;
    if (!m_rows)
        return stop();
    if (m_pauseRequested) {
        logTag(m_traits.pausedTag);
        return stop();
    }
    // The user may have removed or unticked the row meanwhile, or the
    // driver gone with a new sign-in.
    const std::shared_ptr<ApplyDriver> &driver = m_product.drivers.at(m_product.driver);
    if (!stillWanted(m_product.entry))
        return finishProduct(false);
    if (!driver || !driver->isAvailable())
        return nextDriver();
    applyThroughDriver();
}

void RushApplyRun::noteSiteAnswered()
{
    const qint64 now = Clock::monotonicMs();
    if (QUrl(m_product.link).host().isEmpty())
        return;
    SiteReadBudget::forAddress(m_product.link).noteAnswer(200, QByteArray(), now);
    m_holdReason.clear();
    // The hold is over when the site answers again: its span ends here.
    if (m_heldId != 0 && !SiteReadBudget::anyHeld(now) && m_history)
        m_history->update(std::exchange(m_heldId, 0), 1, Clock::now());
}

void RushApplyRun::onVerdict(SessionKeeper::Verdict verdict)
{
    m_step = Step::Working;
    m_keeperTicket = 0;
    ++m_stepId;
    if (verdict == SessionKeeper::Verdict::Resume) {
        // Signed in again: the same product once more, through the same
        // driver, unless the user removed or unticked its row meanwhile.
        const std::shared_ptr<ApplyDriver> &driver = m_product.drivers.at(m_product.driver);
        if (m_rows && !m_pauseRequested && stillWanted(m_product.entry) && driver && driver->isAvailable())
            return applyThroughDriver();
    } else {
        m_sessionStop = verdict;
        m_stopReason = verdict == SessionKeeper::Verdict::StopSignInFailed ? QStringLiteral("自动登录失败")
                                                                           : QStringLiteral("登录已失效");
        m_pauseRequested = true;
    }
    // The session ended: the product is left for this pass.
    finishProduct(true);
}

void RushApplyRun::finishProduct(bool leftBySession)
{
    m_step = Step::Working;
    const Product &product = m_product;
    if (leftBySession) {
        ++m_passVisited;
        ++m_passSignedOut;
        countProduct(product.entry.link, Counted::SignedOut);
    } else {
        if (product.opened || product.notLoaded || product.signedOut) {
            ++m_passVisited;
            m_passNotLoaded += !product.opened && !product.signedOut;
            m_passSignedOut += product.signedOut;
        }
        Counted counted = Counted::Other;
        // A product cut short by a pause, or without a driver to visit it
        // through, had no outcome in this pass.
        const bool visited = product.opened || product.notLoaded || product.signedOut || product.refused;
        if (product.opened && m_rows && m_rows->holds(product.entry)) {
            const QString state = m_rows->state(product.entry.row);
            if (state == appliedStateText())
                counted = Counted::Applied;
            else if (state == sitewords::kComingSoon)
                counted = Counted::ComingSoon;
            else if (state == sitewords::kEnded)
                counted = Counted::Ended;
        } else if (product.signedOut && !product.opened) {
            counted = Counted::SignedOut;
        } else if (product.notLoaded && !product.opened) {
            counted = Counted::NotLoaded;
        }
        if (visited)
            countProduct(product.entry.link, counted);
        if (m_rows)
            followState(product.entry);
    }
    if (m_running && !m_sessionStop)
        Q_EMIT lineChanged(progressLine(progressSummary()));
    if (!m_running)
        return;
    m_product.drivers.clear();
    releaseTurn();
    if (m_sessionStop && m_rows) {
        // Stopped by an ended session: the line says how far it got.
        endPass();
        logTag(m_traits.pausedTag);
        return stop();
    }
    if (m_pauseRequested) {
        logTag(m_traits.pausedTag);
        return stop();
    }
    nextProductLater();
}

void RushApplyRun::nextProductLater()
{
    m_step = Step::Next;
    const quint64 step = ++m_stepId;
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            if (m_step == Step::Next && m_stepId == step)
                nextProduct();
        },
        Qt::QueuedConnection);
}

void RushApplyRun::finishPass()
{
    if (!m_rows)
        return stop();
    endPass();
    if (!m_running)
        return;
    if (m_pauseRequested) {
        logTag(m_traits.pausedTag);
        return stop();
    }
    // Nothing opened: the site is down or unreachable. Asking again at once
    // would only hammer it; a pause still ends the wait at once. A pass that
    // asked for no page at all (every product won, unticked or unnamed)
    // waits a second, so that the run does not spin.
    schedulePass(m_passVisited == 0 ? qMax(m_downWaitMs, kIdlePassWaitMs) : m_downWaitMs);
}

PassSummary RushApplyRun::progressSummary() const
{
    // After every product: how far, and the notices, without the counts.
    PassSummary summary;
    summary.roundNo = m_roundNo;
    summary.done = int(m_passCounts.size());
    summary.total = qMax(summary.done, int(m_entries.size()) - m_passSkipped);
    summary.siteDown = m_downWaitMs > 0;
    summary.recordFailed = m_record.waiting() > 0;
    summary.throttled = SiteReadBudget::anyHeld(Clock::monotonicMs());
    summary.historyFailed = m_history && m_history->hasFailed();
    return summary;
}

PassSummary RushApplyRun::currentSummary() const
{
    PassSummary summary = progressSummary();
    for (const Counted counted : m_passCounts) {
        switch (counted) {
        case Counted::Applied:
            ++summary.applied;
            break;
        case Counted::ComingSoon:
            ++summary.comingSoon;
            break;
        case Counted::Ended:
            ++summary.ended;
            break;
        case Counted::NotLoaded:
            ++summary.notLoaded;
            break;
        case Counted::SignedOut:
            ++summary.signedOut;
            break;
        case Counted::Other:
            ++summary.other;
            break;
        }
    }
    summary.passMs = Clock::monotonicMs() - m_passStartMs;
    // This pass's own word on the site, not the last one's.
    summary.siteDown = m_passVisited > 0 && m_passNotLoaded == m_passVisited;
    return summary;
}

void RushApplyRun::countProduct(const QString &link, Counted counted)
{
    // A product visited twice in a pass (its page opened meanwhile) counts
    // once, under its last outcome.
    m_passCounts.insert(link, counted);
}

void RushApplyRun::endPass()
{
    // Room may have come back on the disk since the last record.
    followRecord(m_record.retry());
    PassSummary summary = currentSummary();
    if (m_nextIndex >= m_entries.size())
        summary.total = summary.done; // every entry had its turn
    m_passOpen = false;
    m_lastSummary = summary;
    if (summary.siteDown) {
        m_downWaitMs = m_downWaitMs == 0 ? kFirstSiteDownWaitMs : qMin(2 * m_downWaitMs, kMaxSiteDownWaitMs);
        qDebug() << "site_down_wait" << m_downWaitMs;
    } else {
        m_downWaitMs = 0;
    }
    flushCounts();
    followSpans(summary);
    const QString line = summaryLine(summary);
    Q_EMIT passEnded(summary, line);
    if (m_running && !m_sessionStop)
        Q_EMIT lineChanged(line);
}

void RushApplyRun::releaseTurn()
{
    if (m_turns && m_turnTicket)
        m_turns->release(m_turnTicket);
    m_turnTicket = 0;
}

void RushApplyRun::recordApplied(const ProductEntry &entry, const QString &before, const QString &after)
{
    if (m_record.path().isEmpty())
        return;
    const appliedrecord::Entry record{
        Clock::now(), QString::fromUtf8(m_traits.tabName), m_rows->name(entry.row), entry.link, before, after};
    followRecord(m_record.append(record));
}

void RushApplyRun::followRecord(bool allWritten)
{
    if (allWritten) {
        m_recordFailureNoted = false;
        return;
    }
    // Told once until the records are written: the run goes on, and the
    // summary line says it while any waits.
    if (!m_recordFailureNoted) {
        qDebug() << "applied_record_failed" << m_record.path();
        note(runhistory::Kind::RecordFailed, nullptr, m_record.path());
    }
    m_recordFailureNoted = true;
}

QString RushApplyRun::totalsText() const
{
    if (!m_history || m_runId == 0)
        return QString();
    return runhistory::totalsLine(m_history->totals(m_runId, Clock::now()));
}

qint64 RushApplyRun::note(
    runhistory::Kind kind, const ProductEntry *entry, const QString &detail, const QDateTime &time)
{
    if (!m_history)
        return 0;
    runhistory::Event event;
    event.kind = kind;
    event.runId = m_runId;
    event.time = time.isValid() ? time : Clock::now();
    event.tab = QString::fromUtf8(m_traits.tabName);
    if (entry && m_rows && m_rows->holds(*entry)) {
        event.product = m_rows->name(entry->row);
        event.link = entry->link;
    }
    event.detail = detail;
    return m_history->record(event);
}

void RushApplyRun::noteNotLoaded(const ProductEntry &entry, const QString &reason)
{
    // One event for a streak of failures with the same reason, counted.
    const QString why = reason.isEmpty() ? QStringLiteral("未知原因") : reason;
    Tally &failures = m_failures[entry.link];
    if (failures.id != 0 && failures.reason == why) {
        ++failures.count;
        failures.changed = true;
        return;
    }
    if (failures.changed)
        flushCounts();
    Tally &fresh = m_failures[entry.link];
    fresh = Tally{note(runhistory::Kind::NotLoaded, &entry, why), 1, false, why};
}

void RushApplyRun::flushCounts()
{
    if (!m_history)
        return;
    QList<runhistory::Event> changes;
    for (QHash<QString, Tally> *tallies : {&m_clicks, &m_failures}) {
        for (Tally &tally : *tallies) {
            if (!tally.changed || tally.id == 0)
                continue;
            runhistory::Event change;
            change.id = tally.id;
            change.count = tally.count;
            changes << change;
            tally.changed = false;
        }
    }
    // Streaks that ended are done with.
    m_failures.removeIf([](const auto &it) { return it.value().reason.isEmpty(); });
    if (!changes.isEmpty())
        m_history->updateMany(changes);
}

void RushApplyRun::followSpans(const PassSummary &summary)
{
    // The site unreachable from the first pass in which nothing opened to the
    // first in which something did: one event with its length.
    if (summary.siteDown && m_unreachableId == 0)
        m_unreachableId = note(runhistory::Kind::SiteUnreachable, nullptr, QString(), m_passStartTime);
    else if (!summary.siteDown && m_unreachableId != 0 && m_history)
        m_history->update(std::exchange(m_unreachableId, 0), 1, m_passStartTime);
    if (summary.throttled && m_heldId == 0)
        m_heldId = note(runhistory::Kind::ReadsHeld, nullptr, QStringLiteral("429/503"));
    else if (!summary.throttled && m_heldId != 0 && m_history)
        m_history->update(std::exchange(m_heldId, 0), 1, Clock::now());
}

void RushApplyRun::closeSpans()
{
    const QDateTime now = Clock::now();
    for (qint64 *span : {&m_unreachableId, &m_heldId}) {
        if (*span != 0 && m_history)
            m_history->update(*span, 1, now);
        *span = 0;
    }
}

void RushApplyRun::noteStopped(const QString &why)
{
    flushCounts();
    closeSpans();
    note(runhistory::Kind::RunStopped, nullptr, why);
}

void RushApplyRun::stop()
{
    // The line says how far the run got, and why and when it stopped.
    QString line;
    if (m_passOpen && !m_passCounts.isEmpty())
        line = summaryLine(currentSummary());
    else if (m_lastSummary)
        line = summaryLine(*m_lastSummary);
    const QString why = stoppedText(m_stopReason, Clock::now().time());
    noteStopped(m_stopReason.isEmpty() ? QStringLiteral("暂停") : m_stopReason);
    line = line.isEmpty() ? why : line + QStringLiteral(" · ") + why;
    m_passOpen = false;
    m_timer.stop();
    m_holdTimer.stop();
    ++m_stepId;
    if (const std::shared_ptr<ApplyDriver> driver = std::exchange(m_applying, nullptr))
        driver->cancel();
    if (m_keeper && m_keeperTicket)
        m_keeper->withdraw(std::exchange(m_keeperTicket, 0));
    releaseTurn();
    // Nothing is read for a run that no longer runs.
    delete m_watcher;
    m_watcher = nullptr;
    m_opened.clear();
    m_servedByWatch.clear();
    m_entries.clear();
    m_product = Product();
    m_pauseRequested = false;
    m_running = false;
    m_step = Step::Idle;
    m_active.reset();
    markPaused();
    Q_EMIT lineChanged(line);
    Q_EMIT stopped();
    if (const std::optional<SessionKeeper::Verdict> verdict = std::exchange(m_sessionStop, std::nullopt))
        Q_EMIT sessionStopped(*verdict == SessionKeeper::Verdict::StopSignInFailed);
}

void RushApplyRun::markPaused()
{
    if (!m_rows)
        return;
    const int rows = m_rows->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (isUnderWayStatus(m_rows->applyStatus(row)))
            m_rows->setApplyStatus(row, pausedStatus(m_roundNo));
    }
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
    if (m_rows->holds(entry) && isUpcoming(m_rows->state(entry.row)))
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
        if (isUpcoming(m_rows->state(entry.row)))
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
    readNeighboursFirst(link);
}

void RushApplyRun::readNeighboursFirst(const QString &link)
{
    if (!m_rows)
        return;
    int at = -1;
    for (int row = 0; row < m_rows->rowCount() && at < 0; ++row) {
        if (m_rows->link(row) == link)
            at = row;
    }
    if (at < 0)
        return;
    // Sites open products in batches, and a batch tends to stand together in
    // the list: the nearest rows first, above before below.
    QStringList nearest;
    for (int distance = 1; distance <= kNeighboursReadFirst; ++distance) {
        for (const int row : {at - distance, at + distance}) {
            if (row >= 0 && row < m_rows->rowCount() && m_watcher->isWatching(m_rows->link(row)))
                nearest << m_rows->link(row);
        }
    }
    m_watcher->readFirst(nearest);
}
