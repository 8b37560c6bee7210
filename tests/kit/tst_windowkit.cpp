#include "app/dropshadowwidget.h"
#include "kit/ctoolbutton.h"
#include "kit/mylabel.h"
#include "kit/pushbutton2.h"
#include "kit/titlewidget.h"

#include <QtTest>

class TestWindowKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void imageButtonTakesPictureSize();
    void imageButtonClicks_data();
    void imageButtonClicks();
    void toolButtonEmitsOncePerClick_data();
    void toolButtonEmitsOncePerClick();
    void titleBarMinimiseSignal();
    void dragging_data();
    void dragging();

private:
    QTemporaryDir m_dir;
};

void TestWindowKit::initTestCase()
{
    QImage picture(27, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_dir.filePath(QStringLiteral("min.png"))));
    picture.fill(Qt::green);
    QVERIFY(picture.save(m_dir.filePath(QStringLiteral("min_hover.png"))));
    QVERIFY(QImage(16, 16, QImage::Format_ARGB32).save(m_dir.filePath(QStringLiteral("tool.png"))));
}

void TestWindowKit::imageButtonTakesPictureSize()
{
    PushButton2 button;
    button.setImagePath(m_dir.filePath(QStringLiteral("min")));
    QCOMPARE(button.size(), QSize(27, 20));
    QCOMPARE(PushButton2::findPicture(m_dir.filePath(QStringLiteral("min"))), m_dir.filePath(QStringLiteral("min.png")));

    PushButton2 missing;
    missing.setImagePath(m_dir.filePath(QStringLiteral("absent")));
    QCOMPARE(missing.size(), QSize(0, 0));
}

void TestWindowKit::imageButtonClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left press and release inside") << int(Qt::LeftButton) << QPoint(5, 5) << 1;
    QTest::newRow("left press, release outside") << int(Qt::LeftButton) << QPoint(200, 200) << 0;
    QTest::newRow("right button") << int(Qt::RightButton) << QPoint(5, 5) << 0;
}

void TestWindowKit::imageButtonClicks()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);
    QWidget window;
    auto *b = new PushButton2(&window);
    b->setImagePath(m_dir.filePath(QStringLiteral("min")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(b, &PushButton2::clicked);

    QTest::mousePress(b, Qt::MouseButton(button), {}, QPoint(5, 5));
    if (button == Qt::LeftButton)
        QCOMPARE(b->imageState(), int(PushButton2::Pressed));
    QTest::mouseRelease(b, Qt::MouseButton(button), {}, releaseAt);
    QCOMPARE(clicked.size(), clicks);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    QCOMPARE(b->imageState(), int(PushButton2::Normal));
}

void TestWindowKit::toolButtonEmitsOncePerClick_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("onCaption");
    QTest::newRow("left on button") << int(Qt::LeftButton) << false;
    QTest::newRow("right on button") << int(Qt::RightButton) << false;
    QTest::newRow("left on caption") << int(Qt::LeftButton) << true;
}

void TestWindowKit::toolButtonEmitsOncePerClick()
{
    QFETCH(int, button);
    QFETCH(bool, onCaption);
    CToolButton tool(m_dir.filePath(QStringLiteral("tool.png")), nullptr, 70);
    tool.setCaption(QStringLiteral("<font color='yellow'>使用介绍</font>"));
    tool.resize(80, 70);
    tool.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    QCOMPARE(tool.height(), 70);
    QSignalSpy clicked(&tool, &CToolButton::myToolClicked);

    QWidget *target = &tool;
    if (onCaption)
        target = tool.findChild<MyLabel *>();
    QVERIFY(target);
    QTest::mousePress(target, Qt::MouseButton(button), {}, QPoint(2, 2));
    if (!onCaption)
        QCOMPARE(tool.highlightAlpha(), 180);
    QTest::mouseRelease(target, Qt::MouseButton(button), {}, QPoint(2, 2));
    QCOMPARE(clicked.size(), 1);
    if (!onCaption)
        QCOMPARE(tool.highlightAlpha(), 120);
}

void TestWindowKit::titleBarMinimiseSignal()
{
    TitleWidget title;
    title.setTitle(QStringLiteral("X"));
    QCOMPARE(title.title(), QStringLiteral("X"));
    QCOMPARE(title.height(), 20);
    auto *minButton = title.findChild<PushButton2 *>(QStringLiteral("minButton"));
    QVERIFY(minButton);
    QSignalSpy minimise(&title, &TitleWidget::sigShowMin);
    Q_EMIT minButton->clicked(false);
    QCOMPARE(minimise.size(), 1);
}

void TestWindowKit::dragging_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left drags") << int(Qt::LeftButton) << true;
    QTest::newRow("right does not") << int(Qt::RightButton) << false;
}

void TestWindowKit::dragging()
{
    QFETCH(int, button);
    QFETCH(bool, moves);
    DropShadowWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(200, 100);
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();

    const QPoint local(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, window.mapToGlobal(local), Qt::MouseButton(button),
                      Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &press);
    QCOMPARE(window.isDragging(), moves);
    const QPoint globalTarget = window.mapToGlobal(local) + QPoint(30, 40);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 40), globalTarget, Qt::NoButton,
                     Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &move);
    QCOMPARE(window.pos(), moves ? start + QPoint(30, 40) : start);

    QMouseEvent release(QEvent::MouseButtonRelease, local, globalTarget, Qt::MouseButton(button), Qt::NoButton, {});
    QCoreApplication::sendEvent(&window, &release);
    QVERIFY(!window.isDragging());
}

QTEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
