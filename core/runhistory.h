#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What happened during the rush-apply runs, for the user who left a run going
// overnight: the events, their words and the totals of one run.
namespace runhistory {

enum class Kind {
    RunStarted, // "运行开始"
    RunStopped, // "运行停止"; detail says why: "暂停", "登录已失效", "自动登录失败", "程序关闭"
    Won, // "抢购成功" (the site confirmed an apply)
    Clicked, // "点击" (one event per product per run; count = clicks so far)
    NotLoaded, // "打开失败" (detail = the reason; count = failures in the streak)
    SessionEnded, // "登录失效"
    SignedInAgain, // "重新登录" (detail "自动" or "手动")
    SignInFailed, // "自动登录失败"
    SiteUnreachable, // "网站无法访问" (a span: time .. endTime)
    ReadsHeld, // "网站限流" (a span; detail e.g. "HTTP 429")
    RecordFailed, // "记录无法保存" (the applied.csv record could not be written)
};

// Every kind, in the order above (the window's kind filter lists them so).
QList<Kind> allKinds();
QString kindName(Kind kind); // the words above
// Whether events of the kind last from time to endTime.
bool isSpan(Kind kind);

struct Event
{
    qint64 id = 0;
    qint64 runId = 0; // id of the run's RunStarted event; 0 for events of no one run (session events)
    Kind kind = Kind::RunStarted;
    QDateTime time; // when it happened; a span's start
    QDateTime endTime; // a span's end; invalid for points and for a span still open
    QString tab; // "枚举抢购", "自定义抢购", or empty (both tabs)
    QString product; // name
    QString link;
    QString detail; // captions, a reason, why a run stopped
    int count = 1;
};

struct Filter
{
    QString tab; // empty: every tab
    std::optional<Kind> kind;
    int limit = 5000; // 0 or less: no cap
};

// Whether the filter lets event through. An event of no one tab (a session
// event) concerns both tabs, so every tab's filter lets it through.
bool passes(const Filter &filter, const Event &event);

// The totals of a run: the window's top line and the tray tooltip while a run goes.
struct Totals
{
    qint64 runMs = 0;
    int won = 0;
    int clicks = 0;
    int signedInAgain = 0;
    qint64 unreachableMs = 0;
};

// A length as the user reads it: "45秒", "2分10秒", "3小时12分" (whole seconds,
// rounded down; negative lengths read as "0秒").
QString durationText(qint64 ms);
// "本次运行 3小时12分 · 抢购成功 5 · 点击 40 · 重新登录 2 · 网站无法访问 2分10秒"
// (the 网站无法访问 part always present, "0秒" when none)
QString totalsLine(const Totals &totals);
QString failureText(); // "运行记录无法保存"

// Key of a kind as stored in the file, and back; nothing for a key this
// program does not know (a file written by a later version).
QString storedKey(Kind kind);
std::optional<Kind> kindFromStoredKey(const QString &key);

} // namespace runhistory

// The history of the runs in an SQLite file of its own, on a connection of its
// own: the link database is never touched by it.
//
// It holds product names, links, captions and reasons only. It never stores a
// password, a cookie or a notification address, and its interface takes none.
//
// A history is a help, never a reason to stop a run: when its file cannot be
// opened or written (a read-only folder, a full disk, another program's lock)
// nothing throws and nothing waits for long, record() gives 0, hasFailed()
// holds and failed() is emitted once. A damaged file is set aside under a dated
// name and a new one begun. The file is opened on first use, and rows older
// than 90 days (by Clock::now()) are dropped then. GUI thread only.
class RunHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunHistory)

public:
    explicit RunHistory(const QString &path, QObject *parent = nullptr);
    ~RunHistory() override;

    // Beside the link database, file "history.db".
    static QString defaultPath();
    // The process's, at defaultPath(), opened on first use; it lives as long
    // as the application object.
    static RunHistory &instance();

    QString path() const { return m_path; }

    // Stores event (its id is ignored) and returns the new id, 0 when it could
    // not be written. An invalid time is taken as Clock::now(); a RunStarted
    // event becomes its own run (runId = id).
    qint64 record(const runhistory::Event &event);
    // Changes an event in place: the click count of a product, the end of a span.
    bool update(qint64 id, int count, const QDateTime &endTime);
    // Several changes at once in one transaction (a run flushes its counts once a pass).
    bool updateMany(const QList<runhistory::Event> &events); // uses id, count, endTime
    // Newest first (by time, then by id); an empty list when nothing can be read.
    QList<runhistory::Event> events(const runhistory::Filter &filter) const;
    // The totals of run runId at now: run time from its start to its RunStopped or now; won = Won events of the run;
    // clicks = sum of counts of its Clicked events; signedInAgain = SignedInAgain events (any runId) between its
    // start and end; unreachableMs = total length of SiteUnreachable spans of the run (an open span counts until now),
    // each cut to the run's start and end. All zero for an unknown run.
    runhistory::Totals totals(qint64 runId, const QDateTime &now) const;
    // The id of the newest RunStarted (of tab, or of any tab when empty); 0 when none.
    qint64 latestRun(const QString &tab = QString()) const;
    bool hasFailed() const { return m_failed; }
    // Where a damaged file was set aside at open, empty when none was.
    QString damagedCopy() const { return m_damagedCopy; }

Q_SIGNALS:
    void recorded(const runhistory::Event &event); // after each record() that was written (for a live window)
    // After an update() or updateMany() that was written: the id, count and
    // endTime of each changed event.
    void updated(const QList<runhistory::Event> &changes);
    // failed() and setAside() come from the event loop, never from inside the
    // call that found the trouble, so a box shown for them cannot stop a run
    // in the middle of its step.
    void failed(const QString &message); // once per RunHistory: failureText()
    void setAside(const QString &damagedCopy); // a damaged file was renamed and a new one begun, once

private:
    enum class State { Unopened, Open, Failed };

    // Opening on first use is invisible to callers, so the reading functions,
    // which are const, may open too.
    bool ensureOpen() const;
    bool open();
    void noteFailure(const QString &why);

    QString m_path;
    QString m_connectionName;
    State m_state = State::Unopened;
    bool m_failed = false;
    QString m_damagedCopy;
};
