/*
 * Keeps the events of runs as rows of one SQLite table and answers lists, totals and the latest
 * run from it. The file is opened by the first call that needs it, and tried once: after a
 * failure, writes report nothing saved and reads come back empty. record and updateMany each work
 * in one transaction and send their signal only after the commit. Their failures roll back and go
 * through noteFailure, which logs each one but emits failed once per object.
 */
#include "core/runhistory.h"

#include "core/appfolders.h"
#include "core/clock.h"
#include "core/productstore.h"
#include "core/runhistoryfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>

using runhistory::Event;
using runhistory::Kind;

namespace {

// eventFrom reads these by position, so a change of order here must be made there too. The insert
// in record has its own list, without id.
const QString kColumns = QStringLiteral("id,run_id,kind,time,end_time,tab,product,link,detail,count");

// Names, captions and reasons come from web pages: a hostile page could hand
// over megabytes, and the window holds thousands of rows.
constexpr qsizetype kMaxTextLength = 4000;

QString table()
{
    return QLatin1String(runhistory::kTable);
}

// Never a null text (it would be stored as NULL), never an overlong one.
QString asStored(const QString &text)
{
    if (text.size() <= kMaxTextLength)
        return text.isNull() ? QStringLiteral("") : text;
    qsizetype length = kMaxTextLength;
    // A character outside the basic plane takes two units. If the 4000th unit is the first half of
    // one, the cut moves back to 3999 rather than leave half a character.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// An invalid time is stored as NULL, which totals reads as "not over yet"; timeFrom turns it back
// into an invalid time, not into 1970.
QVariant timeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant();
}

QDateTime timeFrom(const QVariant &value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// The row query is at, in the order of kColumns; nothing for a kind this
// program does not know.
std::optional<Event> eventFrom(const QSqlQuery &query)
{
    const std::optional<Kind> kind = runhistory::kindFromStoredKey(query.value(2).toString());
    if (!kind)
        return std::nullopt;
    Event event;
    event.id = query.value(0).toLongLong();
    event.runId = query.value(1).toLongLong();
    event.kind = *kind;
    event.time = timeFrom(query.value(3));
    event.endTime = timeFrom(query.value(4));
    event.tab = query.value(5).toString();
    event.product = query.value(6).toString();
    event.link = query.value(7).toString();
    event.detail = query.value(8).toString();
    event.count = query.value(9).toInt();
    return event;
}

// Qt registers connections by name for the whole process, and adding a name again replaces the
// older connection, so each object needs its own.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("runhistory-%1").arg(++counter);
}

} // namespace

RunHistory::RunHistory(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_connectionName(nextConnectionName())
{
}

RunHistory::~RunHistory()
{
    // The connection is registered in open, so an object that was never used has nothing to
    // remove.
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The handle must be gone before removeDatabase, or Qt warns that the connection is still
        // in use; the inner block ends it in time. The false keeps a closed file from being opened
        // here.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString RunHistory::defaultPath()
{
    // Where the links went, when they could be stored anywhere at all.
    const QString links = productstore::openDatabasePath();
    // With the links in /a/b/links.db the history is /a/b/history.db. instance asks for this when
    // it makes its object, so links that move later do not take the history along.
    const QString folder
        = links.isEmpty() ? appfolders::dataFolderBase() + QStringLiteral("/Tarnex") : QFileInfo(links).absolutePath();
    return folder + QStringLiteral("/history.db");
}

RunHistory &RunHistory::instance()
{
    // The application owns the object and deletes it; the QPointer then turns null instead of
    // dangling.
    static QPointer<RunHistory> history;
    if (!history)
        history = new RunHistory(defaultPath(), QCoreApplication::instance());
    return *history;
}

// Const because the reading methods call it too, and any of them may be the first to need the
// file.
bool RunHistory::ensureOpen() const
{
    if (m_state == State::Unopened)
        return const_cast<RunHistory *>(this)->open();
    return m_state == State::Open;
}

bool RunHistory::open()
{
    // Set first, so that each early return below leaves it standing and later calls do not try the
    // file again.
    m_state = State::Failed;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        noteFailure(QStringLiteral("QSQLITE"));
        return false;
    }
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    const runhistory::FileOpening opening = runhistory::openHistoryFile(m_connectionName, m_path, Clock::now());
    // Separate from opened: a damaged file may have been set aside and the history opened all the
    // same, so this does not return.
    if (!opening.damagedCopy.isEmpty()) {
        m_damagedCopy = opening.damagedCopy;
        qDebug() << "runHistorySetAside" << m_damagedCopy;
        // Queued, so that the signal goes out from the event loop after the call that opened the
        // file has returned. It is dropped if this object is deleted first.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT setAside(m_damagedCopy); }, Qt::QueuedConnection);
    }
    if (!opening.opened) {
        noteFailure(opening.problem);
        return false;
    }
    m_state = State::Open;
    return true;
}

void RunHistory::noteFailure(const QString &why)
{
    qDebug() << "runHistoryFailed" << m_path << why;
    if (m_failed)
        return;
    m_failed = true;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT failed(runhistory::failureText()); }, Qt::QueuedConnection);
}

qint64 RunHistory::record(const Event &event)
{
    // A file that could not be opened was reported then.
    if (!ensureOpen())
        return 0;
    // The copy collects the time, id and run id given here, so that listeners of recorded get the
    // event as the table holds it.
    Event stored = event;
    if (!stored.time.isValid())
        stored.time = Clock::now();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // A run's start names its run by its own id, which only the insert gives.
    bool ok = db.transaction();
    QSqlQuery query(db);
    ok = ok
        && query.prepare(QStringLiteral("insert into %1(run_id,kind,time,end_time,tab,product,link,detail,count) "
                                        "values(?,?,?,?,?,?,?,?,?)")
                             .arg(table()));
    if (ok) {
        query.addBindValue(stored.runId);
        query.addBindValue(runhistory::storedKey(stored.kind));
        query.addBindValue(stored.time.toMSecsSinceEpoch());
        query.addBindValue(timeValue(stored.endTime));
        query.addBindValue(asStored(stored.tab));
        query.addBindValue(asStored(stored.product));
        query.addBindValue(asStored(stored.link));
        query.addBindValue(asStored(stored.detail));
        query.addBindValue(stored.count);
        ok = query.exec();
    }
    // Read before the query is prepared again for the update, which would lose the insert's
    // result.
    stored.id = ok ? query.lastInsertId().toLongLong() : 0;
    ok = ok && stored.id > 0;
    // A start inserted as id 42 gets run_id 42, in the row and in the event sent out. Both
    // statements share the transaction, so no start is left with another run id.
    if (ok && stored.kind == Kind::RunStarted) {
        stored.runId = stored.id;
        ok = query.prepare(QStringLiteral("update %1 set run_id = id where id = ?").arg(table()));
        query.addBindValue(stored.id);
        ok = ok && query.exec();
    }
    // Taken before the rollback, which may replace the error. When the transaction could not even
    // begin, the query has no error and the database's is used.
    QString why = ok ? QString() : query.lastError().text();
    if (why.isEmpty())
        why = db.lastError().text();
    query.finish();
    if (ok && !db.commit()) {
        ok = false;
        why = db.lastError().text();
    }
    if (!ok) {
        db.rollback();
        noteFailure(why);
        return 0;
    }
    Q_EMIT recorded(stored);
    return stored.id;
}

// Both values are overwritten: an invalid endTime clears an end already stored. The event that
// updated sends on has only id, count and endTime filled in.
bool RunHistory::update(qint64 id, int count, const QDateTime &endTime)
{
    Event change;
    change.id = id;
    change.count = count;
    change.endTime = endTime;
    return updateMany({change});
}

bool RunHistory::updateMany(const QList<Event> &events)
{
    // A file that could not be opened was reported then.
    if (!ensureOpen())
        return false;
    if (events.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    bool ok = db.transaction();
    int changed = 0;
    QString why;
    {
        // The block ends the query before the commit, so that no statement is still open on the
        // connection. One prepared statement serves the whole list, as exec starts the binding at
        // the first placeholder again.
        QSqlQuery query(db);
        ok = ok && query.prepare(QStringLiteral("update %1 set count = ?, end_time = ? where id = ?").arg(table()));
        for (qsizetype i = 0; ok && i < events.size(); ++i) {
            query.addBindValue(events[i].count);
            query.addBindValue(timeValue(events[i].endTime));
            query.addBindValue(events[i].id);
            ok = query.exec();
            // Counts rows matched, even when the values were the same already. Of three events
            // with one unknown id, two are saved and committed, and the result is still false.
            changed += ok ? query.numRowsAffected() : 0;
        }
        why = query.lastError().text();
    }
    if (ok && !db.commit()) {
        ok = false;
        why = db.lastError().text();
    }
    if (!ok) {
        db.rollback();
        noteFailure(why);
        return false;
    }
    Q_EMIT updated(events);
    // Each id names one row: a change of an id that has none saved nothing.
    return changed == events.size();
}

QList<Event> RunHistory::events(const runhistory::Filter &filter) const
{
    QList<Event> found;
    if (!ensureOpen())
        return found;
    QStringList conditions;
    QVariantList values;
    if (!filter.tab.isEmpty()) {
        // Events without a tab concern all tabs and are listed with each. This relies on asStored,
        // as a NULL tab would match neither value.
        conditions << QStringLiteral("tab in (?, '')");
        values << filter.tab;
    }
    if (filter.kind) {
        conditions << QStringLiteral("kind = ?");
        values << runhistory::storedKey(*filter.kind);
    }
    QString statement = QStringLiteral("select %1 from %2").arg(kColumns, table());
    if (!conditions.isEmpty())
        statement += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    // The id settles equal times: the event recorded later comes first.
    statement += QStringLiteral(" order by time desc, id desc");
    // Zero or less means no limit. Rows of an unknown kind are dropped after the limit was
    // applied, so fewer than that may come back.
    if (filter.limit > 0) {
        statement += QStringLiteral(" limit ?");
        values << filter.limit;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return found;
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return found;
    while (query.next()) {
        if (std::optional<Event> event = eventFrom(query))
            found << std::move(*event);
    }
    return found;
}

runhistory::Totals RunHistory::totals(qint64 runId, const QDateTime &now) const
{
    runhistory::Totals totals;
    if (runId <= 0 || !ensureOpen())
        return totals;
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QString started = runhistory::storedKey(Kind::RunStarted);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The start, and the end of the run when it has stopped.
    query.prepare(QStringLiteral("select time,(select min(time) from %1 where run_id = ? and kind = ?) "
                                 "from %1 where id = ? and kind = ?")
                      .arg(table()));
    // Bound in the order of the text, where the inner select for the stop comes before the outer
    // id and kind. An id that is not a run's start finds no row and leaves the totals at zero.
    query.addBindValue(runId);
    query.addBindValue(runhistory::storedKey(Kind::RunStopped));
    query.addBindValue(runId);
    query.addBindValue(started);
    if (!query.exec() || !query.next())
        return totals;
    const qint64 start = query.value(0).toLongLong();
    // min over no rows is NULL, so a run still going is measured up to now.
    const qint64 end = query.value(1).isNull() ? now.toMSecsSinceEpoch() : query.value(1).toLongLong();
    totals.runMs = qMax<qint64>(0, end - start);

    query.prepare(
        QStringLiteral("select kind,count,time,end_time from %1 where run_id = ? and kind in (?,?,?)").arg(table()));
    query.addBindValue(runId);
    query.addBindValue(runhistory::storedKey(Kind::Won));
    query.addBindValue(runhistory::storedKey(Kind::Clicked));
    query.addBindValue(runhistory::storedKey(Kind::SiteUnreachable));
    if (query.exec()) {
        while (query.next()) {
            // An unknown kind becomes RunStarted, which falls to the default and counts nothing.
            switch (runhistory::kindFromStoredKey(query.value(0).toString()).value_or(Kind::RunStarted)) {
            case Kind::Won:
                ++totals.won;
                break;
            case Kind::Clicked:
                // Clicks are summed from the count column, as one row can stand for many; wins are
                // counted by row.
                totals.clicks += query.value(1).toInt();
                break;
            case Kind::SiteUnreachable: {
                // Only the part inside the run counts. For a run from 1000 to 9000 ms, an outage
                // from 500 to 4000 adds 3000, and one from 7000 with no end adds 2000.
                const qint64 from = qMax(start, query.value(2).toLongLong());
                const qint64 to = query.value(3).isNull() ? end : qMin(end, query.value(3).toLongLong());
                totals.unreachableMs += qMax<qint64>(0, to - from);
                break;
            }
            default:
                break;
            }
        }
    }

    // A sign-in serves every run that goes at the time, so it is counted by time, not by run.
    query.prepare(QStringLiteral("select count(*) from %1 where kind = ? and time >= ? and time <= ?").arg(table()));
    query.addBindValue(runhistory::storedKey(Kind::SignedInAgain));
    query.addBindValue(start);
    query.addBindValue(end);
    if (query.exec() && query.next())
        totals.signedInAgain = query.value(0).toInt();
    return totals;
}

// The start's own id is the run's id, as record sets it, so the result can go straight to totals;
// 0 means no run, and totals takes that too. Unlike in events, a start without a tab does not
// match a named one.
qint64 RunHistory::latestRun(const QString &tab) const
{
    if (!ensureOpen())
        return 0;
    QString statement = QStringLiteral("select id from %1 where kind = ?").arg(table());
    if (!tab.isEmpty())
        statement += QStringLiteral(" and tab = ?");
    statement += QStringLiteral(" order by time desc, id desc limit 1");
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return 0;
    query.addBindValue(runhistory::storedKey(Kind::RunStarted));
    // The same test as when the text was built: the number of values must match the number of
    // placeholders.
    if (!tab.isEmpty())
        query.addBindValue(tab);
    if (query.exec() && query.next())
        return query.value(0).toLongLong();
    return 0;
}
