#include "core/productstore.h"

#include <QtTest>

#include <unistd.h>

class TestProductStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartCreatesFolderAndTable();
    void awkwardLinksAreData_data();
    void awkwardLinksAreData();
    void secondStartKeepsLinks();
    void unwritableDataFolderFallsBack();
    void neitherPlaceGivesFalse();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_debugLines;
};

namespace {
QStringList *g_lines = nullptr;
void collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    if (g_lines)
        g_lines->append(msg);
}
} // namespace

void TestProductStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_debugLines.clear();
    g_lines = &m_debugLines;
    qInstallMessageHandler(collect);
}

void TestProductStore::cleanup()
{
    qInstallMessageHandler(nullptr);
    g_lines = nullptr;
    productstore::closeDatabase();
}

void TestProductStore::firstStartCreatesFolderAndTable()
{
    const QString base = m_dir->filePath(QStringLiteral("appdata"));
    QVERIFY(QDir().mkpath(base));
    QVERIFY(productstore::initDatabase(base, m_dir->filePath(QStringLiteral("program"))));
    const QString folder = base + QStringLiteral("/Tarnex");
    QCOMPARE(productstore::openDatabasePath(), folder + QStringLiteral("/mlautarnex.dll"));
    QVERIFY(QFile::exists(productstore::openDatabasePath()));
    QVERIFY(m_debugLines.join(QLatin1Char('\n')).contains(folder + QStringLiteral("文件夹创建成功")));
    QCOMPARE(productstore::listLinks(), QStringList());
}

void TestProductStore::awkwardLinksAreData_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("double quote") << R"(http://x/"a".html)";
    QTest::newRow("single quote") << "http://x/it's.html";
    QTest::newRow("semicolon and sql") << "http://x/a'); drop table tbProduct; --";
    QTest::newRow("percent and underscore") << "http://x/100%_off";
    QTest::newRow("chinese") << QStringLiteral("http://x/商品?名=试用");
    QTest::newRow("empty") << QString();
}

void TestProductStore::awkwardLinksAreData()
{
    QFETCH(QString, link);
    QVERIFY(productstore::initDatabase(m_dir->path(), m_dir->path()));
    QVERIFY(productstore::addLink(QStringLiteral("http://x/keep")));
    QVERIFY(productstore::addLink(link));
    QVERIFY(productstore::addLink(link));
    QCOMPARE(productstore::listLinks(), (QStringList{QStringLiteral("http://x/keep"), link, link}));
    QVERIFY(productstore::removeLink(link));
    QCOMPARE(productstore::listLinks(), QStringList{QStringLiteral("http://x/keep")});
    QVERIFY(productstore::removeAllLinks());
    QCOMPARE(productstore::listLinks(), QStringList());
}

void TestProductStore::secondStartKeepsLinks()
{
    QVERIFY(productstore::initDatabase(m_dir->path(), m_dir->path()));
    QVERIFY(productstore::addLink(QStringLiteral("http://x/1")));
    productstore::closeDatabase();
    QVERIFY(productstore::initDatabase(m_dir->path(), m_dir->path()));
    QCOMPARE(productstore::listLinks(), QStringList{QStringLiteral("http://x/1")});
}

void TestProductStore::unwritableDataFolderFallsBack()
{
    // A data folder that is a plain file can be neither created nor written, even by root.
    const QString base = m_dir->filePath(QStringLiteral("not-a-folder"));
    QFile blocker(base);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString program = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(productstore::initDatabase(base, program));
    QCOMPARE(productstore::openDatabasePath(), program + QStringLiteral("/mlautarnex.dll"));
    const QString log = m_debugLines.join(QLatin1Char('\n'));
    QVERIFY(log.contains(QStringLiteral("文件夹创建失败")));
    QVERIFY(log.contains(QStringLiteral("数据库文件建立失败")));
    QVERIFY(productstore::addLink(QStringLiteral("http://x/1")));
    QCOMPARE(productstore::listLinks().size(), 1);
}

void TestProductStore::neitherPlaceGivesFalse()
{
    const QString blocked = m_dir->filePath(QStringLiteral("file"));
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!productstore::initDatabase(blocked, blocked + QStringLiteral("/sub")));
    QCOMPARE(productstore::openDatabasePath(), QString());
    QCOMPARE(productstore::listLinks(), QStringList());
}

QTEST_GUILESS_MAIN(TestProductStore)
#include "tst_productstore.moc"
