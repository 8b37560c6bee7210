// A link database with one damaged page of its table: it is listed as far as
// rows can be read, kept read-only and never written.

#include "core/productstore.h"
#include "core/productstorecheck.h"

#include "support/testmain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using productstore::FileCheck;
using productstore::StoredLink;

namespace {

// The links alone take about 47,000 bytes, more than eleven pages, so losing one page leaves many
// rows to find. The damage test also needs the loss to stay under a quarter, 500 rows.
constexpr int kRowCount = 2000;
// writeLinks() gives the database this size and damagePageOf() cuts the file by it. If the two
// differed, the damage could spread over parts of neighbouring pages.
constexpr qsizetype kPageSize = 4096;

QString linkOf(qint64 id)
{
    return QStringLiteral("http://x/goods/%1.html").arg(id);
}

// The end of a link in the file's bytes, which no other link ends with.
QByteArray linkTail(qint64 id)
{
    // The leading slash keeps short ids apart from longer ones: "/1.html" does not occur in
    // "/11.html".
    return "/" + QByteArray::number(id) + ".html";
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows 1..kRowCount in one transaction, on a connection of the test's own.
bool writeLinks(const QString &path)
{
    const QString name = QStringLiteral("fixture");
    bool ok = false;
    {
        // The handles live in this inner block because Qt warns that a connection is still in use
        // if removeDatabase() runs while a QSqlDatabase or QSqlQuery on it exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // The order matters: the page size takes effect only before the first table is made, and
        // the insert can be prepared only once the table exists. The first failure skips the rest.
        ok = db.open() && query.exec(QStringLiteral("pragma page_size = %1").arg(kPageSize))
            && query.exec(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"))
            && db.transaction() && query.prepare(QStringLiteral("insert into tbProduct(murl) values(?)"));
        for (int id = 1; ok && id <= kRowCount; ++id) {
            // No mid is bound: autoincrement in a new table counts 1, 2, 3, so the mid equals the
            // loop's id and linkOf(mid) tells what the row must hold.
            query.addBindValue(linkOf(id));
            ok = query.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What a plain select gets from the file: the rows before the damage.
int plainSelectCount(const QString &path)
{
    const QString name = QStringLiteral("plain");
    int count = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select mid,murl from tbProduct"))) {
            // next() returns false at a read error just as at the end, so the count stops there
            // quietly. With the first page damaged it must be 0, as lost.first() is then 1.
            while (query.next())
                ++count;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

} // namespace

class TestProductStoreDamage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void judgeQuickCheck_data();
    void judgeQuickCheck();
    void soundFileOfManyRowsStaysWritable();
    void damagedPageHidesOnlyItsRows_data();
    void damagedPageHidesOnlyItsRows();
    void writesLeaveDamagedFileAlone_data();
    void writesLeaveDamagedFileAlone();

private:
    QString dataBase() const { return m_dir->filePath(QStringLiteral("appdata")); }
    QString dataFile() const { return dataBase() + QStringLiteral("/Tarnex/mlautarnex.dll"); }
    // Overwrites the table page that holds the link of that mid; returns the
    // mids whose rows were on it.
    QList<qint64> damagePageOf(qint64 id);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProductStoreDamage::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(dataBase() + QStringLiteral("/Tarnex")));
    QVERIFY(writeLinks(dataFile()));
}

void TestProductStoreDamage::cleanup()
{
    // Runs after a failed test too, so the next init() does not delete a directory whose database
    // the store still has open.
    productstore::closeDatabase();
}

// Searches the raw bytes for the link, which SQLite keeps as plain text, and rounds the find down
// to the start of its page. An empty result means that the file did not open or the link was not
// found, and that nothing was written.
QList<qint64> TestProductStoreDamage::damagePageOf(qint64 id)
{
    QFile file(dataFile());
    if (!file.open(QIODevice::ReadWrite))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(linkTail(id));
    if (at < 0)
        return {};
    // Offset 10000, for example, gives 10000 / 4096 = 2 and the page start 8192.
    const qsizetype pageStart = at / kPageSize * kPageSize;
    const QByteArray page = bytes.mid(pageStart, kPageSize);
    QList<qint64> onPage;
    for (qint64 row = 1; row <= kRowCount; ++row) {
        if (page.contains(linkTail(row)))
            onPage << row;
    }
    // An invalid page type from the first byte on.
    file.seek(pageStart);
    // Exactly one page long, so the neighbouring pages and the length of the file stay as they
    // were.
    file.write(QByteArray(kPageSize, '\xff'));
    return onPage;
}

// The failure code counts before the rows: "interrupted" comes with an "ok" row and is still
// Unchecked. The time limit is inclusive and turns a late "ok" into Unchecked, while reported
// damage stays Damaged at 9000 ms.
void TestProductStoreDamage::judgeQuickCheck_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("failureCode");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<FileCheck>("expected");
    const QStringList ok{QStringLiteral("ok")};
    const QStringList damage{QStringLiteral("*** in database main ***\nPage 5: btreeInitPage() returns error code 11")};
    QTest::newRow("ok in time") << ok << 0 << qint64(15) << FileCheck::Sound;
    QTest::newRow("ok at the limit") << ok << 0 << productstore::kCheckLimitMs << FileCheck::Sound;
    QTest::newRow("ok too late") << ok << 0 << productstore::kCheckLimitMs + 1 << FileCheck::Unchecked;
    QTest::newRow("damage reported") << damage << 0 << qint64(15) << FileCheck::Damaged;
    QTest::newRow("damage reported late") << damage << 0 << qint64(9000) << FileCheck::Damaged;
    QTest::newRow("corrupt") << QStringList{} << 11 << qint64(1) << FileCheck::Damaged;
    QTest::newRow("not a database") << QStringList{} << 26 << qint64(1) << FileCheck::Damaged;
    QTest::newRow("busy") << QStringList{} << 5 << qint64(1000) << FileCheck::Busy;
    QTest::newRow("locked") << QStringList{} << 6 << qint64(1) << FileCheck::Busy;
    QTest::newRow("interrupted") << ok << 9 << qint64(1) << FileCheck::Unchecked;
    QTest::newRow("no answer") << QStringList{} << 0 << qint64(1) << FileCheck::Unchecked;
}

void TestProductStoreDamage::judgeQuickCheck()
{
    QFETCH(QStringList, rows);
    QFETCH(int, failureCode);
    QFETCH(qint64, elapsedMs);
    QFETCH(FileCheck, expected);
    QCOMPARE(productstore::judgeQuickCheck(rows, failureCode, elapsedMs), expected);
}

// The counterpart to the damage tests: the same rows in a whole file stay writable, so a refusal
// there comes from the damage and not from the size.
void TestProductStoreDamage::soundFileOfManyRowsStaysWritable()
{
    QVERIFY(productstore::initDatabase(dataBase(), m_dir->filePath(QStringLiteral("program"))));
    QVERIFY(productstore::linksWritable());
    QCOMPARE(productstore::storeProblem(), QString());
    bool ok = false;
    QCOMPARE(productstore::storedLinks(&ok).size(), kRowCount);
    QVERIFY(ok);
    QCOMPARE(productstore::insertLink(QStringLiteral("http://x/new")), std::optional<qint64>(kRowCount + 1));
}

// The places differ in where the surviving rows lie: all after the damage for the first page, on
// both sides for the middle one, all before it for the last.
void TestProductStoreDamage::damagedPageHidesOnlyItsRows_data()
{
    QTest::addColumn<qint64>("damagedId");
    QTest::newRow("first page") << qint64(1);
    QTest::newRow("middle page") << qint64(kRowCount / 2);
    QTest::newRow("last page") << qint64(kRowCount);
}

void TestProductStoreDamage::damagedPageHidesOnlyItsRows()
{
    QFETCH(qint64, damagedId);
    const QList<qint64> lost = damagePageOf(damagedId);
    QVERIFY(lost.contains(damagedId));
    QVERIFY(lost.size() < kRowCount / 4);

    QVERIFY(productstore::initDatabase(dataBase(), m_dir->filePath(QStringLiteral("program"))));
    QCOMPARE(productstore::openDatabasePath(), dataFile());
    QVERIFY(!productstore::linksWritable());
    QCOMPARE(productstore::storeProblem(), QStringLiteral("数据库文件已损坏,链接只读:") + dataFile());

    bool ok = true;
    const QList<StoredLink> rows = productstore::storedLinks(&ok);
    // False together with a filled list: the rows returned are good, but they are not all of them.
    QVERIFY(!ok);
    // Reading again would give no more: the list is not waited for.
    QCOMPARE(productstore::readLinkList().read, productstore::ListRead::Damaged);
    QList<qint64> expectedIds;
    for (qint64 id = 1; id <= kRowCount; ++id) {
        if (!lost.contains(id))
            expectedIds << id;
    }
    QList<qint64> ids;
    for (const StoredLink &row : rows) {
        ids << row.id;
        QCOMPARE(row.link, linkOf(row.id));
    }
    QCOMPARE(ids, expectedIds);
    // A plain read stops at the damaged page.
    QVERIFY(plainSelectCount(dataFile()) <= int(lost.first()) - 1);
}

void TestProductStoreDamage::writesLeaveDamagedFileAlone_data()
{
    QTest::addColumn<int>("write");
    QTest::newRow("insert") << 0;
    QTest::newRow("update") << 1;
    QTest::newRow("remove one") << 2;
    QTest::newRow("remove all") << 3;
}

void TestProductStoreDamage::writesLeaveDamagedFileAlone()
{
    QFETCH(int, write);
    // Row 1000 is far enough from rows 1 and 2, which the update and remove cases name, that those
    // lie on a whole page. They are refused for the state of the file, not because the rows are
    // missing.
    QVERIFY(!damagePageOf(kRowCount / 2).isEmpty());
    const QByteArray before = contentOf(dataFile());

    // Opening makes no table either.
    QVERIFY(productstore::initDatabase(dataBase(), m_dir->filePath(QStringLiteral("program"))));
    QCOMPARE(contentOf(dataFile()), before);
    bool refused = false;
    switch (write) {
    case 0:
        refused = !productstore::insertLink(QStringLiteral("http://x/new"));
        break;
    case 1:
        refused = !productstore::updateLinkById(1, QStringLiteral("http://x/changed"));
        break;
    case 2:
        refused = !productstore::removeLinkById(1);
        break;
    default:
        refused = !productstore::removeLinksByIds({1, 2});
    }
    QVERIFY(refused);
    QVERIFY(!productstore::linksWritable());
    QCOMPARE(productstore::storeProblem(), QStringLiteral("数据库文件已损坏,链接只读:") + dataFile());
    // Closed before comparing, so that anything written as late as on closing would show.
    productstore::closeDatabase();
    QCOMPARE(contentOf(dataFile()), before);
    // No journal or copy may be left beside the database.
    QCOMPARE(QDir(dataBase() + QStringLiteral("/Tarnex")).entryList(QDir::Files),
        QStringList{QStringLiteral("mlautarnex.dll")});
}

VANTREL_GUILESS_TEST_MAIN(TestProductStoreDamage)
#include "tst_productstoredamage.moc"
