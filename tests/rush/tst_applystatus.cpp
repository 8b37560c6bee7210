/*
 * Checks three functions by table: the one that turns a button caption into status cells, the one
 * that puts a default in place of a blank caption, and the one that builds the address with a time
 * in it. Each _data slot fills the rows and the slot of the same name runs once per row. Nothing
 * is shared between rows, so their order is free.
 */
#include "rush/applystatus.h"

#include "support/testmain.h"

#include <QTest>

// Lets a RunKind travel through the QVariant cells of the data table; addColumn and QFETCH need
// this for the kind column.
Q_DECLARE_METATYPE(RunKind)

class TestApplyStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void rules_data();
    void rules();
    void emptyCaptionMeansChance_data();
    void emptyCaptionMeansChance();
    void address_data();
    void address();
};

namespace {
// The alpha is written out because QCOMPARE on a QColor compares the whole value, not just how it
// looks.
const QColor red(255, 0, 0, 255);
const QColor blue(0, 0, 204, 255);
} // namespace

void TestApplyStatus::rules_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("option");
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("stateColor");
    QTest::addColumn<bool>("stateBold");

    const auto e = RunKind::Enumerated;
    const auto c = RunKind::Custom;
    // The 3 in these texts is the count that rules() passes for every row.
    QTest::newRow("success") << "抢购成功" << 0 << e << true << "正在抢购(第3次)"
                             << "已抢购" << red << true;
    QTest::newRow("rushing prefix") << "抢购中(已有12人申请)" << 0 << e << true << "正在抢购(第3次)"
                                    << "已抢购" << red << true;
    // 抢购中 stands inside this caption but not at its start, so no rule applies and no update comes
    // back.
    QTest::newRow("rushing inside, not a prefix") << "正在抢购中" << 1 << e << false << ""
                                                  << "" << QColor() << false;
    QTest::newRow("chance, option on") << "还有机会" << 1 << e << true << "正在申请(第3次)"
                                       << "还有机会" << red << true;
    QTest::newRow("chance, option off") << "还有机会" << 0 << e << false << ""
                                        << "" << QColor() << false;
    // Only 1 turns the option on; 2 gives the same result as 0.
    QTest::newRow("chance, option 2 is off") << "还有机会" << 2 << e << false << ""
                                             << "" << QColor() << false;
    QTest::newRow("soon") << "即将上线" << 0 << e << true << "即将上线(检测第3次)"
                          << "即将上线" << red << true;
    QTest::newRow("ended") << "活动结束" << 1 << e << true << "继续抢购(第3次)"
                           << "活动结束" << red << true;
    QTest::newRow("open") << "我要抢购" << 0 << e << true << "正在抢购(第3次)"
                          << "我要抢购" << red << true;
    QTest::newRow("unknown caption") << "立即领取" << 1 << e << false << ""
                                     << "" << QColor() << false;
    QTest::newRow("padded caption is not exact") << " 我要抢购" << 0 << e << false << ""
                                                 << "" << QColor() << false;
    QTest::newRow("custom: chance, option on") << "还有机会" << 1 << c << true << "正在申请(第3次)"
                                               << "还有机会" << blue << false;
    // The kinds part here: an enumerated run gives no update for this caption and option, a custom
    // one reports 失败, without a count, and ends the product.
    QTest::newRow("custom: chance, option off") << "还有机会" << 0 << c << true << "失败"
                                                << "活动结束" << red << true;
    QTest::newRow("custom: success as enumerated") << "抢购成功" << 0 << c << true << "正在抢购(第3次)"
                                                   << "已抢购" << red << true;
}

void TestApplyStatus::rules()
{
    QFETCH(QString, caption);
    QFETCH(int, option);
    QFETCH(RunKind, kind);
    QFETCH(bool, changes);

    const std::optional<ApplyStatusUpdate> update = applyStatusFor(caption, option, 3, kind);
    QCOMPARE(update.has_value(), changes);
    // Rows without an update stop here, since reading through an empty optional is undefined.
    // Their blank texts and invalid colours are only fillers.
    if (!changes)
        return;
    QFETCH(QString, status);
    QFETCH(QString, state);
    QFETCH(QColor, stateColor);
    QFETCH(bool, stateBold);
    // The status cell is red and bold in every row with an update, even where the product state is
    // blue and plain. The extra parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    QCOMPARE(update->applyStatus, (StatusCell{status, red, true}));
    QCOMPARE(update->productState.text, state);
    QCOMPARE(update->productState.color, stateColor);
    QCOMPARE(update->productState.bold, stateBold);
}

void TestApplyStatus::emptyCaptionMeansChance_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("effective");
    QTest::newRow("empty") << ""
                           << "还有机会";
    QTest::newRow("blanks and a line break") << " \n\t"
                                             << "还有机会";
    // Blanks decide only whether a caption counts as empty; one with text comes back with its
    // blanks, and the rules then compare it as it stands.
    QTest::newRow("text kept untrimmed") << " 我要抢购 "
                                         << " 我要抢购 ";
}

void TestApplyStatus::emptyCaptionMeansChance()
{
    QFETCH(QString, caption);
    QFETCH(QString, effective);
    QCOMPARE(effectiveButtonText(caption), effective);
}

void TestApplyStatus::address_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("address");
    // The time is written as HH:mm:ss and the second follows once more without its zero: 09:05:07
    // and then 7 give 09:05:077.
    QTest::newRow("second repeated unpadded")
        << "http://s/goods/1.html" << QTime(9, 5, 7) << "http://s/goods/1.html?time=09:05:077";
    QTest::newRow("two-digit second") << "http://s/g" << QTime(23, 59, 42) << "http://s/g?time=23:59:4242";
    QTest::newRow("link with a query still gets ?time=")
        << "http://s/g?id=4" << QTime(0, 0, 0) << "http://s/g?id=4?time=00:00:000";
}

void TestApplyStatus::address()
{
    QFETCH(QString, link);
    QFETCH(QTime, time);
    QFETCH(QString, address);
    QCOMPARE(applyAddress(link, time), address);
}

VANTREL_GUILESS_TEST_MAIN(TestApplyStatus)
#include "tst_applystatus.moc"
