#include "core/productstorecheck.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <limits>
#include <optional>

namespace productstore {
namespace {

constexpr qint64 kFirstId = std::numeric_limits<qint64>::min();
constexpr qint64 kLastId = std::numeric_limits<qint64>::max();

enum class Scan { Complete, Damaged, Failed };

// Appends the rows with mid >= from, in mid order, at most limit of them when
// limit is positive. A search by mid goes down the table's tree from its root,
// so it passes a damaged page that lies before it.
Scan scanFrom(const QSqlDatabase &db, qint64 from, int limit, QList<StoredLink> &links)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString statement
        = QStringLiteral("select mid,murl from %1 where mid >= ? order by mid").arg(QLatin1String(kTable));
    if (limit > 0)
        statement += QStringLiteral(" limit %1").arg(limit);
    // No open file gives no error, only a statement that does not run.
    const bool ran = query.prepare(statement) && (query.addBindValue(from), query.exec());
    while (ran && query.next())
        links.append({query.value(0).toLongLong(), query.value(1).toString()});
    if (ran && !query.lastError().isValid())
        return Scan::Complete;
    return sqliteCode(query.lastError()) == kSqliteCorrupt ? Scan::Damaged : Scan::Failed;
}

Scan probe(const QSqlDatabase &db, qint64 from)
{
    QList<StoredLink> first;
    return scanFrom(db, from, 1, first);
}

qint64 midway(qint64 low, qint64 high)
{
    return qint64(quint64(low) + (quint64(high) - quint64(low)) / 2);
}

// The smallest mid above bad from which reading works again, when reading
// from bad fails on a damaged page: wider and wider steps until one lands
// past the damage, then halving back to where it ends.
std::optional<qint64> nextReadableStart(const QSqlDatabase &db, qint64 bad)
{
    const quint64 room = quint64(kLastId) - quint64(bad);
    quint64 step = 1;
    qint64 low = bad;
    qint64 high = bad;
    for (;;) {
        if (room == 0)
            return std::nullopt;
        high = step >= room ? kLastId : qint64(quint64(bad) + step);
        const Scan found = probe(db, high);
        if (found == Scan::Complete)
            break;
        if (found == Scan::Failed || high == kLastId)
            return std::nullopt;
        low = high;
        step = step > room / 2 ? room : step * 2;
    }
    while (quint64(high) - quint64(low) > 1) {
        const qint64 middle = midway(low, high);
        const Scan found = probe(db, middle);
        if (found == Scan::Failed)
            return std::nullopt;
        (found == Scan::Complete ? high : low) = middle;
    }
    return high;
}

} // namespace

int sqliteCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

FileCheck judgeQuickCheck(const QStringList &rows, int failureCode, qint64 elapsedMs)
{
    if (failureCode == kSqliteCorrupt || failureCode == kSqliteNotADatabase)
        return FileCheck::Damaged;
    if (failureCode == kSqliteBusy || failureCode == kSqliteLocked)
        return FileCheck::Busy;
    if (failureCode != 0 || rows.isEmpty())
        return FileCheck::Unchecked;
    // Damage that was found counts, however long finding it took.
    if (rows != QStringList{QStringLiteral("ok")})
        return FileCheck::Damaged;
    return elapsedMs > kCheckLimitMs ? FileCheck::Unchecked : FileCheck::Sound;
}

FileCheck checkFile(const QSqlDatabase &db)
{
    QElapsedTimer clock;
    clock.start();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList rows;
    if (query.exec(QStringLiteral("pragma quick_check"))) {
        while (query.next())
            rows << query.value(0).toString();
    }
    int failureCode = 0;
    if (query.lastError().isValid()) {
        // An error without a code still means the check did not finish.
        failureCode = sqliteCode(query.lastError());
        if (failureCode == 0)
            failureCode = 1;
    }
    return judgeQuickCheck(rows, failureCode, clock.elapsed());
}

LinkList readableLinks(const QSqlDatabase &db)
{
    LinkList list;
    QList<StoredLink> &links = list.links;
    qint64 from = kFirstId;
    for (;;) {
        const qsizetype before = links.size();
        const Scan end = scanFrom(db, from, 0, links);
        if (end == Scan::Complete)
            return list;
        if (end == Scan::Failed) {
            // Rows past a damaged page that stay unread for another reason
            // (a lock) may still come with the next reading.
            list.read = ListRead::Interrupted;
            return list;
        }
        list.read = ListRead::Damaged;
        if (links.size() > before && links.last().id == kLastId)
            return list;
        // The row after the last one read lies on the damaged page.
        const qint64 bad = links.size() > before ? links.last().id + 1 : from;
        const std::optional<qint64> next = nextReadableStart(db, bad);
        if (!next)
            return list;
        from = *next;
    }
}

} // namespace productstore
