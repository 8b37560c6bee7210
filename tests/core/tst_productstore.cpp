/*
 * Runs the link store against real SQLite files in a temporary directory, covering first start,
 * restart, awkward texts and files that are blocked, read-only, damaged or locked. The store keeps
 * its open database behind the productstore functions, so tests open it with initDatabase,
 * directly or through prepareDataFile, and close it to imitate a restart. initDatabase gets the
 * data folder first and the program folder as fallback, and openDatabasePath tells which one was
 * taken. Failure tests check the reported state as well as what is left on disk.
 */
#include "core/productstore.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using productstore::StoredLink;

namespace {

QStringList linkTexts(const QList<StoredLink> &rows)
{
    QStringList texts;
    for (const StoredLink &row : rows)
        texts << row.link;
    return texts;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second connection to the same file, as another program would hold it.
class OtherProgram final
{
public:
    explicit OtherProgram(const QString &path)
    {
        // The connection has its own name, since addDatabase replaces an existing connection of
        // the same name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        // A failed open is remembered here and makes lockExclusively return false.
        m_open = db.open();
    }
    ~OtherProgram()
    {
        {
            // The inner block destroys this handle before removeDatabase, which otherwise warns
            // that the connection is still in use. Passing false fetches the connection without
            // opening it.
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            // Releases the exclusive lock. If no transaction was begun, the statement fails and
            // the result is ignored.
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    // A copy would share the connection name, and the first destructor would remove it for both.
    Q_DISABLE_COPY_MOVE(OtherProgram)

    bool lockExclusively()
    {
        // In SQLite's rollback journal mode this keeps other connections from reading as well as
        // writing. The lock lasts until the destructor rolls back.
        return m_open && QSqlQuery(QSqlDatabase::database(kName, false)).exec(QStringLiteral("begin exclusive"));
    }

private:
    // One shared name means that just one OtherProgram may exist at a time.
    inline static const QString kName = QStringLiteral("other-program");
    bool m_open = false;
};

} // namespace

class TestProductStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartCreatesFolderAndTable();
    void freshAccountCreatesTheWholePath();
    void hostileLinksAreData_data();
    void hostileLinksAreData();
    void sameLinkTwiceDeletesOneById();
    void updateChangesOneRow();
    void removeByIdsDeletesExactlyThose_data();
    void removeByIdsDeletesExactlyThose();
    void lockedListReadsAsInterrupted();
    void secondStartKeepsLinks();
    void uncreatableDataFolderFallsBack();
    void neitherPlaceGivesFalse();
    void readOnlyFileListsAndReports();
    void damagedFileIsLeftAlone_data();
    void damagedFileIsLeftAlone();
    void lockedFileRefusesWritesAndKeepsLinks();
    void fileLockedAtStartIsStillTheStore();

private:
    // A data folder whose database holds the given links, closed again.
    QString prepareDataFile(const QStringList &links);
    QString dataBase() const { return m_dir->filePath(QStringLiteral("appdata")); }
    // Despite its ending, this file is the SQLite database.
    QString dataFile() const { return dataBase() + QStringLiteral("/Tarnex/mlautarnex.dll"); }
    QString programFolder() const { return m_dir->filePath(QStringLiteral("program")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<LogCapture> m_log;
};

void TestProductStore::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    // The two base folders exist beforehand, so creating the Tarnex folder below is left to the
    // store.
    QVERIFY(QDir().mkpath(dataBase()));
    QVERIFY(QDir().mkpath(programFolder()));
    m_log.emplace();
}

void TestProductStore::cleanup()
{
    m_log.reset();
    // Must happen before the next init replaces m_dir, which deletes the directory holding the
    // open file.
    productstore::closeDatabase();
}

// Gives the path of the database, or an empty string if opening or inserting failed. Closing at
// the end makes the caller's next initDatabase a second start.
QString TestProductStore::prepareDataFile(const QStringList &links)
{
    if (!productstore::initDatabase(dataBase(), programFolder()))
        return {};
    for (const QString &link : links) {
        if (!productstore::insertLink(link))
            return {};
    }
    productstore::closeDatabase();
    return dataFile();
}

void TestProductStore::firstStartCreatesFolderAndTable()
{
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    QCOMPARE(productstore::openDatabasePath(), dataFile());
    QVERIFY(QFile::exists(dataFile()));
    const QString folder = dataBase() + QStringLiteral("/Tarnex");
    // The captured lines are joined and searched for a part, so anything else on the log line does
    // not matter.
    QVERIFY(LogCapture::lines().join(QLatin1Char('\n')).contains(folder + QStringLiteral("文件夹创建成功")));
    // Starts as false so that the store has to set it. An empty list alone could also mean a
    // failed read.
    bool ok = false;
    QVERIFY(productstore::storedLinks(&ok).isEmpty());
    QVERIFY(ok);
    QVERIFY(productstore::linksWritable());
    QCOMPARE(productstore::storeProblem(), QString());
}

void TestProductStore::hostileLinksAreData_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("double quote") << R"(http://x/"a".html)";
    QTest::newRow("single quote") << "http://x/it's.html";
    // Pasted into a statement instead of bound, this text would end the string and drop the table.
    QTest::newRow("sql") << "http://x/a'); drop table tbProduct; --";
    // Both signs are wildcards in SQL LIKE patterns, but here they are plain text.
    QTest::newRow("percent and underscore") << "http://x/100%_off";
    // Outer blanks would be lost if the store trimmed its input.
    QTest::newRow("spaces") << "  http://x/a b  ";
    // The emoji lies outside the basic plane: two UTF-16 units in the QString, four bytes in
    // UTF-8.
    QTest::newRow("non-ascii") << QStringLiteral("http://x/商品?名=试用&emoji=\U0001F600");
    // The prefix has 9 characters, and 9 + 3991 = 4000.
    QTest::newRow("4000 characters") << QStringLiteral("http://x/") + QString(3991, QLatin1Char('q'));
    // A null QString compares equal to an empty one, so either may come back.
    QTest::newRow("null") << QString();
}

void TestProductStore::hostileLinksAreData()
{
    QFETCH(QString, link);
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    // This neighbour row shows whether a later update or delete reaches further than its own id.
    QVERIFY(productstore::insertLink(QStringLiteral("http://x/keep")));
    const std::optional<qint64> id = productstore::insertLink(link);
    QVERIFY(id);
    // The text comes back exactly, also after a restart.
    productstore::closeDatabase();
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    QCOMPARE(linkTexts(productstore::storedLinks()), (QStringList{QStringLiteral("http://x/keep"), link}));

    // For the null link the doubled text is still empty, and an update that changes nothing
    // visible must succeed too.
    QVERIFY(productstore::updateLinkById(*id, link + link));
    QCOMPARE(productstore::storedLinks().last().link, link + link);
    QVERIFY(productstore::removeLinkById(*id));
    QCOMPARE(linkTexts(productstore::storedLinks()), QStringList{QStringLiteral("http://x/keep")});
}

// Equal texts are allowed and get separate ids. Deleting by text would take both rows, so the id
// has to decide.
void TestProductStore::sameLinkTwiceDeletesOneById()
{
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    const QString link = QStringLiteral("http://try.tarnex.com/goods/1.html");
    const std::optional<qint64> first = productstore::insertLink(link);
    const std::optional<qint64> second = productstore::insertLink(link);
    QVERIFY(first && second);
    QVERIFY(*first != *second);

    QList<StoredLink> rows = productstore::storedLinks();
    QCOMPARE(rows.size(), 2);
    // Rows are expected in the order they were inserted.
    QCOMPARE(rows[0].id, *first);
    QCOMPARE(rows[1].id, *second);

    QVERIFY(productstore::removeLinkById(*first));
    rows = productstore::storedLinks();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].id, *second);
    QCOMPARE(rows[0].link, link);
    // A row that is already gone is no failure.
    QVERIFY(productstore::removeLinkById(*first));
    QCOMPARE(productstore::storedLinks().size(), 1);
}

void TestProductStore::updateChangesOneRow()
{
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    const std::optional<qint64> a = productstore::insertLink(QStringLiteral("http://x/a"));
    // Both rows hold the same text, so an update that matched on text would change both.
    const std::optional<qint64> b = productstore::insertLink(QStringLiteral("http://x/a"));
    QVERIFY(a && b);
    QVERIFY(productstore::updateLinkById(*b, QStringLiteral("http://x/b")));
    const QList<StoredLink> rows = productstore::storedLinks();
    QCOMPARE(linkTexts(rows), (QStringList{QStringLiteral("http://x/a"), QStringLiteral("http://x/b")}));
    QCOMPARE(rows[1].id, *b);
    // No row has this id, so the update reports failure. Removing a missing row, by contrast,
    // counts as success.
    QVERIFY(!productstore::updateLinkById(*b + 100, QStringLiteral("http://x/c")));
    QCOMPARE(productstore::storedLinks().size(), 2);
}

void TestProductStore::removeByIdsDeletesExactlyThose_data()
{
    // Rows 1 to 4 are stored; ids name them by that number.
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<int>>("unknown"); // mids that no row has
    QTest::addColumn<QList<int>>("left");
    // An empty list of ids is a successful call that deletes nothing.
    QTest::newRow("none") << QList<int>() << QList<int>() << QList<int>{1, 2, 3, 4};
    QTest::newRow("some") << QList<int>{2, 4} << QList<int>() << QList<int>{1, 3};
    QTest::newRow("all") << QList<int>{1, 2, 3, 4} << QList<int>() << QList<int>();
    // Ids without a row do not make the call fail, and no stored row may go in their place.
    QTest::newRow("unknown ids only") << QList<int>() << QList<int>{1000, -1} << QList<int>{1, 2, 3, 4};
    QTest::newRow("known and unknown") << QList<int>{3} << QList<int>{1000} << QList<int>{1, 2, 4};
}

void TestProductStore::removeByIdsDeletesExactlyThose()
{
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, unknown);
    QFETCH(QList<int>, left);
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    QList<qint64> stored;
    for (int row = 1; row <= 4; ++row) {
        const std::optional<qint64> id = productstore::insertLink(QString::number(row));
        QVERIFY(id);
        stored << *id;
    }
    // Row numbers are turned into the ids the store gave out, while unknown ones are passed as
    // they are. For "known and unknown" the list is stored[2] and 1000, which leaves the texts 1,
    // 2 and 4.
    QList<qint64> ids;
    for (const int row : removed)
        ids << stored[row - 1];
    for (const int id : unknown)
        ids << id;
    QVERIFY(productstore::removeLinksByIds(ids));
    QStringList leftLinks;
    for (const int row : left)
        leftLinks << QString::number(row);
    // Tells an empty table, as in the "all" case, from a list that could not be read.
    bool ok = false;
    QCOMPARE(linkTexts(productstore::storedLinks(&ok)), leftLinks);
    QVERIFY(ok);
    QVERIFY(productstore::linksWritable());
}

void TestProductStore::lockedListReadsAsInterrupted()
{
    const QString path = prepareDataFile({QStringLiteral("http://x/1"), QStringLiteral("http://x/2")});
    QVERIFY(!path.isEmpty());
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    {
        OtherProgram other(path);
        QVERIFY(other.lockExclusively());
        const productstore::LinkList locked = productstore::readLinkList();
        // A locked file must not look like an empty store: the list is empty in both cases, and
        // the read state makes the difference.
        QCOMPARE(locked.read, productstore::ListRead::Interrupted);
        QVERIFY(locked.links.isEmpty());
        QVERIFY(!productstore::removeLinksByIds({1}));
    }
    // The lock went with the block above. The same open store now reads the full list, without
    // another initDatabase.
    const productstore::LinkList whole = productstore::readLinkList();
    QCOMPARE(whole.read, productstore::ListRead::Complete);
    QCOMPARE(linkTexts(whole.links), (QStringList{QStringLiteral("http://x/1"), QStringLiteral("http://x/2")}));
}

// The second initDatabase meets an existing table and must keep its rows.
void TestProductStore::secondStartKeepsLinks()
{
    QVERIFY(!prepareDataFile({QStringLiteral("http://x/1")}).isEmpty());
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    QCOMPARE(linkTexts(productstore::storedLinks()), QStringList{QStringLiteral("http://x/1")});
}

void TestProductStore::freshAccountCreatesTheWholePath()
{
    // A fresh account may not have its data home yet: the links still go there.
    const QString base = m_dir->filePath(QStringLiteral("home/.local/share"));
    // Makes sure the base folder itself is missing, unlike the one init creates, so several levels
    // have to be made.
    QVERIFY(!QFileInfo::exists(base));
    QVERIFY(productstore::initDatabase(base, m_dir->filePath(QStringLiteral("program"))));
    QCOMPARE(productstore::openDatabasePath(), base + QStringLiteral("/Tarnex/mlautarnex.dll"));
    QVERIFY(productstore::linksWritable());
}

void TestProductStore::uncreatableDataFolderFallsBack()
{
    // A data folder that is a plain file can be neither created nor written, even by root.
    const QString base = m_dir->filePath(QStringLiteral("not-a-folder"));
    QFile blocker(base);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(productstore::initDatabase(base, programFolder()));
    // The fallback file lies directly in the program folder, without a Tarnex folder in between.
    QCOMPARE(productstore::openDatabasePath(), programFolder() + QStringLiteral("/mlautarnex.dll"));
    const QString log = LogCapture::lines().join(QLatin1Char('\n'));
    QVERIFY(log.contains(QStringLiteral("文件夹创建失败")));
    QVERIFY(log.contains(QStringLiteral("数据库文件建立失败")));
    // The fallback is a full store that takes and lists links, not a read-only stand-by.
    QVERIFY(productstore::insertLink(QStringLiteral("http://x/1")));
    QCOMPARE(productstore::storedLinks().size(), 1);
    QVERIFY(productstore::linksWritable());
}

void TestProductStore::neitherPlaceGivesFalse()
{
    const QString blocked = m_dir->filePath(QStringLiteral("file"));
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The second path lies below a plain file, so the fallback cannot be created either.
    QVERIFY(!productstore::initDatabase(blocked, blocked + QStringLiteral("/sub")));
    QCOMPARE(productstore::openDatabasePath(), QString());
    // Starts as true so that the failed read has to clear it.
    bool ok = true;
    // Qt says so when a statement meets the database that could not open.
    QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::prepare: database not open");
    QVERIFY(productstore::storedLinks(&ok).isEmpty());
    QVERIFY(!ok);
    // One ignoreMessage call covers one message, so the insert needs its own. Qt Test also fails
    // the test if the announced message does not arrive.
    QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::prepare: database not open");
    QVERIFY(!productstore::insertLink(QStringLiteral("http://x/1")));
}

void TestProductStore::readOnlyFileListsAndReports()
{
    const QStringList links{QStringLiteral("http://x/1"), QStringLiteral("http://x/2")};
    const QString path = prepareDataFile(links);
    QVERIFY(!path.isEmpty());
    // The rights are taken away after the links were written and the store closed, so the next
    // start meets a read-only file.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = contentOf(path);

    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    // An existing file that cannot be written is still the store. Switching to the program folder
    // would hide the links it holds.
    QCOMPARE(productstore::openDatabasePath(), path);
    bool ok = false;
    QCOMPARE(linkTexts(productstore::storedLinks(&ok)), links);
    QVERIFY(ok);
    // Reading and writing are reported separately: the list succeeds although nothing can be
    // saved.
    QVERIFY(!productstore::linksWritable());
    QVERIFY2(productstore::storeProblem().contains(path), qPrintable(productstore::storeProblem()));

    QVERIFY(!productstore::insertLink(QStringLiteral("http://x/3")));
    QVERIFY(!productstore::removeLinksByIds({1}));
    QVERIFY(!productstore::linksWritable());
    QVERIFY(!productstore::storeProblem().isEmpty());
    productstore::closeDatabase();
    // Compared after closing, byte for byte, so a refused write that still touched the file would
    // show.
    QCOMPARE(contentOf(path), before);
    QVERIFY(!QFile::exists(programFolder() + QStringLiteral("/mlautarnex.dll")));
}

void TestProductStore::damagedFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("these are my links, not a database\nhttp://x/1\n");
    QByteArray binary;
    // The bytes run 7, 138, 13 and so on. As 131 is odd, each byte value comes once in 256 steps,
    // so 32 times in 8192 bytes. The result does not begin with SQLite's header text.
    for (int i = 0; i < 8192; ++i)
        binary.append(char((i * 131 + 7) % 256));
    QTest::newRow("binary") << binary;
}

void TestProductStore::damagedFileIsLeftAlone()
{
    QFETCH(QByteArray, content);
    // The store has not run yet, so the test makes its folder by hand.
    QVERIFY(QDir().mkpath(dataBase() + QStringLiteral("/Tarnex")));
    {
        // The block closes the file, so the full content is on disk before the store opens it.
        QFile file(dataFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    // Succeeds even though the content is no database. SQLite reads the header when a statement
    // first needs it, so the damage appears in the read and write results instead.
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    QCOMPARE(productstore::openDatabasePath(), dataFile());
    bool ok = true;
    QVERIFY(productstore::storedLinks(&ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!productstore::linksWritable());
    QVERIFY(productstore::storeProblem().contains(dataFile()));
    QVERIFY(!productstore::insertLink(QStringLiteral("http://x/2")));
    QVERIFY(!productstore::removeLinksByIds({1}));
    QVERIFY(!productstore::removeLinkById(1));
    productstore::closeDatabase();

    QCOMPARE(contentOf(dataFile()), content);
    // No journal, backup or renamed copy may be left beside the file.
    QCOMPARE(QDir(dataBase() + QStringLiteral("/Tarnex")).entryList(QDir::Files),
        QStringList{QStringLiteral("mlautarnex.dll")});
    // A damaged file must not lead to a new, empty store in the program folder.
    QVERIFY(!QFile::exists(programFolder() + QStringLiteral("/mlautarnex.dll")));
}

void TestProductStore::lockedFileRefusesWritesAndKeepsLinks()
{
    QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
    const std::optional<qint64> kept = productstore::insertLink(QStringLiteral("http://x/1"));
    QVERIFY(kept);
    {
        // Opened while the store has the same file open, so the lock arrives in the middle of a
        // session.
        OtherProgram other(dataFile());
        QVERIFY(other.lockExclusively());
        QVERIFY(!productstore::insertLink(QStringLiteral("http://x/2")));
        // The failed insert is enough to turn the writable state off and name the file in the
        // report.
        QVERIFY(!productstore::linksWritable());
        QVERIFY(productstore::storeProblem().contains(dataFile()));
        QVERIFY(!productstore::updateLinkById(*kept, QStringLiteral("http://x/changed")));
        QVERIFY(!productstore::removeLinkById(*kept));
        QVERIFY(!productstore::removeLinksByIds({1}));
    }
    // The old link is unchanged and alone, so none of the refused writes was carried out later.
    QCOMPARE(linkTexts(productstore::storedLinks()), QStringList{QStringLiteral("http://x/1")});
    // Once the other program lets go, saving works and the report clears.
    QVERIFY(productstore::insertLink(QStringLiteral("http://x/2")));
    QVERIFY(productstore::linksWritable());
    QCOMPARE(productstore::storeProblem(), QString());
}

void TestProductStore::fileLockedAtStartIsStillTheStore()
{
    const QString path = prepareDataFile({QStringLiteral("http://x/1")});
    QVERIFY(!path.isEmpty());
    {
        OtherProgram other(path);
        QVERIFY(other.lockExclusively());
        // A lock at start does not fail the call or cause a fallback. The file is kept as the
        // store and reported as not writable.
        QVERIFY(productstore::initDatabase(dataBase(), programFolder()));
        QCOMPARE(productstore::openDatabasePath(), path);
        QVERIFY(!productstore::linksWritable());
        QVERIFY(productstore::storeProblem().contains(path));
    }
    QVERIFY(!QFile::exists(programFolder() + QStringLiteral("/mlautarnex.dll")));
    QCOMPARE(linkTexts(productstore::storedLinks()), QStringList{QStringLiteral("http://x/1")});
    // The insert works without another initDatabase once the lock is gone, so a start under a lock
    // does not leave the session read-only.
    QVERIFY(productstore::insertLink(QStringLiteral("http://x/2")));
    QCOMPARE(productstore::storedLinks().size(), 2);
}

VANTREL_GUILESS_TEST_MAIN(TestProductStore)
#include "tst_productstore.moc"
