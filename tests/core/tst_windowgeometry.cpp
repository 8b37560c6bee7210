/*
 * Checks the arithmetic behind a frameless-style window: reading and writing its stored rectangle,
 * choosing where it starts, finding the edges near the pointer and resizing by a dragged edge. The
 * functions take positions, sizes and screen rectangles as plain arguments, so the rows can
 * describe desktops that the test machine does not have. Each data function fills the table that
 * the test of the same name reads back by column. A width of 1060 and a height of 600 serve
 * throughout as the window's first and smallest size.
 */
#include "core/windowgeometry.h"

#include "support/testmain.h"

#include <QTest>

#include <optional>

using namespace windowgeometry;

// Lets the test table hold Qt::Edges in a QVariant; it has to come before the first addColumn or
// QFETCH with that type.
Q_DECLARE_METATYPE(Qt::Edges)

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void storedForm_data();
    void storedForm();
    void startGeometry_data();
    void startGeometry();
    void edgesUnderThePointer_data();
    void edgesUnderThePointer();
    void dragOnAnEdge_data();
    void dragOnAnEdge();
};

void TestWindowGeometry::storedForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("as written") << "10,20,1100,650" << true << QRect(10, 20, 1100, 650);
    QTest::newRow("blanks around the numbers") << " 10 , 20 ,1100, 650 " << true << QRect(10, 20, 1100, 650);
    // Screens left of or above the primary one have negative coordinates, so x and y may be
    // negative. Width and height must be above zero.
    QTest::newRow("left of the primary screen") << "-1200,-40,1100,650" << true << QRect(-1200, -40, 1100, 650);
    QTest::newRow("empty") << "" << false << QRect();
    QTest::newRow("three numbers") << "10,20,1100" << false << QRect();
    QTest::newRow("five numbers") << "10,20,1100,650,1" << false << QRect();
    QTest::newRow("words") << "left,top,wide,high" << false << QRect();
    QTest::newRow("a fraction") << "10,20,1100.5,650" << false << QRect();
    QTest::newRow("no width") << "10,20,0,650" << false << QRect();
    QTest::newRow("negative height") << "10,20,1100,-650" << false << QRect();
    // QRect's right edge is x + width - 1: past int it would overflow.
    QTest::newRow("beyond any desktop") << "2147483000,0,1100,650" << false << QRect();
    // Here the number itself does not fit an int. In the row before, each number fits and only the
    // sum does not: 2147483000 + 1100 - 1 is more than 2147483647.
    QTest::newRow("beyond int") << "99999999999,0,1100,650" << false << QRect();
}

void TestWindowGeometry::storedForm()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QFETCH(QRect, expected);
    const std::optional<QRect> decoded = decodeGeometry(stored);
    // QCOMPARE leaves the function on a mismatch, so the optional is read below only when it holds
    // a value.
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(*decoded, expected);
        // The round trip compares rectangles, not text, since the blanks in a stored form are not
        // part of the rectangle.
        QCOMPARE(decodeGeometry(encodeGeometry(expected)), decoded);
    }
}

void TestWindowGeometry::startGeometry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("primaryArea");
    QTest::addColumn<QRect>("expected");

    const QRect laptop(0, 0, 1280, 800);
    const QRect monitor(1280, 0, 1920, 1080);
    // The laptop's screen less a panel along its bottom.
    const QRect laptopArea(0, 0, 1280, 770);
    // 1060 x 600 centred on the laptop's area.
    const QRect centred(110, 85, 1060, 600);
    const QList<QRect> both{laptop, monitor};
    const QList<QRect> laptopOnly{laptop};

    QTest::newRow("on the one screen") << "50,60,1100,650" << laptopOnly << laptopArea << QRect(50, 60, 1100, 650);
    // The stored rectangle covers the panel's strip too, so it is held against the whole screens,
    // not against the primary area.
    QTest::newRow("maximised to the whole screen") << "0,0,1280,800" << laptopOnly << laptopArea << laptop;
    QTest::newRow("on the second screen") << "1400,100,1500,900" << both << laptopArea << QRect(1400, 100, 1500, 900);
    // Reaches from x 800 to 2000, over the seam at 1280. Neither screen holds it alone, but
    // together they cover it.
    QTest::newRow("across both screens") << "800,100,1200,650" << both << laptopArea << QRect(800, 100, 1200, 650);
    QTest::newRow("the second screen taken away") << "1400,100,1500,900" << laptopOnly << laptopArea << centred;
    // 300 + 1100 = 1400 is past the laptop's 1280. A rectangle that is partly off is dropped for
    // the centred one, not shifted back.
    QTest::newRow("partly past the right edge") << "300,60,1100,650" << laptopOnly << laptopArea << centred;
    QTest::newRow("above the top") << "50,-10,1100,650" << laptopOnly << laptopArea << centred;
    // 400 + 700 = 1100 is past the monitor's 1080, though the width fits between 1280 and 3200.
    QTest::newRow("below the monitor's lower edge, beside the laptop")
        << "1400,400,1500,700" << both << laptopArea << centred;
    QTest::newRow("smaller than the first size") << "50,60,900,500" << laptopOnly << laptopArea << centred;
    QTest::newRow("nothing stored") << "" << laptopOnly << laptopArea << centred;
    QTest::newRow("no geometry") << "x,y" << laptopOnly << laptopArea << centred;
    // An empty screen list covers nothing, so even a good stored rectangle is not used.
    QTest::newRow("no screens known") << "50,60,1100,650" << QList<QRect>() << laptopArea << centred;
    // Plain centring would give x = (800 - 1060) / 2 = -130, so the position is held at the area's
    // left edge and the size is kept.
    QTest::newRow("a screen smaller than the window keeps its top left on it")
        << "" << QList<QRect>{QRect(0, 0, 800, 600)} << QRect(0, 0, 800, 600) << QRect(0, 0, 1060, 600);
    // Centring counts from the area's own corner: 1280 + (1920 - 1060) / 2 = 1710, and (1050 -
    // 600) / 2 = 225.
    QTest::newRow("a primary screen right of another")
        << "" << both << QRect(1280, 0, 1920, 1050) << QRect(1710, 225, 1060, 600);
}

void TestWindowGeometry::startGeometry()
{
    QFETCH(QString, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, primaryArea);
    QFETCH(QRect, expected);
    QCOMPARE(windowgeometry::startGeometry(stored, screens, primaryArea, QSize(1060, 600)), expected);
}

void TestWindowGeometry::edgesUnderThePointer_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("border");
    QTest::addColumn<Qt::Edges>("expected");
    // Typed parameters let the rows below pass points and empty edge sets as bare braces, which
    // the stream operator could not take.
    const auto row = [](const char *name, QPoint pos, int border, Qt::Edges edges) {
        QTest::newRow(name) << pos << border << edges;
    };
    // With a border of 5 the left band is x 0 to 4, the right band 1055 to 1059 and the bottom
    // band 595 to 599. A corner is where two bands meet.
    row("top left corner", {0, 0}, 5, Qt::LeftEdge | Qt::TopEdge);
    row("left edge", {4, 300}, 5, Qt::LeftEdge);
    row("just inside the left edge", {5, 300}, 5, {});
    row("right edge", {1055, 300}, 5, Qt::RightEdge);
    row("just inside the right edge", {1054, 300}, 5, {});
    row("top edge", {530, 4}, 5, Qt::TopEdge);
    row("bottom edge", {530, 599}, 5, Qt::BottomEdge);
    row("bottom right corner", {1059, 599}, 5, Qt::RightEdge | Qt::BottomEdge);
    row("top right corner", {1058, 1}, 5, Qt::RightEdge | Qt::TopEdge);
    row("middle", {530, 300}, 5, {});
    // y = 0 lies in the top band, but a point outside the window gives no edge at all.
    row("outside the window", {-1, 0}, 5, {});
    row("past the bottom", {530, 600}, 5, {});
    row("no border", {0, 0}, 0, {});
}

void TestWindowGeometry::edgesUnderThePointer()
{
    QFETCH(QPoint, pos);
    QFETCH(int, border);
    QFETCH(Qt::Edges, expected);
    QCOMPARE(edgesAt(pos, QSize(1060, 600), border), expected);
}

void TestWindowGeometry::dragOnAnEdge_data()
{
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    const auto row = [](const char *name, Qt::Edges edges, QPoint delta, QRect expected) {
        QTest::newRow(name) << edges << delta << expected;
    };
    // From 100,100 1200 x 700, no smaller than 1060 x 600.
    row("right edge out", Qt::RightEdge, {50, 9}, {100, 100, 1250, 700});
    row("right edge in, stopped at the smallest", Qt::RightEdge, {-500, 0}, {100, 100, 1060, 700});
    row("left edge out", Qt::LeftEdge, {-30, 0}, {70, 100, 1230, 700});
    // The width would be 1200 - 500 = 700 and is held at 1060. The right edge stays at 100 + 1200
    // = 1300, so x becomes 1300 - 1060 = 240, not 600.
    row("left edge in, the right edge stays", Qt::LeftEdge, {500, 0}, {240, 100, 1060, 700});
    row("top left corner out", Qt::TopEdge | Qt::LeftEdge, {-10, -20}, {90, 80, 1210, 720});
    // The height would be 500 and is held at 600; with the bottom fixed at 800, y becomes 200.
    row("top edge in, the bottom edge stays", Qt::TopEdge, {0, 200}, {100, 200, 1200, 600});
    // The sideways part of the drag, 7, is ignored because neither side edge is held.
    row("bottom edge out", Qt::BottomEdge, {7, 40}, {100, 100, 1200, 740});
    row("bottom right corner in", Qt::BottomEdge | Qt::RightEdge, {-300, -300}, {100, 100, 1060, 600});
    row("no edge", {}, {40, 40}, {100, 100, 1200, 700});
}

void TestWindowGeometry::dragOnAnEdge()
{
    QFETCH(Qt::Edges, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(resizedGeometry(QRect(100, 100, 1200, 700), edges, delta, QSize(1060, 600)), expected);
}

VANTREL_GUILESS_TEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
