#pragma once

#include "core/appliedrecord.h"
#include "core/clocktimer.h"
#include "core/runhistory.h"
#include "rush/applydriver.h"
#include "rush/applystatus.h"
#include "rush/productrows.h"
#include "rush/runsettings.h"
#include "rush/runsummary.h"
#include "rush/rushapplystate.h"
#include "rush/sessionkeeper.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "rush/applyturns.h"

class OpeningWatcher;
struct RunKindTraits;

// A rush-apply run over a tab's product rows: pass after pass, one apply per
// product through every driver the source gives at that moment, until paused.
// The enumerated run visits the rows checked at the start of each pass; the
// custom run visits every row there was when it started.
//
// The run is a state machine: it advances when an apply reports its result,
// when a timer ends (the pause as a pass begins, the wait after a pass in
// which no page opened), when the session keeper gives its verdict and when
// its turn at the shared driver comes. Nothing waits on the stack, so a box
// the user opens over a run does not stop it, and two runs go on side by
// side. The rows can change between any two steps: a row is looked up again
// after each, and a row that no longer holds the product's link is never
// written.
//
// While a run is active and watching is on (RunSettings::watch), the pages of
// the rows whose state is "即将上线" are read anonymously in turn, each at most
// once per RunSettings::watchMs and all together at most RunSettings::watchRate
// a second; a row whose page opens is applied to right after the
// product the run is on, and the pass then goes on where it was, that row's
// own visit included.
//
// A product page that shows the sign-in page marks its row "未登录" and hands
// the ended session to the SessionKeeper, which signs in again when the user
// stored a password; the run then goes on with that product, or stops as on a
// pause and says why (sessionStopped). After each pass the run reports what it
// saw (passEnded); after a pass in which no product page opened at all the
// next one waits, from 2 s doubling to a minute, until a page opens again.
//
// The run knows no page. It reports through its signals; the page enables and
// disables its own buttons on started and stopped, and makes the start checks
// that prompt the user before calling run().
class RushApplyRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RushApplyRun)

public:
    // keepWaiting gives the run's "开启待追加" value (1 on) when a caption
    // needs it; drivers gives the drivers to apply through, for each product.
    RushApplyRun(ProductRows *rows, RunKind kind, std::function<int()> keepWaiting, ApplyDriverSource drivers,
        QObject *parent = nullptr);
    ~RushApplyRun() override;

    // Starts the run and returns at once; settings hold for this run. A run
    // already going is left as it is.
    void run(const RunSettings &settings);
    // Stops the run before its next load: an apply under way is cut short
    // (what its click showed is still written), a wait ends. stopped()
    // follows before this returns.
    void pause();
    bool isRunning() const { return m_running; }

    // The keeper of the signed-in session (by default the process's); null:
    // an ended session stops the run as without a stored password.
    void setSessionKeeper(SessionKeeper *keeper) { m_keeper = keeper; }
    RunKind kind() const { return m_kind; }
    // Whom the run takes turns with at its drivers (by default every run of
    // the process's signed-in drivers).
    void setApplyTurns(ApplyTurns *turns) { m_turns = turns; }
    // Where each product's first apply is recorded (appliedrecord); empty: nowhere.
    void setAppliedRecordPath(const QString &path) { m_record.setPath(path); }
    // Where the run keeps what a user reads in the morning (RunHistory);
    // null: nowhere.
    void setHistory(RunHistory *history) { m_history = history; }
    // The totals of this run (or the last one) as kept in the history:
    // empty without a history.
    QString totalsText() const;
    // The wait before a pass that follows one in which no page opened.
    int siteDownWaitMs() const { return m_downWaitMs; }
    int roundNo() const { return m_roundNo; }

Q_SIGNALS:
    void started();
    void stopped();
    // A pass begins (after its pause for events), numbered from 1.
    void passStarted(int roundNo);
    // A product's apply is about to begin.
    void productStarted(const QString &link);
    // The site confirmed a product as won ("抢购成功"), the first time in
    // this run: after a click, or on a visit.
    void won(const QString &productName);
    // A pass has ended; line is summaryLine(summary).
    void passEnded(const PassSummary &summary, const QString &line);
    // The line under the table: the pass's progress after each product, the
    // summary at its end, and why and when the run stopped.
    void lineChanged(const QString &line);
    // After stopped(): the run stopped because the session ended and could
    // not be mended here, signInFailed telling whether automatic sign-ins
    // failed (rather than no password being stored).
    void sessionStopped(bool signInFailed);

private:
    // Where the run is: what it waits for.
    enum class Step {
        Idle,
        PassStart, // the pause as a pass begins (m_timer)
        Turn, // its turn at the drivers
        Applying, // a driver's apply
        SessionWait, // the keeper's verdict
        HostHold, // the site asked to slow down (m_holdTimer)
        Next, // the next product, from the event loop
        Working, // inside one of its own steps
    };
    // The product the run is on.
    struct Product
    {
        int index = 0;
        ProductEntry entry;
        QString link; // as applied
        QList<std::shared_ptr<ApplyDriver>> drivers;
        int driver = -1;
        QString buttonText;
        bool opened = false;
        bool notLoaded = false;
        bool signedOut = false; // at some visit, whether signed in again or not
        bool refused = false; // not a web address
        bool won = false; // confirmed by the site at this visit
    };
    // How a product of the pass counts in its summary: its last outcome.
    enum class Counted { Applied, ComingSoon, Ended, NotLoaded, SignedOut, Other };

    QList<ProductEntry> passEntries() const;
    bool stillWanted(const ProductEntry &entry) const;
    void schedulePass(qint64 waitMs);
    void beginPass();
    void nextProduct();
    // nextProduct from the event loop: a pass over rows that need no wait
    // (unticked, no driver) does not grow the stack, and the window breathes.
    void nextProductLater();
    void startProduct(int index, const ProductEntry &entry);
    void onTurn();
    void nextDriver();
    void applyThroughDriver();
    void onApplied(const ApplyDriver::Result &result);
    void onVerdict(SessionKeeper::Verdict verdict);
    // The site holds its loads back (429, 503): the product waits until it
    // may be loaded again, then goes on through the same driver.
    void waitForHost(qint64 holdMs);
    void onHoldOver();
    // The site answered a load with a page: the holds' doubling starts over,
    // and the span of a hold that has ended closes.
    void noteSiteAnswered();
    void readNeighboursFirst(const QString &link);
    // The product is done (or left, leftBySession): counts, watch, turn.
    void finishProduct(bool leftBySession);
    void finishPass();
    void endPass();
    PassSummary currentSummary() const;
    PassSummary progressSummary() const;
    void countProduct(const QString &link, Counted counted);
    void stop();
    // Rows a stopped run left saying it is under way say it is paused.
    void markPaused();
    void releaseTurn();
    // The site's answer to a visit: a click, a confirmation, both.
    // True when the click's line was written now.
    bool noteClick(const ProductEntry &entry, const QString &before, const QString &after);
    void noteWon(const ProductEntry &entry, const QString &before, const QString &after, bool recordedByClick);
    void recordApplied(const ProductEntry &entry, const QString &before, const QString &after);
    // Records that could not be written are tried again; the history hears
    // of a failure once until they are all written.
    void followRecord(bool allWritten);
    // The history: an event of this run, the counts kept since the last
    // flush, the spans the pass just ended opens or closes.
    qint64 note(runhistory::Kind kind, const ProductEntry *entry = nullptr, const QString &detail = QString(),
        const QDateTime &time = QDateTime());
    void noteNotLoaded(const ProductEntry &entry, const QString &reason);
    void flushCounts();
    void followSpans(const PassSummary &summary);
    void closeSpans();
    // The run's last word to the history: why it stopped.
    void noteStopped(const QString &why);
    // Watching: which rows are watched follows their state after each visit.
    void startWatching();
    void followState(const ProductEntry &entry);
    void syncWatches(const QList<ProductEntry> &entries);
    void onOpened(const QString &link);

    QPointer<ProductRows> m_rows;
    const RunKind m_kind;
    const RunKindTraits &m_traits;
    const std::function<int()> m_keepWaiting;
    const ApplyDriverSource m_drivers;
    RunSettings m_settings;
    bool m_running = false;
    bool m_pauseRequested = false;
    Step m_step = Step::Idle;
    // Counts the steps begun: a report that belongs to an earlier step (a
    // driver's late answer after a pause) is known by it and dropped.
    quint64 m_stepId = 0;
    int m_roundNo = 0;
    int m_rowsAtStart = 0;
    QList<ProductEntry> m_entries; // this pass's
    int m_nextIndex = 0; // the next entry of the pass
    Product m_product;
    std::shared_ptr<ApplyDriver> m_applying; // the driver of the apply under way
    ClockTimer m_timer;
    ClockTimer m_holdTimer; // while the site holds loads back
    QString m_holdReason; // the site's last "slow down", as the driver put it
    // Links the site confirmed as won in this run: they are clicked no more,
    // and count as applied in every later pass.
    QSet<QString> m_won;
    OpeningWatcher *m_watcher = nullptr; // while a run with watching is active
    QStringList m_opened; // links whose pages opened, in the order seen
    // Links applied to because they opened, and not visited by the pass
    // since: a page flipping between captions gets no second such apply.
    QSet<QString> m_servedByWatch;

    QPointer<SessionKeeper> m_keeper;
    quint64 m_keeperTicket = 0;
    QPointer<ApplyTurns> m_turns;
    quint64 m_turnTicket = 0;
    // Set when the keeper stopped the run: sessionStopped follows stopped.
    std::optional<SessionKeeper::Verdict> m_sessionStop;
    std::optional<RushApplyActiveScope> m_active;
    // Kept over runs: records waiting for room outlive a pause.
    appliedrecord::Writer m_record;
    bool m_recordFailureNoted = false;
    QPointer<RunHistory> m_history;
    qint64 m_runId = 0; // the history's id of this run
    // A count kept in the history, flushed once a pass: a product's clicks in
    // this run, its failures to open in a row (with their reason).
    struct Tally
    {
        qint64 id = 0;
        int count = 0;
        bool changed = false;
        QString reason;
    };
    QHash<QString, Tally> m_clicks; // by link
    QHash<QString, Tally> m_failures; // by link, while the product fails to open
    qint64 m_unreachableId = 0; // the open span of the site unreachable
    qint64 m_heldId = 0; // the open span of the site holding reads back
    QDateTime m_passStartTime;
    // Why the run stops, for its line: empty for a pause.
    QString m_stopReason;
    // This pass so far.
    bool m_passOpen = false; // begun and not ended
    QHash<QString, Counted> m_passCounts; // by link
    int m_passSkipped = 0; // entries left out (unticked, removed)
    std::optional<PassSummary> m_lastSummary;
    qint64 m_passStartMs = 0;
    int m_passVisited = 0; // products whose page was asked for
    int m_passNotLoaded = 0;
    int m_passSignedOut = 0;
    int m_downWaitMs = 0;
};
