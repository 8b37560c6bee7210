// vantrel-inspect over files and a fixture server on 127.0.0.1: the listing
// verb gives one JSON line per product, one table across the sources; the
// detail verb one JSON line for one product page; exit status 2 for what it
// cannot read, also an error page or an address where nothing answers, a file
// that is not a regular one or larger than a page may be, and output that
// could not be written whole.

#include "browser/pagefetcher.h"
#include "support/fixtureserver.h"
#include "support/hostileserver.h"
#include "tools/inspect/inspect.h"

#include "support/testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

QByteArray blockBytes(const QByteArray &title, const QByteArray &url, const QByteArray &state = "我要抢购")
{
    return "<div class=\"goodsShow-cont\"><img src=\"http://i/" + url + ".png\" alt=\"\"><a href=\"" + url
        + "\" title=\"" + title + "\">x</a><span>下单价：1.00</span><span>抢购价： <em>0.00</em></span>"
        + "<span>剩余：<em>3</em>份</span><span>查看此商品</span><a href=\"" + url + "\">" + state + "</a></div>";
}

// The caption becomes the text of the buy link and is not escaped, so quotes and backslashes reach
// the parser as they are.
QByteArray detailPageBytes(const QByteArray &caption)
{
    // The two prices differ, ¥129.00 and ¥0.00, so a test notices when one is read in place of the
    // other. The page title carries quotes and a bare ampersand for the title check in
    // detailOfASavedPage.
    return "<html><head><title>\"限量版\" 杯 & 盖</title></head><body>"
           "<p>下单价<em class=\"font-highlight\">¥129.00</em></p>"
           "<p><span class=\"Detail-HXJ-num font-highlight\">¥0.00</span></p>"
           "<div class=\"goodsDetail-gallery\"><img src=\"http://i/1.png\" width=\"400\"></div>"
           "<a class=\"btn-buy\" onclick=\"postbuy(this)\">"
        + caption + "</a></body></html>";
}

} // namespace

class TstInspect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void onlyOpenProductsAcrossSources();
    void keepWaitingOption();
    void jsonLineHoldsEveryField();
    void fileIsDecodedLikeAPage();
    void detailOfASavedPage();
    void fileSources_data();
    void fileSources();
    void writeOutput_data();
    void writeOutput();
    void programFailsOnAFullOutput();
    void errors_data();
    void errors();
    void fetchedSources_data();
    void fetchedSources();
    void cutOffPageFails();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // The directory and the pages in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TstInspect::initTestCase()
{
    // When this fails, QtTest skips the test functions, none of which could store its pages.
    QVERIFY(m_dir.isValid());
}

// Stores a page in the shared directory and returns its full path, or an empty string when the
// file cannot be opened.
QString TstInspect::write(const QString &name, const QByteArray &bytes)
{
    // WriteOnly truncates, so a name can be used again: errors() writes ok.html anew for each row
    // that needs it.
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The bytes are flushed when file goes out of scope, which is before the caller hands the path
    // to inspect::run.
    file.write(bytes);
    return file.fileName();
}

// The first file yields a and c, as b is in a waiting state. The second yields d and then meets u1
// again, so e is missing from the result although it is open.
void TstInspect::onlyOpenProductsAcrossSources()
{
    const QString one = write(QStringLiteral("one.html"),
        "<html>" + blockBytes("a", "u1") + blockBytes("b", "u2", "还有机会") + blockBytes("c", "u3"));
    const QString two = write(
        QStringLiteral("two.html"), "<html>" + blockBytes("d", "u4") + blockBytes("a", "u1") + blockBytes("e", "u5"));
    QByteArray out;
    QString error;
    QCOMPARE(inspect::run({QStringLiteral("listing"), one, two}, out, error), 0);
    QVERIFY(error.isEmpty());
    QStringList titles;
    for (const QByteArray &line : out.split('\n')) {
        // The output ends with a line end, so the split leaves an empty last piece.
        if (!line.isEmpty())
            titles << QJsonDocument::fromJson(line).object().value(QStringLiteral("title")).toString();
    }
    // The second source stops at the product the first one already gave.
    QCOMPARE(titles, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
}

void TstInspect::keepWaitingOption()
{
    const QString one = write(
        QStringLiteral("wait.html"), "<html>" + blockBytes("a", "u1", "待追加") + blockBytes("b", "u2", "还有机会"));
    QByteArray out;
    QString error;
    // Both products are waiting, so nothing is listed, and an empty listing still counts as
    // success.
    QCOMPARE(inspect::run({QStringLiteral("listing"), one}, out, error), 0);
    QVERIFY(out.isEmpty());
    // out was just checked to be empty, so the two line ends counted below come from this run.
    QCOMPARE(inspect::run({QStringLiteral("listing"), QStringLiteral("--keep-waiting"), one}, out, error), 0);
    QCOMPARE(out.count('\n'), 2);
}

void TstInspect::jsonLineHoldsEveryField()
{
    // The tab, the backslash, the quotes and the control character 1 must all be escaped in JSON.
    // The seven values match the seven keys counted at the end.
    ShangPinInfo info{QStringLiteral("tab\there \\ \"q\" \x01"), QStringLiteral("http://u"), QStringLiteral("http://i"),
        QStringLiteral("1.00"), QStringLiteral("3份"), QStringLiteral("0.00"), QStringLiteral("我要抢购")};
    const QByteArray line = inspect::productJson(info);
    // A raw line end inside the JSON would split one product into two records for whoever reads
    // the output line by line.
    QVERIFY(!line.contains('\n'));
    QVERIFY(line.startsWith("{\"title\":"));
    // The order of keys is checked on the raw bytes because QJsonObject sorts its keys and would
    // hide it.
    QVERIFY(line.indexOf("\"url\"") < line.indexOf("\"imageurl\""));
    QVERIFY(line.indexOf("\"rush_price\"") < line.indexOf("\"state\""));
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(line, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QStringLiteral("title")).toString(), info.title);
    QCOMPARE(object.value(QStringLiteral("remain")).toString(), QStringLiteral("3份"));
    QCOMPARE(object.value(QStringLiteral("state")).toString(), QStringLiteral("我要抢购"));
    QCOMPARE(object.size(), 7);
}

// Product b is open too, so reading on past the NUL would give two lines. The NUL is added as a
// QByteArray of length one because a string literal would end at it.
void TstInspect::fileIsDecodedLikeAPage()
{
    // Everything after a NUL is not part of the page.
    const QString file = write(
        QStringLiteral("nul.html"), "<html>" + blockBytes("a", "u1") + QByteArray(1, '\0') + blockBytes("b", "u2"));
    QByteArray out;
    QString error;
    QCOMPARE(inspect::run({QStringLiteral("listing"), file}, out, error), 0);
    QCOMPARE(out.count('\n'), 1);
}

void TstInspect::detailOfASavedPage()
{
    const QString file = write(QStringLiteral("detail.html"), detailPageBytes("还有机会"));
    QByteArray out;
    QString error;
    // The state here is one the listing verb drops by default; the detail verb prints the product
    // all the same.
    QCOMPARE(inspect::run({QStringLiteral("detail"), file}, out, error), 0);
    QVERIFY(error.isEmpty());
    QVERIFY(out.endsWith('\n'));
    QCOMPARE(out.count('\n'), 1);
    QVERIFY(out.startsWith("{\"geturl\":"));
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(out, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // keys() comes back sorted, so this list shows which keys exist and not the order in which
    // they were written.
    QCOMPARE(object.keys(),
        (QStringList{QStringLiteral("geturl"), QStringLiteral("huansuan_price"), QStringLiteral("imageurl"),
            QStringLiteral("state"), QStringLiteral("title"), QStringLiteral("xiandan_price")}));
    // For a saved page geturl is the path as it was given.
    QCOMPARE(object.value(QStringLiteral("geturl")).toString(), file);
    // The quotes around the first word are gone, while the ampersand stays.
    QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("限量版 杯 & 盖"));
    QCOMPARE(object.value(QStringLiteral("huansuan_price")).toString(), QStringLiteral("¥129.00"));
    QCOMPARE(object.value(QStringLiteral("xiandan_price")).toString(), QStringLiteral("¥0.00"));
    QCOMPARE(object.value(QStringLiteral("state")).toString(), QStringLiteral("还有机会"));
    QCOMPARE(object.value(QStringLiteral("imageurl")).toString(), QStringLiteral("http://i/1.png"));

    // A caption with a quote stays valid JSON.
    out.clear();
    // The caption is a quote, an x and a backslash. Written unescaped, the backslash would swallow
    // the quote that closes the JSON string.
    QCOMPARE(inspect::run(
                 {QStringLiteral("detail"), write(QStringLiteral("quote.html"), detailPageBytes("\"x\\"))}, out, error),
        0);
    QCOMPARE(QJsonDocument::fromJson(out).object().value(QStringLiteral("state")).toString(), QStringLiteral("\"x\\"));
}

void TstInspect::fileSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason"); // after "cannot read <path>: "
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(pagefetcher::kMaxHtmlBytes);
    // A fetched page may hold the cap itself, so a file may too.
    QTest::newRow("exactly the cap") << QStringLiteral("cap") << 0 << QString();
    QTest::newRow("one byte over the cap") << QStringLiteral("cap+1") << 2 << tooLarge;
    // Opening a FIFO would wait for a writer that never comes.
    QTest::newRow("FIFO") << QStringLiteral("fifo") << 2 << QStringLiteral("a FIFO");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << 2 << QStringLiteral("a device");
    QTest::newRow("directory") << QStringLiteral("directory") << 2 << QStringLiteral("a directory");
    QTest::newRow("socket") << QStringLiteral("socket") << 2 << QStringLiteral("a socket");
    QTest::newRow("link to a page") << QStringLiteral("link") << 0 << QString();
}

void TstInspect::fileSources()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, reason);
    // One product, then NULs up to the size (sparse, so nothing is written):
    // the text ends at the first NUL, as a fetched page's would.
    const auto page = [this](qint64 size) {
        const QString path = write(QStringLiteral("page.html"), "<html>" + blockBytes("a", "u1"));
        return QFile::resize(path, size) ? path : QString();
    };
    QLocalServer socket;
    QString path = kind;
    if (kind == QLatin1String("cap")) {
        path = page(pagefetcher::kMaxHtmlBytes);
    } else if (kind == QLatin1String("cap+1")) {
        path = page(pagefetcher::kMaxHtmlBytes + 1);
    } else if (kind == QLatin1String("fifo")) {
        path = m_dir.filePath(QStringLiteral("fifo"));
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("directory")) {
        path = m_dir.path();
    } else if (kind == QLatin1String("socket")) {
        path = m_dir.filePath(QStringLiteral("socket"));
        QLocalServer::removeServer(path);
        QVERIFY(socket.listen(path));
    } else if (kind == QLatin1String("link")) {
        path = m_dir.filePath(QStringLiteral("link.html"));
        QFile::remove(path);
        QVERIFY(QFile::link(page(1000), path));
    }
    QVERIFY(!path.isEmpty());

    QByteArray out;
    QString error;
    // A readable source first: nothing of it is printed when the file fails.
    const QString first = write(QStringLiteral("first.html"), "<html>" + blockBytes("b", "u2"));
    QCOMPARE(inspect::run({QStringLiteral("listing"), first, path}, out, error), status);
    if (status == 0) {
        QCOMPARE(error, QString());
        QCOMPARE(out.count('\n'), 2);
        QVERIFY(out.contains("\"title\":\"a\""));
    } else {
        QCOMPARE(error, QStringLiteral("vantrel-inspect: cannot read %1: %2").arg(path, reason));
        QCOMPARE(out, QByteArray());
    }
}

void TstInspect::writeOutput_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("written");
    // Small output stays in the buffer, so only the final flush can fail.
    QTest::newRow("full device, one line") << QStringLiteral("/dev/full") << 100 << false;
    QTest::newRow("full device, more than a buffer") << QStringLiteral("/dev/full") << 1000000 << false;
    QTest::newRow("file") << QStringLiteral("out.jsonl") << 1000000 << true;
}

void TstInspect::writeOutput()
{
    QFETCH(QString, target);
    QFETCH(int, size);
    QFETCH(bool, written);
    const QString path = target.startsWith(QLatin1Char('/')) ? target : m_dir.filePath(target);
    std::FILE *stream = std::fopen(QFile::encodeName(path).constData(), "w");
    QVERIFY(stream);
    const QByteArray out(size, 'x');
    QString error;
    QCOMPARE(inspect::writeOutput(stream, out, error), written);
    std::fclose(stream);
    if (written) {
        QCOMPARE(error, QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), out);
    } else {
        QCOMPARE(error,
            QStringLiteral("vantrel-inspect: cannot write the output: ")
                + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
}

void TstInspect::programFailsOnAFullOutput()
{
#ifndef VANTREL_INSPECT_EXECUTABLE
    QSKIP("vantrel-inspect is not built");
#else
    QProcess program;
    program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(VANTREL_INSPECT_EXECUTABLE),
        {QStringLiteral("listing"), write(QStringLiteral("full.html"), "<html>" + blockBytes("a", "u1"))});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(program.readAllStandardError(),
        QByteArray("vantrel-inspect: cannot write the output: ") + std::strerror(ENOSPC) + '\n');
#endif
}

void TstInspect::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errorStart");
    // True makes errors() insert a good file right after the verb. The row "nothing" must keep
    // false, as its list has no verb to insert after.
    QTest::addColumn<bool>("readableFirst");
    const QString usage = QStringLiteral("usage: vantrel-inspect listing");
    QTest::newRow("nothing") << QStringList{} << usage << false;
    QTest::newRow("unknown verb") << QStringList{QStringLiteral("lists"), QStringLiteral("x")} << usage << true;
    QTest::newRow("no source") << QStringList{QStringLiteral("listing"), QStringLiteral("--keep-waiting")} << usage
                               << false;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("listing"), QStringLiteral("--all"),
        QStringLiteral("x")} << "vantrel-inspect: unknown option --all"
                                    << true;
    QTest::newRow("unreadable file") << QStringList{QStringLiteral("listing"), QStringLiteral("missing.html")}
                                     << "vantrel-inspect: cannot read" << true;
    QTest::newRow("detail without source") << QStringList{QStringLiteral("detail")} << usage << false;
    // The inserted file is the first source and x the second. Usage is expected and not "cannot
    // read", so the number of sources is judged before x is opened.
    QTest::newRow("detail with two sources")
        << QStringList{QStringLiteral("detail"), QStringLiteral("x")} << usage << true;
    // The inserted file comes before --all here, so an option is also refused after a source.
    QTest::newRow("detail with an option") << QStringList{QStringLiteral("detail"), QStringLiteral("--all")}
                                           << "vantrel-inspect: unknown option --all" << true;
    QTest::newRow("detail of an unreadable file")
        << QStringList{QStringLiteral("detail"), QStringLiteral("missing.html")} << "vantrel-inspect: cannot read"
        << false;
}

void TstInspect::errors()
{
    // QFETCH makes a local copy, so the insert below does not change the table.
    QFETCH(QStringList, arguments);
    QFETCH(QString, errorStart);
    QFETCH(bool, readableFirst);
    // A readable source first: nothing of it is printed when a later one fails.
    if (readableFirst)
        arguments.insert(1, write(QStringLiteral("ok.html"), "<html>" + blockBytes("a", "u1")));
    QByteArray out;
    QString error;
    QCOMPARE(inspect::run(arguments, out, error), 2);
    QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    // The message comes without a line end of its own.
    QVERIFY(!error.contains(QLatin1Char('\n')));
    QVERIFY(out.isEmpty());
}

void TstInspect::fetchedSources_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("status");
    // The error text is the program name, the address and this ending, so each ending starts with
    // the colon after the address.
    QTest::addColumn<QString>("errorEnd");
    // Two verbs with four cases each give eight rows.
    for (const QString &verb : {QStringLiteral("listing"), QStringLiteral("detail")}) {
        const QByteArray tag = verb.toUtf8();
        QTest::addRow("%s: 200 page", tag.constData()) << verb << QStringLiteral("/ok") << 0 << QString();
        // The error page holds what would parse as a product and as a detail.
        QTest::addRow("%s: 500 page", tag.constData())
            << verb << QStringLiteral("/error") << 2 << QStringLiteral(": HTTP 500");
        QTest::addRow("%s: 404", tag.constData())
            << verb << QStringLiteral("/missing") << 2 << QStringLiteral(": HTTP 404");
        QTest::addRow("%s: nothing listening", tag.constData())
            << verb << QString() << 2 << QStringLiteral(": no HTTP answer (connection failed)");
    }
}

void TstInspect::fetchedSources()
{
    QFETCH(QString, verb);
    QFETCH(QString, page);
    QFETCH(int, status);
    QFETCH(QString, errorEnd);
    // One body serves both verbs: it holds product a for the listing and a full detail page after
    // it.
    const std::string body = QByteArray("<html>" + blockBytes("a", "u1") + detailPageBytes("我要抢购")).toStdString();
    FixtureServer server;
    server.addPage("/ok", body);
    // The handler sends the same body as /ok, so the failure can come only from the status.
    server.get("/error", [body](const FixtureRequest &, FixtureResponse &res) {
        res.status = 500;
        res.setContent(body, "text/html; charset=utf-8");
    });
    QVERIFY(server.start());
    QString address = server.url(page);
    if (page.isEmpty()) {
        // A port that was free a moment ago: nothing answers there.
        QTcpServer closed;
        // listen picks a free port, and the server closes it when closed goes out of scope at the
        // end of this block, before inspect::run connects.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = QStringLiteral("http://127.0.0.1:%1/ok").arg(closed.serverPort());
    }

    QStringList arguments{verb, address};
    // A file read before the address prints nothing when the address fails.
    if (verb == QLatin1String("listing"))
        arguments.insert(1, write(QStringLiteral("first.html"), "<html>" + blockBytes("b", "u2")));
    QByteArray out;
    QString error;
    QCOMPARE(inspect::run(arguments, out, error), status);
    if (status == 0) {
        QCOMPARE(error, QString());
        // For the listing the output also holds b from first.html, so the test looks for a, which
        // only the fetched page has.
        const QByteArray read = verb == QLatin1String("listing") ? QByteArray("\"title\":\"a\"")
                                                                 : QStringLiteral("\"state\":\"我要抢购\"").toUtf8();
        QVERIFY2(out.contains(read), out.constData());
        return;
    }
    QCOMPARE(error, QStringLiteral("vantrel-inspect: ") + address + errorEnd);
    QCOMPARE(out, QByteArray());
}

void TstInspect::cutOffPageFails()
{
    // A 200 answer that ends before its announced length: the part that came
    // holds a whole product, which is not the site's page.
    const QByteArray part = "<html>" + blockBytes("a", "u1");
    HostileServer server;
    server.add("/cut", [part](HostileServer::Connection &connection) {
        // The header is written by hand to announce 100000 bytes, far more than part holds.
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part.toStdString());
    });
    QVERIFY(server.start());
    const QString address = server.url(QStringLiteral("/cut"));
    QByteArray out;
    QString error;
    QCOMPARE(inspect::run({QStringLiteral("listing"), address}, out, error), 2);
    // The byte count covers the body alone, without the header.
    QCOMPARE(error,
        QStringLiteral("vantrel-inspect: %1: HTTP 200, page cut off after %2 bytes").arg(address).arg(part.size()));
    QCOMPARE(out, QByteArray());
}

// The moc include below is needed because a class with Q_OBJECT is defined in this .cpp; without
// it the meta-object code would be missing at link time.
VANTREL_GUILESS_TEST_MAIN(TstInspect)
#include "tst_inspect.moc"
