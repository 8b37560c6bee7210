#pragma once

#include "rush/applydriver.h"
#include "rush/applystatus.h"
#include "rush/runsettings.h"
#include "rush/runsummary.h"
#include "rush/sessionkeeper.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class OpeningWatcher;
class ProductTable;
struct ProductEntry;
struct RunKindTraits;

// A rush-apply run over a tab's product table: pass after pass, one apply per
// product through every driver the source gives at that moment, until the
// tab's pause flag is set.
// The enumerated run visits the rows checked at the start of each pass; the
// custom run visits every row there was when it started. Everything waits on
// the GUI thread, so the table can change under the run at every step: rows
// are looked up again after each wait and a row that no longer holds the
// product's link is never written.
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
    RushApplyRun(ProductTable *table, RunKind kind, bool *pauseRequested, std::function<int()> keepWaiting,
        ApplyDriverSource drivers, QObject *parent = nullptr);

    // Returns when the run stops: on the pause request, or when the table or
    // the application goes away. settings hold for this run.
    void run(const RunSettings &settings);
    bool isRunning() const { return m_running; }

    // The keeper of the signed-in session (by default the process's); null:
    // an ended session stops the run as without a stored password.
    void setSessionKeeper(SessionKeeper *keeper) { m_keeper = keeper; }
    // Where each product's first apply is recorded (appliedrecord); empty: nowhere.
    void setAppliedRecordPath(const QString &path) { m_recordPath = path; }
    // The wait before a pass that follows one in which no page opened.
    int siteDownWaitMs() const { return m_downWaitMs; }

Q_SIGNALS:
    void started();
    void stopped();
    // A pass begins (after its pause for events), numbered from 1.
    void passStarted(int roundNo);
    // A product's apply is about to begin.
    void productStarted(const QString &link);
    // A product's state turned "已抢购" for the first time in this run.
    void firstApplied(const QString &productName);
    // A pass has ended; line is summaryLine(summary).
    void passEnded(const PassSummary &summary, const QString &line);
    // After stopped(): the run stopped because the session ended and could
    // not be mended here, signInFailed telling whether automatic sign-ins
    // failed (rather than no password being stored, or a sign-in being
    // under way beneath this run).
    void sessionStopped(bool signInFailed);

private:
    QList<ProductEntry> passEntries() const;
    bool stillWanted(const ProductEntry &entry) const;
    void applyTo(int index, const ProductEntry &entry);
    void stop();
    void beginPass();
    void endPass(const QList<ProductEntry> &entries);
    // The apply through one driver, signing in again when the session ended
    // and the keeper allows it. False when the run is to leave the product.
    // signedOut is set when the session was found ended on the way.
    bool applyThrough(ApplyDriver &driver, const QString &link, const ProductEntry &entry, ApplyDriver::Result &result,
        bool &signedOut);
    void recordApplied(const ProductEntry &entry, const QString &caption);
    // Watching: which rows are watched follows their state after each visit.
    void startWatching();
    void followState(const ProductEntry &entry);
    void syncWatches(const QList<ProductEntry> &entries);
    void onOpened(const QString &link);
    // Applies to the rows whose pages opened since the last product.
    void serveOpened(const QList<ProductEntry> &entries);

    QPointer<ProductTable> m_table;
    const RunKind m_kind;
    const RunKindTraits &m_traits;
    bool *const m_pauseRequested;
    const std::function<int()> m_keepWaiting;
    const ApplyDriverSource m_drivers;
    RunSettings m_settings;
    bool m_running = false;
    int m_roundNo = 0;
    int m_rowsAtStart = 0;
    QSet<QString> m_announced; // links already reported as applied in this run
    OpeningWatcher *m_watcher = nullptr; // while a run with watching is active
    QStringList m_opened; // links whose pages opened, in the order seen
    // Links applied to because they opened, and not visited by the pass
    // since: a page flipping between captions gets no second such apply.
    QSet<QString> m_servedByWatch;

    SessionKeeper *m_keeper = &SessionKeeper::instance();
    // Set when the keeper stopped the run: sessionStopped follows stopped.
    std::optional<SessionKeeper::Verdict> m_sessionStop;
    QString m_recordPath;
    bool m_recordFailed = false;
    // This pass so far.
    qint64 m_passStartMs = 0;
    int m_passVisited = 0; // products whose page was asked for
    int m_passNotLoaded = 0;
    int m_passSignedOut = 0;
    int m_downWaitMs = 0;
};
