// The history window's rows: cell texts, events recorded while it is open and
// counts that change, without a widget.

#include "dialogs/historymodel.h"

#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using runhistory::Event;
using runhistory::Kind;

namespace {

const QString kEnum = QStringLiteral("枚举抢购");
const QString kCustom = QStringLiteral("自定义抢购");
// The start of every event here; expected end times are counted from 10:00:00.
const QDateTime kAt(QDate(2024, 3, 1), QTime(10, 0, 0));

// The id stays 0 where a test does not look events up by it. changesReachTheirRows() passes real
// ones, since changes are matched by id.
Event eventOf(Kind kind, const QString &tab, const QString &product, qint64 id = 0)
{
    Event event;
    event.id = id;
    event.kind = kind;
    event.time = kAt;
    event.tab = tab;
    event.product = product;
    return event;
}

QStringList productsIn(const HistoryModel &model)
{
    QStringList products;
    for (int row = 0; row < model.rowCount(); ++row)
        products << model.index(row, HistoryModel::ProductColumn).data().toString();
    return products;
}

// Parses the tooltip as rich text and returns what a reader would see. Properly escaped text comes
// back as written, while a raw <b> would be taken as markup and vanish, failing the comparison.
QString plainTooltip(const HistoryModel &model, int row, int column)
{
    QTextDocument document;
    document.setHtml(model.index(row, column).data(Qt::ToolTipRole).toString());
    return document.toPlainText();
}

} // namespace

class TestHistoryModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void detailText_data();
    void detailText();
    void cellsShowOneLineAndTooltipsTheWholeText();
    void recordedEventsGoOnTopUnderTheFilter();
    void changesReachTheirRows();
};

// Clicks show their count, and spans show start, end and length, with a detail added after a dot.
// A stopped run or a failed load shows its detail alone, so the count of 3 in the "not loaded" row
// does not appear.
void TestHistoryModel::detailText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("endSecs"); // -1: no end
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");
    QTest::newRow("clicked") << int(Kind::Clicked) << -1 << 12 << QString() << QStringLiteral("点击 12 次");
    QTest::newRow("stopped") << int(Kind::RunStopped) << -1 << 1 << QStringLiteral("暂停") << QStringLiteral("暂停");
    QTest::newRow("not loaded") << int(Kind::NotLoaded) << -1 << 3 << QStringLiteral("HTTP 502")
                                << QStringLiteral("HTTP 502");
    // 130 seconds after 10:00:00 is 10:02:10, written as 2 minutes 10 seconds.
    QTest::newRow("closed span") << int(Kind::SiteUnreachable) << 130 << 1 << QString()
                                 << QStringLiteral("10:00:00 – 10:02:10 (2分10秒)");
    QTest::newRow("open span") << int(Kind::SiteUnreachable) << -1 << 1 << QString()
                               << QStringLiteral("10:00:00 起(进行中)");
    // 3 * 3600 + 720 is 11520 seconds, or 3 hours 12 minutes, so the span ends at 13:12:00.
    QTest::newRow("span with detail") << int(Kind::ReadsHeld) << 3 * 3600 + 720 << 1 << QStringLiteral("HTTP 429")
                                      << QStringLiteral("10:00:00 – 13:12:00 (3小时12分) · HTTP 429");
    QTest::newRow("open span with detail") << int(Kind::ReadsHeld) << -1 << 1 << QStringLiteral("HTTP 503")
                                           << QStringLiteral("10:00:00 起(进行中) · HTTP 503");
}

void TestHistoryModel::detailText()
{
    QFETCH(int, kind);
    QFETCH(int, endSecs);
    QFETCH(int, count);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    Event event = eventOf(Kind(kind), kEnum, QStringLiteral("商品"));
    // With -1 the end time is left unset, and an invalid end time is what makes the span read as
    // still in progress.
    if (endSecs >= 0)
        event.endTime = kAt.addSecs(endSecs);
    event.count = count;
    event.detail = detail;
    QCOMPARE(HistoryModel::cellText(event, HistoryModel::DetailColumn), expected);
}

void TestHistoryModel::cellsShowOneLineAndTooltipsTheWholeText()
{
    HistoryModel model;
    // The line break must turn into a space in the cell but stay in the tooltip, and the tags test
    // that both show page text literally.
    Event event = eventOf(Kind::Won, kCustom, QStringLiteral("<b>新品</b>\n第二行"));
    event.link = QStringLiteral("http://127.0.0.1:9/goods/1.html");
    event.detail = QStringLiteral("申请成功 & <i>谢谢</i>");
    model.setEvents({event}, {});

    QCOMPARE(model.columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringLiteral("时间 标签页 类型 商品 详情").split(QLatin1Char(' ')));

    const auto cell = [&model](int column) { return model.index(0, column).data().toString(); };
    QCOMPARE(cell(HistoryModel::TimeColumn), QStringLiteral("2024-03-01 10:00:00"));
    QCOMPARE(cell(HistoryModel::TabColumn), kCustom);
    QCOMPARE(cell(HistoryModel::KindColumn), QStringLiteral("抢购成功"));
    QCOMPARE(cell(HistoryModel::ProductColumn), QStringLiteral("<b>新品</b> 第二行"));
    // The cell holds the raw text, with "&" and the tags unescaped. Escaping belongs to the
    // tooltip alone.
    QCOMPARE(cell(HistoryModel::DetailColumn), event.detail);
    // Page texts are shown as written, never read as markup.
    QCOMPARE(plainTooltip(model, 0, HistoryModel::ProductColumn), event.product + QLatin1Char('\n') + event.link);
    QCOMPARE(plainTooltip(model, 0, HistoryModel::DetailColumn), event.detail);
    // An empty cell has no tooltip.
    Event session = eventOf(Kind::SessionEnded, QString(), QString());
    model.setEvents({session}, {});
    QVERIFY(!model.index(0, HistoryModel::TabColumn).data(Qt::ToolTipRole).isValid());
}

// The filter keeps one tab and at most three rows. An event of another tab is dropped without a
// signal, but one with no tab, such as the end of a session, is let in.
void TestHistoryModel::recordedEventsGoOnTopUnderTheFilter()
{
    HistoryModel model;
    runhistory::Filter filter;
    filter.tab = kEnum;
    filter.limit = 3;
    model.setEvents(
        {eventOf(Kind::Clicked, kEnum, QStringLiteral("b")), eventOf(Kind::Clicked, kEnum, QStringLiteral("a"))},
        filter);
    // Attached after the first setEvents(), so it counts only the rows that addRecorded() inserts.
    QSignalSpy inserted(&model, &HistoryModel::rowsInserted);

    model.addRecorded(eventOf(Kind::Clicked, kCustom, QStringLiteral("other tab")));
    QCOMPARE(inserted.size(), 0);
    model.addRecorded(eventOf(Kind::SessionEnded, QString(), QStringLiteral("session")));
    QCOMPARE(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row; 0 means the event went on top.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    // Past the limit the oldest row goes.
    model.addRecorded(eventOf(Kind::Won, kEnum, QStringLiteral("c")));
    // The rows were b, a, then session, b, a. Adding c makes four, one over the limit, so a leaves
    // at the bottom.
    QCOMPARE(productsIn(model), QStringLiteral("c session b").split(QLatin1Char(' ')));

    // With a kind set as well, both conditions must hold: the click is refused although its tab
    // matches.
    filter.kind = Kind::Won;
    model.setEvents({}, filter);
    model.addRecorded(eventOf(Kind::Clicked, kEnum, QStringLiteral("not won")));
    model.addRecorded(eventOf(Kind::Won, kEnum, QStringLiteral("won")));
    QCOMPARE(productsIn(model), QStringList{QStringLiteral("won")});
}

void TestHistoryModel::changesReachTheirRows()
{
    HistoryModel model;
    Event span = eventOf(Kind::SiteUnreachable, QString(), QString(), 7);
    // The ids 9, 7 and 5 stand in rows 0, 1 and 2, and the changes arrive in another order, so a
    // match by position would fail.
    model.setEvents({eventOf(Kind::Clicked, kEnum, QStringLiteral("a"), 9), span,
                        eventOf(Kind::Clicked, kEnum, QStringLiteral("b"), 5)},
        {});
    QSignalSpy changed(&model, &HistoryModel::dataChanged);

    // A change carries just an id and the new values. Its kind and start time are not set, yet the
    // row must still read as a click or as a span from 10:00:00, so those have to stay as they
    // were in the model.
    Event clicks;
    clicks.id = 5;
    clicks.count = 40;
    Event closed;
    closed.id = 7;
    closed.count = 1;
    closed.endTime = kAt.addSecs(45);
    Event unknown;
    unknown.id = 99;
    model.applyChanges({clicks, closed, unknown});

    // Two signals for three changes: id 99 belongs to no row and is passed over.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model.index(2, HistoryModel::DetailColumn).data().toString(), QStringLiteral("点击 40 次"));
    QCOMPARE(
        model.index(1, HistoryModel::DetailColumn).data().toString(), QStringLiteral("10:00:00 – 10:00:45 (45秒)"));
    // Row 0 was not in the changes, and its 1 is the count an event starts with.
    QCOMPARE(model.index(0, HistoryModel::DetailColumn).data().toString(), QStringLiteral("点击 1 次"));
}

// The tooltip helper builds a QTextDocument, whose fonts need a GUI application, so the guiless
// main would not do here.
VANTREL_TEST_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
