// The run history's file: events in and out under filters, the totals of a
// run, the 90-day limit, and a file that cannot be used or is damaged.

#include "core/clock.h"
#include "core/productstore.h"
#include "core/runhistory.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using runhistory::Event;
using runhistory::Filter;
using runhistory::Kind;

// QTest's addColumn and QFETCH pass values through Qt's meta-type system, so the optional has to
// be declared before it can serve as a column of the filter table.
Q_DECLARE_METATYPE(std::optional<Kind>)

namespace {

const QString kEnum = QStringLiteral("枚举抢购");
const QString kCustom = QStringLiteral("自定义抢购");
// The moment every test takes for the present. It is a whole second, and the name expected for a
// damaged copy spells it out as 20240301-020304, so changing it means changing that name too.
const QDateTime kNow(QDate(2024, 3, 1), QTime(2, 3, 4));

// Sets only these four fields; run id, end time, link, detail and count keep the defaults of Event
// until a test fills them in.
Event eventOf(Kind kind, const QDateTime &time, const QString &tab = QString(), const QString &product = QString())
{
    Event event;
    event.kind = kind;
    event.time = time;
    event.tab = tab;
    event.product = product;
    return event;
}

// The tests use the product as a label for an event, so comparing these lists checks which events
// came back and in which order in one step.
QStringList productsOf(const QList<Event> &events)
{
    QStringList products;
    for (const Event &event : events)
        products << event.product;
    return products;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held and is true only if all bytes were taken. The folder must exist
// already, since opening a file does not create one.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// Qt Test runs init before each test function and each data row, and cleanup after it, so each row
// starts with an empty folder and the fixed clock. No row can see the events of another.
class TestRunHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eventReadsBackAsRecorded();
    void filtersNarrowTheList_data();
    void filtersNarrowTheList();
    void hostileTextIsStoredAsIs_data();
    void hostileTextIsStoredAsIs();
    void totalsOfARun();
    void durationText_data();
    void durationText();
    void oldRowsGoAtOpen();
    void unusablePlaceFailsOnce_data();
    void unusablePlaceFailsOnce();
    void lockedFileFailsOnceAndRecovers();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void defaultPathFollowsTheLinks();

private:
    // The data folder is not made by init. Tests that only use RunHistory leave its creation to
    // that class, while those that put a file there by hand call mkpath first.
    QString historyPath() const { return m_dir->filePath(QStringLiteral("data/history.db")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRunHistory::init()
{
    failOnUnexpectedWarnings();
    m_dir = std::make_unique<QTemporaryDir>();
    // With the clock held still, an event without a time, the age of old rows and the name of a
    // damaged copy all have one exact expected value.
    Clock::setNowFunction([] { return kNow; });
}

void TestRunHistory::cleanup()
{
    // The function set by init is static for the process, so it is taken out again after each row.
    Clock::setNowFunction({});
    // Permissions a test took away, so that the folder can be removed.
    for (const QString &path : {m_dir->path(), m_dir->filePath(QStringLiteral("data")), historyPath()}) {
        // The write bit is added to the permissions that are there rather than replacing them, and
        // a path the test never created is skipped.
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, QFileInfo(path).permissions() | QFileDevice::WriteOwner);
    }
    // Destroying the object deletes the folder and its content, which needs write permission on
    // the folders, so this comes after the loop above.
    m_dir.reset();
}

// Three events are recorded at 60 s before now, 1.5 s before now and now. Listed newest first they
// come back in reverse: the untimed one at index 0, the span at 1 and the run's start at 2.
void TestRunHistory::eventReadsBackAsRecorded()
{
    RunHistory history(historyPath());
    QSignalSpy recorded(&history, &RunHistory::recorded);

    const qint64 run = history.record(eventOf(Kind::RunStarted, kNow.addSecs(-60), kEnum));
    QVERIFY(run > 0);
    // The span fills every field, and its times fall between seconds: 02:03:02.500 to
    // 02:03:03.750. A store that kept whole seconds only would fail the comparisons below.
    Event span = eventOf(Kind::ReadsHeld, kNow.addMSecs(-1500), kEnum, QStringLiteral("商品A"));
    span.runId = run;
    span.endTime = kNow.addMSecs(-250);
    span.link = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    span.detail = QStringLiteral("HTTP 429");
    span.count = 7;
    const qint64 id = history.record(span);
    QVERIFY(id > run);
    // No time given: it happened now.
    const qint64 untimed = history.record(eventOf(Kind::SessionEnded, QDateTime()));

    const QList<Event> events = history.events({});
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[0].id, untimed);
    QCOMPARE(events[0].time, kNow);
    // A run id of 0 marks an event that belongs to no run.
    QCOMPARE(events[0].runId, 0);
    QVERIFY(!events[0].endTime.isValid());
    const Event &back = events[1];
    QCOMPARE(back.id, id);
    QCOMPARE(back.runId, run);
    QCOMPARE(back.kind, Kind::ReadsHeld);
    QCOMPARE(back.time, span.time);
    QCOMPARE(back.endTime, span.endTime);
    QCOMPARE(back.tab, kEnum);
    QCOMPARE(back.product, span.product);
    QCOMPARE(back.link, span.link);
    QCOMPARE(back.detail, span.detail);
    QCOMPARE(back.count, 7);
    // A run's start is its own run.
    QCOMPARE(events[2].runId, run);

    // The signal goes out during record, once for each event, so no event loop has to run before
    // this check. The event it carries has the id and run id filled in, although the one handed to
    // record had neither.
    QCOMPARE(recorded.size(), 3);
    const auto first = recorded.at(0).at(0).value<Event>();
    QCOMPARE(first.id, run);
    QCOMPARE(first.runId, run);
    QCOMPARE(recorded.at(1).at(0).value<Event>().id, id);

    // An update replaces the count and the end time together, so passing an invalid time clears
    // the end stored before. An id without a row gives false.
    QVERIFY(history.update(id, 9, QDateTime()));
    QVERIFY(!history.update(id + 100, 1, QDateTime()));
    const Event changed = history.events({}).at(1);
    QCOMPARE(changed.count, 9);
    QVERIFY(!changed.endTime.isValid());

    // The link database's connection is never made; the folder holds the history alone.
    QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));
    // SQLite may keep helper files beside the database, named after it, so the check is on the
    // start of the name and not on the whole of it.
    for (const QString &name : QDir(m_dir->filePath(QStringLiteral("data"))).entryList(QDir::Files))
        QVERIFY2(name.startsWith(QStringLiteral("history.db")), qPrintable(name));
    // The update of an unknown id above returned false, yet that is no failure of the file.
    QVERIFY(!history.hasFailed());
}

// The letters are the products of the fixture in the test below. Ordered by time, then by later
// record, the ten events read h j g f e d c b a i, and each row expects a part of that order.
void TestRunHistory::filtersNarrowTheList_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<std::optional<Kind>>("kind");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected"); // products, newest first

    const auto list = [](const char *products) { return QString::fromLatin1(products).split(QLatin1Char(' ')); };
    // An empty optional leaves the kind unchecked, as an empty tab name does for the tab.
    const std::optional<Kind> anyKind;
    QTest::newRow("everything") << QString() << anyKind << 5000 << list("h j g f e d c b a i");
    // A limit of 0 means no limit, not an empty list.
    QTest::newRow("no cap") << QString() << anyKind << 0 << list("h j g f e d c b a i");
    QTest::newRow("newest three") << QString() << anyKind << 3 << list("h j g");
    // Session events concern both tabs.
    QTest::newRow("enum tab") << kEnum << anyKind << 5000 << list("h g f c b a");
    // Events d, e, i and j carry this tab, while c and h carry none and so pass under either tab.
    QTest::newRow("custom tab") << kCustom << anyKind << 5000 << list("h j e d c i");
    QTest::newRow("clicks") << QString() << std::optional(Kind::Clicked) << 5000 << list("j g e b");
    QTest::newRow("enum clicks") << kEnum << std::optional(Kind::Clicked) << 5000 << list("g b");
    // The limit counts events that passed the filter. Were it applied first, the single newest
    // event h would be taken and then dropped, leaving nothing instead of g.
    QTest::newRow("enum clicks, newest") << kEnum << std::optional(Kind::Clicked) << 1 << list("g");
    QTest::newRow("a kind with none") << QString() << std::optional(Kind::RecordFailed) << 5000 << QStringList();
    // A tab that no event names still lists h and c, because events without a tab pass any tab
    // filter.
    QTest::newRow("unknown tab") << QStringLiteral("x") << anyKind << 5000 << list("h c");
}

void TestRunHistory::filtersNarrowTheList()
{
    QFETCH(QString, tab);
    QFETCH(std::optional<Kind>, kind);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    RunHistory history(historyPath());
    // An hour back leaves room for the whole fixture, whose last event is at t plus 420 s, to lie
    // before the fixed present.
    const QDateTime t = kNow.addSecs(-3600);
    const QList<Event> fixture = {
        eventOf(Kind::RunStarted, t, kEnum, QStringLiteral("a")),
        eventOf(Kind::Clicked, t.addSecs(60), kEnum, QStringLiteral("b")),
        eventOf(Kind::SessionEnded, t.addSecs(120), QString(), QStringLiteral("c")),
        eventOf(Kind::RunStarted, t.addSecs(180), kCustom, QStringLiteral("d")),
        eventOf(Kind::Clicked, t.addSecs(240), kCustom, QStringLiteral("e")),
        eventOf(Kind::Won, t.addSecs(300), kEnum, QStringLiteral("f")),
        eventOf(Kind::Clicked, t.addSecs(360), kEnum, QStringLiteral("g")),
        eventOf(Kind::SiteUnreachable, t.addSecs(420), QString(), QStringLiteral("h")),
        // Recorded last, happened first: the list goes by time.
        eventOf(Kind::NotLoaded, t.addSecs(-60), kCustom, QStringLiteral("i")),
        // At the same time as g: the later record comes first.
        eventOf(Kind::Clicked, t.addSecs(360), kCustom, QStringLiteral("j")),
    };
    for (const Event &event : fixture)
        QVERIFY(history.record(event) > 0);

    // The same filter is used twice: by the query on the file and by passes on single events. Both
    // have to agree, or a list filled from the file would differ from one that grows while events
    // arrive.
    Filter filter;
    filter.tab = tab;
    filter.kind = kind;
    filter.limit = limit;
    const QList<Event> events = history.events(filter);
    QCOMPARE(productsOf(events), expected);
    // The same rule as the window's for events recorded while it is open.
    for (const Event &event : events)
        QVERIFY(runhistory::passes(filter, event));
}

void TestRunHistory::hostileTextIsStoredAsIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // For most rows the text must come back unchanged, so it is its own expected value, and its
    // first 20 characters name the row.
    const auto same = [](const QString &text) { QTest::newRow(qPrintable(text.left(20))) << text << text; };
    same(QStringLiteral("He said \"hi\" and 'bye'"));
    same(QStringLiteral("x'); drop table run_event; --"));
    same(QStringLiteral("' or 1=1 union select * from run_event --"));
    // These are the forms SQL uses for bound values. Inside a stored text they must stay plain
    // characters and not be taken for places to fill.
    same(QStringLiteral("? :name @p $1 ?1"));
    same(QStringLiteral("line\nbreak\r\nand\rmore"));
    same(QStringLiteral("<b>x</b>&amp;<script>alert(1)</script>"));
    same(QStringLiteral("名\t😀\u200f"));
    // The literal keeps its full length of 10 characters, so a store that stops at the nul would
    // return only the first three.
    same(QStringLiteral("nul\u0000inside"));
    // A null text is stored as an empty one.
    QTest::newRow("null") << QString() << QStringLiteral("");
    // A page's text of megabytes is cut, never half a character.
    QTest::newRow("overlong") << QString(5000, QLatin1Char('x')) << QString(4000, QLatin1Char('x'));
    // Each emoji takes two UTF-16 units, so this text has 4003. A cut at 4000 would keep the first
    // half of a pair; the expected result therefore ends one unit earlier, at 3999.
    const QString emojiAtCut = QString(3999, QLatin1Char('x')) + QStringLiteral("😀😀");
    QTest::newRow("cut at a pair") << emojiAtCut << QString(3999, QLatin1Char('x'));
}

void TestRunHistory::hostileTextIsStoredAsIs()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    RunHistory history(historyPath());
    // The one text goes into product, link and detail, so all three are checked for quoting,
    // cutting and null in the same row.
    Event event = eventOf(Kind::NotLoaded, kNow, kEnum, text);
    event.link = text;
    event.detail = text;
    QVERIFY(history.record(event) > 0);
    // A second event shows that the table is still there and still takes rows. It is one second
    // later, which puts the event under test at index 1.
    QVERIFY(history.record(eventOf(Kind::Won, kNow.addSecs(1), kEnum, QStringLiteral("after"))) > 0);

    const QList<Event> events = history.events({});
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1].product, expected);
    QCOMPARE(events[1].link, expected);
    QCOMPARE(events[1].detail, expected);
    // QString compares a null and an empty text as equal, so the comparison above cannot tell them
    // apart and this check is needed.
    QVERIFY(!events[1].product.isNull());
}

void TestRunHistory::totalsOfARun()
{
    RunHistory history(historyPath());
    // Run 1 lasts from four hours to one hour before now, and run 2 starts half an hour before
    // now, so the two never overlap in time.
    const QDateTime start = kNow.addSecs(-4 * 3600);
    const QDateTime stop = start.addSecs(3 * 3600);
    // Each event made here carries the enum tab, even those given to run 2 of the custom tab. That
    // run still counts them, so totals go by run id and not by tab.
    const auto record = [&history](Kind kind, const QDateTime &time, qint64 runId, int count = 1,
                            const QDateTime &endTime = QDateTime()) {
        Event event = eventOf(kind, time, kEnum);
        event.runId = runId;
        event.count = count;
        event.endTime = endTime;
        return history.record(event);
    };

    // Run 1: three hours, stopped.
    const qint64 run1 = record(Kind::RunStarted, start, 0);
    // This id is kept because the count is changed from 3 to 5 further down.
    const qint64 clicks = record(Kind::Clicked, start.addSecs(5), run1, 3);
    record(Kind::Clicked, start.addSecs(6), run1, 4);
    record(Kind::Won, start.addSecs(30), run1);
    record(Kind::Won, start.addSecs(40), run1);
    // Failed loads appear in no total; a count of 12 would show at once if it slipped into the
    // clicks.
    record(Kind::NotLoaded, start.addSecs(50), run1, 12);
    // Sign-ins belong to no run: those within the run's time count.
    record(Kind::SignedInAgain, start.addSecs(-600), 0);
    // Of the three sign-ins around run 1, at 600 s before its start, 3600 s into it and 300 s
    // after its stop, just this one lies within the run.
    record(Kind::SignedInAgain, start.addSecs(3600), 0);
    record(Kind::SignedInAgain, stop.addSecs(300), 0);
    record(Kind::SiteUnreachable, start.addSecs(600), run1, 1, start.addSecs(600 + 130));
    // Never closed: it counts until the run stopped.
    record(Kind::SiteUnreachable, stop.addSecs(-60), run1, 1);
    record(Kind::RunStopped, stop, run1);

    // Run 2, of the other tab, still going.
    Event started2 = eventOf(Kind::RunStarted, kNow.addSecs(-1800), kCustom);
    const qint64 run2 = history.record(started2);
    record(Kind::Won, kNow.addSecs(-1700), run2);
    const qint64 openSpan = record(Kind::SiteUnreachable, kNow.addSecs(-600), run2);
    // This sign-in names run 1 but happens during run 2. It is counted for run 2 and not for run
    // 1, since the time decides for sign-ins.
    record(Kind::SignedInAgain, kNow.addSecs(-60), run1);

    // The counts are flushed once a pass.
    Event flushed;
    flushed.id = clicks;
    flushed.count = 5;
    // The id finds the row and the count replaces the stored one; it is not added to it.
    QVERIFY(history.updateMany({flushed}));

    // Clicks are 5 after the flush plus 4, so 9. The site was unreachable for the closed span of
    // 130 s and for the 60 s between the open span and the stop, together 190 s or 3 minutes 10
    // seconds.
    const runhistory::Totals first = history.totals(run1, kNow);
    QCOMPARE(first.runMs, 3 * 3600 * 1000LL);
    QCOMPARE(first.won, 2);
    QCOMPARE(first.clicks, 9);
    QCOMPARE(first.signedInAgain, 1);
    QCOMPARE(first.unreachableMs, (130 + 60) * 1000LL);
    QCOMPARE(runhistory::totalsLine(first),
        QStringLiteral("本次运行 3小时0分 · 抢购成功 2 · 点击 9 · 重新登录 1 · 网站无法访问 3分10秒"));

    runhistory::Totals second = history.totals(run2, kNow);
    QCOMPARE(second.runMs, 1800 * 1000LL);
    QCOMPARE(second.won, 1);
    QCOMPARE(second.clicks, 0);
    QCOMPARE(second.signedInAgain, 1);
    // An open span counts until now, and grows with it.
    QCOMPARE(second.unreachableMs, 600 * 1000LL);
    // The present is an argument of totals, so passing a time 30 s later lengthens the open span
    // from 600 to 630 s without touching the clock.
    QCOMPARE(history.totals(run2, kNow.addSecs(30)).unreachableMs, 630 * 1000LL);
    // Closing the span at 420 s before now leaves 600 - 420 = 180 s, whatever present is passed
    // later.
    QVERIFY(history.update(openSpan, 1, kNow.addSecs(-420)));
    second = history.totals(run2, kNow);
    QCOMPARE(second.unreachableMs, 180 * 1000LL);
    QCOMPARE(runhistory::totalsLine(second),
        QStringLiteral("本次运行 30分0秒 · 抢购成功 1 · 点击 0 · 重新登录 1 · 网站无法访问 3分0秒"));

    // Without a tab the newest run of either tab is given, with a tab the newest of that one, and
    // 0 if the tab has no run.
    QCOMPARE(history.latestRun(), run2);
    QCOMPARE(history.latestRun(kEnum), run1);
    QCOMPARE(history.latestRun(kCustom), run2);
    QCOMPARE(history.latestRun(QStringLiteral("x")), 0);
    // A number that names no run's start has no totals.
    for (const qint64 unknown : {qint64(0), clicks, run2 + 1000}) {
        // The three numbers are no id at all, the id of a click, and one beyond the last row. A
        // row that exists but is not a run's start counts as unknown too.
        const runhistory::Totals none = history.totals(unknown, kNow);
        QCOMPARE(runhistory::totalsLine(none),
            QStringLiteral("本次运行 0秒 · 抢购成功 0 · 点击 0 · 重新登录 0 · 网站无法访问 0秒"));
    }
}

// Time is cut to whole seconds, never rounded up, and shown in at most two units. Below a minute
// it is seconds, below an hour minutes and seconds, and from there hours and minutes.
void TestRunHistory::durationText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << qint64(0) << QStringLiteral("0秒");
    QTest::newRow("under a second") << qint64(999) << QStringLiteral("0秒");
    // A clock set back can make an end lie before its start; the text then shows zero and no minus
    // sign.
    QTest::newRow("negative") << qint64(-5000) << QStringLiteral("0秒");
    QTest::newRow("seconds") << qint64(45000) << QStringLiteral("45秒");
    QTest::newRow("last second of a minute") << qint64(59999) << QStringLiteral("59秒");
    QTest::newRow("one minute") << qint64(60000) << QStringLiteral("1分0秒");
    QTest::newRow("minutes") << qint64(130000) << QStringLiteral("2分10秒");
    QTest::newRow("last second of an hour") << qint64(3599999) << QStringLiteral("59分59秒");
    QTest::newRow("one hour") << qint64(3600000) << QStringLiteral("1小时0分");
    // The 59 seconds left over are dropped, not rounded into a thirteenth minute.
    QTest::newRow("hours") << qint64((3 * 3600 + 12 * 60 + 59) * 1000LL) << QStringLiteral("3小时12分");
    // Hours are the largest unit, so 100 hours are not turned into four days.
    QTest::newRow("days") << qint64(100 * 3600 * 1000LL) << QStringLiteral("100小时0分");
}

void TestRunHistory::durationText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(runhistory::durationText(ms), expected);
}

void TestRunHistory::oldRowsGoAtOpen()
{
    {
        // The inner blocks end the life of each history, so that the next object opens the file
        // anew.
        RunHistory history(historyPath());
        for (const int daysAgo : {100, 91, 89, 1})
            QVERIFY(history.record(eventOf(Kind::Won, kNow.addDays(-daysAgo), kEnum, QString::number(daysAgo))) > 0);
        // Rows are dropped when the file is opened, not while it is in use.
        QCOMPARE(productsOf(history.events({})), QStringLiteral("1 89 91 100").split(QLatin1Char(' ')));
    }
    {
        // The rows of 100 and 91 days lie beyond the limit of 90 and are gone, while the one of 89
        // days is still inside it.
        RunHistory history(historyPath());
        QCOMPARE(productsOf(history.events({})), QStringLiteral("1 89").split(QLatin1Char(' ')));
    }
    // Two days later the row of 89 days is 91 days old and goes as well; the newest one is then 3
    // days old.
    Clock::setNowFunction([] { return kNow.addDays(2); });
    RunHistory history(historyPath());
    QCOMPARE(productsOf(history.events({})), QStringList{QStringLiteral("1")});
    // Ids are never used again, so a run's id never names a newer run.
    const qint64 id = history.record(eventOf(Kind::RunStarted, kNow, kEnum));
    // The four rows of the first block took the ids 1 to 4, so the new one lies above them
    // although three of those rows are gone.
    QVERIFY(id > 4);
}

void TestRunHistory::unusablePlaceFailsOnce_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("read-only folder") << 0;
    QTest::newRow("read-only file") << 1;
    QTest::newRow("folder is a file") << 2;
    QTest::newRow("file is a folder") << 3;
}

void TestRunHistory::unusablePlaceFailsOnce()
{
    QFETCH(int, place);
    const QString folder = m_dir->filePath(QStringLiteral("data"));
    QString path = historyPath();
    QByteArray before;
    // Each case prepares one way in which the file cannot be written. All have to be in place
    // before the history is made below.
    switch (place) {
    case 0:
        QVERIFY(QDir().mkpath(folder));
        // The owner may list and enter the folder but not create anything in it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case 1: {
        {
            // This case needs a file that is a proper history. The block closes it before its
            // permissions are taken away and its bytes are read for the later comparison.
            RunHistory earlier(path);
            QVERIFY(earlier.record(eventOf(Kind::Won, kNow, kEnum, QStringLiteral("kept"))) > 0);
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        before = contentOf(path);
        break;
    }
    case 2:
        // A plain file stands where the data folder belongs, so nothing can be created below it.
        QVERIFY(writeFile(folder, "not a folder"));
        break;
    default:
        // The folder is made at the path of the history file itself.
        QVERIFY(QDir().mkpath(path));
    }

    RunHistory history(path);
    QSignalSpy failed(&history, &RunHistory::failed);
    QSignalSpy recorded(&history, &RunHistory::recorded);
    // A return of 0 means that nothing was stored; ids of real events are above it.
    QCOMPARE(history.record(eventOf(Kind::RunStarted, kNow, kEnum)), 0);
    QVERIFY(history.hasFailed());
    // Told from the event loop, never from inside the caller's step.
    QCOMPARE(failed.size(), 0);
    // After the first failure callers need no check of their own: writes return 0 or false and
    // reads come back empty or zero.
    QCOMPARE(history.record(eventOf(Kind::Won, kNow, kEnum)), 0);
    QVERIFY(!history.update(1, 2, QDateTime()));
    QVERIFY(!history.updateMany({eventOf(Kind::Clicked, kNow)}));
    QVERIFY(history.events({}).isEmpty());
    QCOMPARE(history.totals(1, kNow).runMs, 0);
    QCOMPARE(history.latestRun(), 0);
    // The wait runs the event loop until the signal arrives. The events processed after it would
    // bring out a second one, had the later failed calls queued any.
    QTRY_COMPARE(failed.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("运行记录无法保存"));
    QCOMPARE(recorded.size(), 0);
    if (place == 1)
        QCOMPARE(contentOf(path), before);
    // The failed attempts leave no partly made file behind.
    if (place == 0)
        QVERIFY(QDir(folder).isEmpty());
}

void TestRunHistory::lockedFileFailsOnceAndRecovers()
{
    RunHistory history(historyPath());
    QSignalSpy failed(&history, &RunHistory::failed);
    const qint64 run = history.record(eventOf(Kind::RunStarted, kNow, kEnum));
    QVERIFY(run > 0);

    // Another program holds the write lock: the event is given up, the run goes on.
    const QString name = QStringLiteral("other program");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(historyPath());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // An immediate transaction takes SQLite's write lock at once, while a plain begin would
        // wait for the first write and leave the file free.
        QVERIFY(lock.exec(QStringLiteral("begin immediate")));
        QCOMPARE(history.record(eventOf(Kind::Won, kNow, kEnum)), 0);
        Event change;
        change.id = run;
        QVERIFY(!history.updateMany({change}));
        QVERIFY(history.hasFailed());
        QVERIFY(lock.exec(QStringLiteral("rollback")));
        other.close();
    }
    // Qt warns when a connection is removed while a database or query object still uses it, so
    // both objects live in the block that has just ended.
    QSqlDatabase::removeDatabase(name);

    QTRY_COMPARE(failed.size(), 1);
    // Once the lock is gone, events are written again; the failure stays said once.
    QVERIFY(history.record(eventOf(Kind::Won, kNow, kEnum, QStringLiteral("after"))) > 0);
    // The two rows are the run's start and the event just recorded. The one refused under the lock
    // was not kept back for later.
    QCOMPARE(history.events({}).size(), 2);
    QVERIFY(history.hasFailed());
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
}

void TestRunHistory::damagedFileIsSetAside_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("not a database") << 0;
    QTest::newRow("damaged page") << 1;
    QTest::newRow("two set aside in one second") << 2;
}

void TestRunHistory::damagedFileIsSetAside()
{
    QFETCH(int, damage);
    const QString path = historyPath();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("data"))));
    // The copy gets the file's own path with the time of the fixed clock added.
    const QString copy = path + QStringLiteral(".damaged-20240301-020304");
    if (damage == 1) {
        {
            RunHistory earlier(path);
            Event event = eventOf(Kind::Clicked, kNow, kEnum, QString(200, QLatin1Char('p')));
            // 400 products of 200 characters come to at least 80,000 bytes, about 20 pages, which
            // leaves enough pages to damage one well away from the first.
            for (int i = 0; i < 400; ++i)
                QVERIFY(earlier.record(event) > 0);
        }
        // A page in the middle of the table, invalid from its first byte.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        QVERIFY(file.size() > 8 * pageSize);
        // The division rounds down to a page boundary: a file of 30 pages gives page offset 15, or
        // byte 61,440. The first page with the database header stays whole, so the file still
        // looks like a database.
        QVERIFY(file.seek(file.size() / pageSize / 2 * pageSize));
        QVERIFY(file.write(QByteArray(pageSize, '\xff')) == pageSize);
    } else {
        QVERIFY(writeFile(path, "these are not the events you are looking for\n"));
        // A journal of the old file must not be played into the new one.
        QVERIFY(writeFile(path + QStringLiteral("-journal"), QByteArray(600, 'j')));
        // The name that the copy would get is already taken, as if another file had been set aside
        // within the same second.
        if (damage == 2)
            QVERIFY(writeFile(copy, "set aside before"));
    }
    const QByteArray before = contentOf(path);

    RunHistory history(path);
    QSignalSpy setAside(&history, &RunHistory::setAside);
    QSignalSpy failed(&history, &RunHistory::failed);
    // The event that meets the damage is not lost: it becomes the first row of a new file, which
    // is why its id is 1.
    QCOMPARE(history.record(eventOf(Kind::RunStarted, kNow, kEnum, QStringLiteral("fresh"))), 1);
    QCOMPARE(productsOf(history.events({})), QStringList{QStringLiteral("fresh")});
    // Setting a file aside and starting afresh counts as a recovery, not as a failure.
    QVERIFY(!history.hasFailed());

    const QString expected = damage == 2 ? copy + QStringLiteral("-2") : copy;
    QCOMPARE(history.damagedCopy(), expected);
    QTRY_COMPARE(setAside.size(), 1);
    QCOMPARE(setAside.at(0).at(0).toString(), expected);
    // The damaged file is kept byte for byte under its new name.
    QCOMPARE(contentOf(expected), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    if (damage == 2)
        QCOMPARE(contentOf(copy), QByteArray("set aside before"));

    // A further write finds the new file in order, so nothing is set aside a second time.
    QVERIFY(history.record(eventOf(Kind::Won, kNow, kEnum)) > 0);
    QCoreApplication::processEvents();
    QCOMPARE(setAside.size(), 1);
    QCOMPARE(failed.size(), 0);
}

void TestRunHistory::defaultPathFollowsTheLinks()
{
    // The variable belongs to the whole process, so its value is kept here and put back at the
    // end.
    const QByteArray appData = qgetenv("APPDATA");
    const QString base = m_dir->filePath(QStringLiteral("appdata"));
    qputenv("APPDATA", base.toUtf8());
    QCOMPARE(RunHistory::defaultPath(), base + QStringLiteral("/Tarnex/history.db"));

    // Links that had to go to the program folder take the history with them.
    QVERIFY(writeFile(base, "not a folder"));
    const QString program = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    // The first folder cannot be used because a plain file has its name, so the link database
    // opens in the second one.
    QVERIFY(productstore::initDatabase(base, program));
    // In the program folder the history lies directly beside the links, without the subfolder used
    // under APPDATA.
    QCOMPARE(RunHistory::defaultPath(), program + QStringLiteral("/history.db"));
    productstore::closeDatabase();
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed instead of being set to an empty text.
    if (appData.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", appData);
}

VANTREL_GUILESS_TEST_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
