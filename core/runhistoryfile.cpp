#include "core/runhistoryfile.h"

#include "core/productstorecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace runhistory {
namespace {

// record() runs on the GUI thread: a lock held by another program is waited
// for only briefly, and the event is then given up.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=250");

bool markedReadOnly(const QString &path)
{
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return !(permissions & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

bool isDamage(const QSqlError &error)
{
    const int code = productstore::sqliteCode(error);
    return code == productstore::kSqliteCorrupt || code == productstore::kSqliteNotADatabase;
}

// Whether the file that is open on db is not a database or fails the check.
// A check that cannot run (another program holds the file) says nothing:
// the writes that follow decide.
bool looksDamaged(const QSqlDatabase &db)
{
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
            return isDamage(probe.lastError());
    }
    return productstore::checkFile(db) == productstore::FileCheck::Damaged;
}

QStringList setUpStatements()
{
    const QString table = QLatin1String(kTable);
    // Times are milliseconds since the epoch, so that the order of the rows
    // does not depend on the time zone they were written in. A kind is kept as
    // a word, not as the enum's number, so that adding a kind changes no row.
    return {
        QStringLiteral("create table if not exists %1(id integer primary key autoincrement,"
                       "run_id integer not null default 0,kind text not null,time integer not null,"
                       "end_time integer,tab text not null default '',product text not null default '',"
                       "link text not null default '',detail text not null default '',"
                       "count integer not null default 1)")
            .arg(table),
        // The window reads newest first, the kind filter one kind newest
        // first, and the totals one run's events.
        QStringLiteral("create index if not exists %1_time on %1(time)").arg(table),
        QStringLiteral("create index if not exists %1_kind on %1(kind,time)").arg(table),
        QStringLiteral("create index if not exists %1_run on %1(run_id,kind)").arg(table),
    };
}

// Sets the journal up, makes the table and drops the old rows in one write
// transaction, which also proves that the file can be written.
bool setUp(const QSqlDatabase &db, const QDateTime &now, QSqlError &error)
{
    QSqlQuery query(db);
    // Fails harmlessly where the file system cannot share memory: the file
    // then keeps its rollback journal.
    query.exec(QStringLiteral("pragma journal_mode=wal"));
    query.exec(QStringLiteral("pragma synchronous=normal"));
    bool ok = query.exec(QStringLiteral("begin immediate"));
    const QStringList statements = setUpStatements();
    for (const QString &statement : statements)
        ok = ok && query.exec(statement);
    ok = ok && query.prepare(QStringLiteral("delete from %1 where time < ?").arg(QLatin1String(kTable)));
    if (ok) {
        query.addBindValue(now.addDays(-kKeptDays).toMSecsSinceEpoch());
        ok = query.exec();
    }
    ok = ok && query.exec(QStringLiteral("commit"));
    if (!ok) {
        error = query.lastError();
        QSqlQuery(db).exec(QStringLiteral("rollback"));
    }
    return ok;
}

// Moves the file and whatever journal SQLite left beside it: a journal left
// behind would be played into the new file.
bool moveAside(const QString &path, const QString &copy)
{
    if (!QFile::rename(path, copy))
        return false;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString journal = path + QLatin1String(suffix);
        if (QFile::exists(journal) && !QFile::rename(journal, copy + QLatin1String(suffix)))
            QFile::remove(journal);
    }
    return true;
}

} // namespace

QString damagedCopyPath(const QString &path, const QDateTime &when)
{
    const QString base = path + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QStringLiteral("-%1").arg(n);
    return copy;
}

FileOpening openHistoryFile(const QString &connectionName, const QString &path, const QDateTime &now)
{
    FileOpening result;
    const QFileInfo file(path);
    if (file.exists() && !file.isFile()) {
        result.problem = QStringLiteral("%1不是文件").arg(path);
        return result;
    }
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder)) {
        result.problem = QStringLiteral("%1文件夹创建失败").arg(folder);
        return result;
    }
    // SQLite writes its journal beside the file, so the folder must take writes too.
    if (markedReadOnly(folder) || (file.exists() && markedReadOnly(path))) {
        result.problem = QStringLiteral("%1是只读的").arg(file.exists() ? path : folder);
        return result;
    }

    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    db.setDatabaseName(path);
    db.setConnectOptions(kConnectOptions);
    // The second round, if any, is on the new file begun after setting a damaged one aside.
    for (int round = 0; round < 2; ++round) {
        const bool existed = QFileInfo::exists(path);
        QSqlError error;
        bool damaged = false;
        if (!db.open()) {
            error = db.lastError();
        } else if (existed && looksDamaged(db)) {
            damaged = true;
        } else if (setUp(db, now, error)) {
            result.opened = true;
            return result;
        } else {
            // Damage the quick check passed over can still show in a write.
            damaged = existed && isDamage(error);
        }
        db.close();
        if (!damaged || round > 0) {
            result.problem = error.isValid() ? error.text() : QStringLiteral("%1已损坏").arg(path);
            return result;
        }
        const QString copy = damagedCopyPath(path, now);
        if (!moveAside(path, copy)) {
            result.problem = QStringLiteral("%1已损坏，无法改名").arg(path);
            return result;
        }
        result.damagedCopy = copy;
    }
    return result;
}

} // namespace runhistory
