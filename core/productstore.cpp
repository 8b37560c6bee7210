#include "core/productstore.h"

#include "core/productstorecheck.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <utility>

namespace productstore {
namespace {

// The statements run on the GUI thread: another program's lock is waited for
// only briefly before a statement fails and the user is told.
const QString kWriteOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000");
const QString kReadOnlyOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000");

constexpr int kSqliteReadOnly = 8; // SQLite's primary code, see sqliteCode

struct StoreState
{
    QString path; // the file in use, empty when none
    bool writable = false; // the last open or write could save
    bool refusesWrites = true; // the file is kept read-only: no write is tried
    QString problem;
    bool checkPending = false; // locked at open: checked before the first write
};

StoreState &state()
{
    static StoreState s;
    return s;
}

// A null text would be stored as NULL rather than as the empty link.
QString asBound(const QString &link)
{
    return link.isNull() ? QStringLiteral("") : link;
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

QString createStatement()
{
    return QStringLiteral("create table if not exists %1(mid integer primary key autoincrement,murl vchar)")
        .arg(QLatin1String(kTable));
}

bool isDamage(const QSqlError &error)
{
    const int code = sqliteCode(error);
    return code == kSqliteNotADatabase || code == kSqliteCorrupt;
}

QString readOnlyProblem(const QString &path)
{
    return QStringLiteral("链接数据库文件%1是只读的，链接无法保存。").arg(path);
}

QString damagedProblem(const QString &path)
{
    return QStringLiteral("数据库文件已损坏,链接只读:%1").arg(path);
}

QString checkProblem(FileCheck check, const QString &path)
{
    if (check == FileCheck::Damaged)
        return damagedProblem(path);
    return QStringLiteral("链接数据库文件%1未能检查完（限时%2秒），链接只读，无法保存。")
        .arg(path)
        .arg(kCheckLimitMs / 1000);
}

QString problemFor(const QSqlError &error, const QString &path)
{
    switch (sqliteCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return QStringLiteral("链接数据库文件%1正被其他程序占用，链接暂时无法保存。").arg(path);
    case kSqliteReadOnly:
        return readOnlyProblem(path);
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return damagedProblem(path);
    default:
        return QStringLiteral("链接无法保存到%1：%2").arg(path, error.text());
    }
}

// A file that nobody may write to is left alone even when the program runs as
// root, which the file system would not stop.
bool markedReadOnly(const QString &filePath)
{
    const QFileDevice::Permissions permissions = QFileInfo(filePath).permissions();
    return !(permissions & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Rewrites the schema version inside a transaction that is rolled back, so
// that SQLite needs the write lock and its journal beside the file, as every
// real save does.
bool probeWrite(const QSqlDatabase &db, QSqlError &error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("begin immediate"))) {
        error = query.lastError();
        return false;
    }
    bool ok = query.exec(QStringLiteral("pragma user_version")) && query.next();
    const int version = ok ? query.value(0).toInt() : 0;
    ok = ok && query.exec(QStringLiteral("pragma user_version = %1").arg(version));
    if (!ok)
        error = query.lastError();
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return ok;
}

void keepReadOnly(const QString &problem)
{
    state().writable = false;
    state().refusesWrites = true;
    state().problem = problem;
}

// No file there yet: it is made now, or this place cannot be used at all.
bool createAt(QSqlDatabase &db, const QString &filePath)
{
    db.setConnectOptions(kWriteOptions);
    bool ok = db.open();
    if (ok) {
        QSqlQuery create(db);
        ok = create.exec(createStatement());
    }
    if (!ok) {
        db.close();
        // Only what this attempt itself left behind goes.
        if (QFileInfo(filePath).size() == 0)
            QFile::remove(filePath);
        return false;
    }
    state() = {filePath, true, false, QString()};
    return true;
}

// A file that exists stays the store whatever its state: switching to another
// file would hide the user's links, and writing into a damaged one would lose
// them for good. It is looked at read-only first, so a file that is not a
// database is never opened for writing.
bool openExisting(QSqlDatabase &db, const QString &filePath)
{
    state() = {filePath, false, true, QString()};
    db.setConnectOptions(kReadOnlyOptions);
    if (!db.open()) {
        keepReadOnly(problemFor(db.lastError(), filePath));
        return true;
    }
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")) && isDamage(probe.lastError())) {
            keepReadOnly(problemFor(probe.lastError(), filePath));
            return true;
        }
    }
    // A sound schema says nothing about the pages of the links: a write into
    // a damaged table can lose the rows that are still readable.
    const FileCheck check = checkFile(db);
    if (check == FileCheck::Damaged || check == FileCheck::Unchecked) {
        keepReadOnly(checkProblem(check, filePath));
        return true;
    }
    state().checkPending = check == FileCheck::Busy;
    if (markedReadOnly(filePath)) {
        keepReadOnly(readOnlyProblem(filePath));
        return true;
    }

    db.close();
    db.setConnectOptions(kWriteOptions);
    if (!db.open()) {
        keepReadOnly(problemFor(db.lastError(), filePath));
        // What could be read a moment ago is still listed.
        db.setConnectOptions(kReadOnlyOptions);
        db.open();
        return true;
    }
    state().refusesWrites = false;
    // Idempotent, so the links of earlier runs stay.
    QSqlError error;
    QSqlQuery create(db);
    if (!create.exec(createStatement())) {
        error = create.lastError();
    } else if (probeWrite(db, error)) {
        state().writable = true;
        return true;
    }
    state().problem = problemFor(error, filePath);
    return true;
}

// Opens filePath on the default connection. False only when there was no file
// and none could be made.
bool openAt(const QString &filePath)
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
    state() = {};
    db.setDatabaseName(filePath);
    const QFileInfo file(filePath);
    // A folder (or any other non-file) by that name holds no links: the place
    // cannot be used, as when nothing can be made there.
    if (file.exists() && !file.isFile())
        return false;
    return file.exists() ? openExisting(db, filePath) : createAt(db, filePath);
}

bool openInFolder(const QString &folder)
{
    const QString filePath = folder + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
    if (!openAt(filePath)) {
        qDebug() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        return false;
    }
    if (!state().problem.isEmpty())
        qDebug() << "storeProblem" << state().problem;
    return true;
}

// Whether a write may be tried now; says why not in storeProblem().
bool mayWrite()
{
    if (state().refusesWrites) {
        state().writable = false;
        if (state().problem.isEmpty())
            state().problem = readOnlyProblem(state().path);
        qDebug() << "storeProblem" << state().problem;
        return false;
    }
    if (state().checkPending) {
        const FileCheck check = checkFile(connection());
        if (check == FileCheck::Damaged || check == FileCheck::Unchecked) {
            keepReadOnly(checkProblem(check, state().path));
            qDebug() << "storeProblem" << state().problem;
            return false;
        }
        state().checkPending = check == FileCheck::Busy;
    }
    return true;
}

// Keeps the store's report in step with a write that was tried.
bool noteWrite(bool ran, const QSqlError &error)
{
    if (ran) {
        state().writable = true;
        state().problem.clear();
        return true;
    }
    state().writable = false;
    state().problem = problemFor(error, state().path);
    // Damage that shows only now is kept as found at open: no further write.
    if (isDamage(error))
        state().refusesWrites = true;
    qDebug() << "storeProblem" << state().problem;
    return false;
}

// Runs one prepared write.
bool runWrite(QSqlQuery &query)
{
    if (!mayWrite())
        return false;
    const bool ran = query.exec();
    return noteWrite(ran, query.lastError());
}

// Bound values per statement, well below SQLite's limit on them.
constexpr qsizetype kIdsPerStatement = 500;

} // namespace

bool openDataFolderDatabase(const QString &base)
{
    const QString folder = base + QStringLiteral("/Tarnex");
    if (!QFileInfo::exists(folder)) {
        // The whole path: on a fresh account even the data home may not exist
        // yet, and the links must not land beside the program unseen.
        if (QDir().mkpath(folder))
            qDebug() << QStringLiteral("%1文件夹创建成功").arg(folder);
        else
            qDebug() << QStringLiteral("%1文件夹创建失败").arg(folder);
    }
    return openInFolder(folder);
}

bool openProgramFolderDatabase(const QString &folder)
{
    return openInFolder(folder);
}

bool initDatabase(const QString &dataBase, const QString &programFolder)
{
    if (!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    return openDataFolderDatabase(dataBase) || openProgramFolderDatabase(programFolder);
}

QString openDatabasePath()
{
    return state().path;
}

bool linksWritable()
{
    return state().writable;
}

QString storeProblem()
{
    return state().problem;
}

LinkList readLinkList()
{
    return readableLinks(connection());
}

QList<StoredLink> storedLinks(bool *ok)
{
    LinkList list = readLinkList();
    if (ok)
        *ok = list.read == ListRead::Complete;
    return std::move(list.links);
}

std::optional<qint64> insertLink(const QString &link)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("insert into %1(murl) values(?)").arg(QLatin1String(kTable)));
    query.addBindValue(asBound(link));
    if (!runWrite(query))
        return std::nullopt;
    const QVariant id = query.lastInsertId();
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

bool removeLinkById(qint64 id)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("delete from %1 where mid = ?").arg(QLatin1String(kTable)));
    query.addBindValue(id);
    return runWrite(query);
}

bool updateLinkById(qint64 id, const QString &link)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("update %1 set murl = ? where mid = ?").arg(QLatin1String(kTable)));
    query.addBindValue(asBound(link));
    query.addBindValue(id);
    return runWrite(query) && query.numRowsAffected() == 1;
}

bool removeLinksByIds(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return true;
    if (!mayWrite())
        return false;
    QSqlDatabase db = connection();
    if (!db.transaction())
        return noteWrite(false, db.lastError());
    QSqlError error;
    for (qsizetype from = 0; from < ids.size() && !error.isValid(); from += kIdsPerStatement) {
        const QList<qint64> part = ids.mid(from, kIdsPerStatement);
        const QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("delete from %1 where mid in (%2)")
                          .arg(QLatin1String(kTable), marks.join(QLatin1Char(','))));
        for (const qint64 id : part)
            query.addBindValue(id);
        if (!query.exec())
            error = query.lastError();
    }
    if (!error.isValid() && !db.commit())
        error = db.lastError();
    if (error.isValid())
        db.rollback();
    return noteWrite(!error.isValid(), error);
}

void closeDatabase()
{
    {
        QSqlDatabase db = connection();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    state() = {};
}

} // namespace productstore
