#include "core/productstore.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace productstore {
namespace {

// A null text would bind as NULL, which "murl = ?" never matches.
QString asBound(const QString &link)
{
    return link.isNull() ? QStringLiteral("") : link;
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// SQLite opens lazily: a file that cannot be created only shows on first use.
// Touching the schema makes a failed place fail here, where the fallback is.
bool openAt(const QString &filePath)
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
    db.setDatabaseName(filePath);
    if (!db.open())
        return false;
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("pragma user_version"))) {
        db.close();
        return false;
    }
    // A read-only file would open but lose every link the user adds.
    QSqlQuery writeProbe(db);
    if (!writeProbe.exec(QStringLiteral("begin immediate"))) {
        db.close();
        return false;
    }
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return true;
}

} // namespace

bool openDataFolderDatabase(const QString &base)
{
    const QString folder = base + QStringLiteral("/Tarnex");
    const QString filePath = folder + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
    if (!QFileInfo::exists(folder)) {
        if (QDir().mkdir(folder))
            qDebug() << QStringLiteral("%1文件夹创建成功").arg(folder);
        else
            qDebug() << QStringLiteral("%1文件夹创建失败").arg(folder);
    }
    if (!openAt(filePath)) {
        qDebug() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        return false;
    }
    return true;
}

bool openProgramFolderDatabase(const QString &folder)
{
    const QString filePath = folder + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
    if (!openAt(filePath)) {
        qDebug() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        return false;
    }
    return true;
}

bool initDatabase(const QString &dataBase, const QString &programFolder)
{
    if (!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    if (!openDataFolderDatabase(dataBase) && !openProgramFolderDatabase(programFolder))
        return false;
    // Idempotent, so the links of earlier runs stay.
    QSqlQuery create(connection());
    create.exec(QStringLiteral("create table if not exists %1(mid integer primary key autoincrement,murl vchar)")
                    .arg(QLatin1String(kTable)));
    return true;
}

QString openDatabasePath()
{
    const QSqlDatabase db = connection();
    return db.isOpen() ? db.databaseName() : QString();
}

QStringList listLinks()
{
    QStringList links;
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("select murl from %1").arg(QLatin1String(kTable))))
        return links;
    while (query.next())
        links << query.value(0).toString();
    return links;
}

bool addLink(const QString &link)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("insert into %1(murl) values(?)").arg(QLatin1String(kTable)));
    query.addBindValue(asBound(link));
    return query.exec();
}

bool removeLink(const QString &link)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("delete from %1 where murl = ?").arg(QLatin1String(kTable)));
    query.addBindValue(asBound(link));
    return query.exec();
}

bool removeAllLinks()
{
    QSqlQuery query(connection());
    return query.exec(QStringLiteral("delete from %1").arg(QLatin1String(kTable)));
}

void closeDatabase()
{
    {
        QSqlDatabase db = connection();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

} // namespace productstore
