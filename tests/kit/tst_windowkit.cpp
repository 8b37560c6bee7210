/*
 * Drives the widgets of a frameless window with synthetic events and checks the signals, geometry,
 * cursors, texts and accessible faces that come back. One set-up step writes small pictures into a
 * shared temporary directory, and the button tests load them from there; the other tests need no
 * files. Table-driven tests take their rows from the function of the same name ending in _data.
 * Mouse and key events go to a widget directly, or to its native window where the child under the
 * pointer or an edge of the window matters. Effects that arrive through the event loop are
 * awaited, the others are compared at once.
 */
#include "app/dropshadowwidget.h"
#include "kit/ctoolbutton.h"
#include "kit/elidedlabel.h"
#include "kit/mylabel.h"
#include "kit/pushbutton2.h"
#include "kit/titlewidget.h"

#include "support/testmain.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

class TestWindowKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so the call is
    // made afresh for every row.
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void imageButtonTakesPictureSize();
    void imageButtonClicks_data();
    void imageButtonClicks();
    void toolButtonEmitsOncePerClick_data();
    void toolButtonEmitsOncePerClick();
    void toolButtonKeys_data();
    void toolButtonKeys();
    void toolButtonTabFocusAndMark();
    void toolButtonAccessible_data();
    void toolButtonAccessible();
    void titleBarMinimiseSignal();
    void titleBarMaximiseSignal();
    void titleBarButtonsAccessible();
    void dragging_data();
    void dragging();
    void edgesResize_data();
    void edgesResize();
    void edgesShowTheirCursor();
    void maximisedWindowStaysPut();
    void elidedLabelNeverWidens();
    void elidedLabelToolTipFollowsTheWidth();
    void elidedLabelThroughQLabel();

private:
    // Lives as long as the test object and removes its directory with it, so the pictures written
    // in initTestCase() stay readable for all the tests that follow.
    QTemporaryDir m_dir;
};

void TestWindowKit::initTestCase()
{
    // Width and height differ on purpose of the size check: 27 x 20 would show up as 20 x 27 if a
    // button swapped them.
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
    // The path is given without a suffix. The button has to find min.png by itself, and
    // findPicture() below must give that same full name for the same base path.
    button.setImagePath(m_dir.filePath(QStringLiteral("min")));
    QCOMPARE(button.size(), QSize(27, 20));
    QCOMPARE(
        PushButton2::findPicture(m_dir.filePath(QStringLiteral("min"))), m_dir.filePath(QStringLiteral("min.png")));

    // With no picture to be found, the button must shrink to 0 x 0 instead of keeping the default
    // size of a widget.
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
    // The button is 27 x 20, so 200,200 lies well outside it: a press that is let go there must
    // not count as a click.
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
    // The spy is attached before the press, so that a click signalled too early, on the press,
    // would be counted as well.
    QSignalSpy clicked(b, &PushButton2::clicked);

    QTest::mousePress(b, Qt::MouseButton(button), {}, QPoint(5, 5));
    // Only the left button has to show the pressed picture; for the right button the state in
    // between is left open and just the click count is checked.
    if (button == Qt::LeftButton)
        QCOMPARE(b->imageState(), int(PushButton2::Pressed));
    QTest::mouseRelease(b, Qt::MouseButton(button), {}, releaseAt);
    QCOMPARE(clicked.size(), clicks);

    // Synthetic events do not move a real pointer away, so the leave is sent by hand. In all three
    // rows the button must then be back to Normal, also when the release fell outside.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    QCOMPARE(b->imageState(), int(PushButton2::Normal));
}

void TestWindowKit::toolButtonEmitsOncePerClick_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("onCaption");
    QTest::newRow("left on button") << int(Qt::LeftButton) << false;
    // Unlike the image button, where a right click counts 0, a tool button is expected to signal
    // once for the right button too.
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

    // The caption is a child label that covers part of the button and receives the mouse events
    // itself. A press and release there must still come out as one myToolClicked, neither lost nor
    // signalled twice.
    QWidget *target = &tool;
    if (onCaption)
        target = tool.findChild<MyLabel *>();
    QVERIFY(target);
    QTest::mousePress(target, Qt::MouseButton(button), {}, QPoint(2, 2));
    // The highlight is 180 while the button is held down. After the release it falls to 120 and
    // not to 0, the value the key test expects at its end.
    if (!onCaption)
        QCOMPARE(tool.highlightAlpha(), 180);
    QTest::mouseRelease(target, Qt::MouseButton(button), {}, QPoint(2, 2));
    QCOMPARE(clicked.size(), 1);
    if (!onCaption)
        QCOMPARE(tool.highlightAlpha(), 120);
}

void TestWindowKit::toolButtonKeys_data()
{
    // Each key is pressed and released once; a repeated key adds two auto-repeat pairs in between.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("clicks");
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false << 1;
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1;
    // The keypad's Enter arrives with KeypadModifier set. A plain test for "no modifiers" would
    // reject it, yet ctrl+space further down must be rejected.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
    QTest::newRow("space held down") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << 1;
    QTest::newRow("return held down") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1;
    QTest::newRow("ctrl+space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false << 0;
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << 0;
}

void TestWindowKit::toolButtonKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeated);
    QFETCH(int, clicks);
    CToolButton tool(m_dir.filePath(QStringLiteral("tool.png")), nullptr, 70);
    QSignalSpy clicked(&tool, &CToolButton::myToolClicked);
    // Events are built by hand because the auto-repeat flag is an argument of QKeyEvent. They are
    // sent straight to the button, so it needs neither to be shown nor to have the focus, and each
    // has been handled when the call returns.
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
        QCoreApplication::sendEvent(&tool, &event);
    };

    send(QEvent::KeyPress, false);
    // The clicks > 0 part leaves out ctrl+space, which must not light the button up as a press.
    if (key == Qt::Key_Space && clicks > 0) {
        QCOMPARE(clicked.size(), 0); // space clicks on release
        QCOMPARE(tool.highlightAlpha(), 180);
    }
    // A held key looks like press, release, press, release, press, release, where the four events
    // in the middle carry the auto-repeat flag. Space must not click on the two repeated releases,
    // nor return on the two repeated presses, so the total stays 1.
    for (int i = 0; repeated && i < 2; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    QCOMPARE(clicked.size(), clicks);
    // The highlight must be gone for every row, including the keys that did not click.
    QCOMPARE(tool.highlightAlpha(), 0);
}

void TestWindowKit::toolButtonTabFocusAndMark()
{
    QWidget window;
    // The line edit is created first and so comes first in the tab order: one Tab leads from it to
    // the tool button, and the next wraps round to it again.
    auto *edit = new QLineEdit(&window);
    auto *tool = new CToolButton(m_dir.filePath(QStringLiteral("tool.png")), &window, 70);
    tool->setCaption(QStringLiteral("<font color='yellow'>关于软件</font>"));
    tool->setGeometry(0, 30, 80, 70);
    window.resize(200, 120);
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active, so hasFocus() below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The reference picture for both comparisons below: the button must look different with the
    // focus and exactly like this once the focus has moved on.
    const QImage unfocused = tool->grab().toImage();

    edit->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    QTRY_VERIFY(tool->hasFocus());
    QVERIFY2(tool->grab().toImage() != unfocused, "the focused button looks different");

    QSignalSpy clicked(tool, &CToolButton::myToolClicked);
    QTest::keyClick(tool, Qt::Key_Space);
    QCOMPARE(clicked.size(), 1);
    QTest::keyClick(&window, Qt::Key_Tab);
    QTRY_VERIFY(edit->hasFocus());
    // Pixel equality also shows that the space click before left no highlight behind.
    QCOMPARE(tool->grab().toImage(), unfocused);

    // A mouse click leaves the focus where it was.
    QTest::mouseClick(tool, Qt::LeftButton, {}, QPoint(5, 5));
    // One click from the space key and one from the mouse.
    QCOMPARE(clicked.size(), 2);
    QVERIFY(edit->hasFocus());
}

void TestWindowKit::toolButtonAccessible_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("rich text") << QStringLiteral("<font color='yellow'>使用介绍</font>") << QStringLiteral("使用介绍");
    QTest::newRow("plain text") << QStringLiteral("今天很给力") << QStringLiteral("今天很给力");
    // Removing the tags is not enough for the spoken name: the entity has to be decoded as well,
    // so "<b>A &amp; B</b>" is read as "A & B".
    QTest::newRow("entity") << QStringLiteral("<b>A &amp; B</b>") << QStringLiteral("A & B");
}

void TestWindowKit::toolButtonAccessible()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    CToolButton tool(m_dir.filePath(QStringLiteral("tool.png")), nullptr, 70);
    tool.setCaption(caption);
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&tool);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Button);
    QCOMPARE(face->text(QAccessible::Name), name);
    // The caption label is a child widget, but it must not appear as an accessible child, or the
    // same text would be offered twice.
    QCOMPARE(face->childCount(), 0);
    QVERIFY(face->state().focusable);

    QAccessibleActionInterface *actions = face->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy clicked(&tool, &CToolButton::myToolClicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The click comes after the call has returned, as Qt's own buttons do:
    // an assistive tool never waits for a box the click opens.
    QCOMPARE(clicked.size(), 0);
    QTRY_COMPARE(clicked.size(), 1);
    tool.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The click is delivered through the event loop, so the events have to run first; without this
    // line the count would still be 1 even if a disabled button had queued a click.
    QCoreApplication::processEvents();
    QCOMPARE(clicked.size(), 1);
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
    // Emitting the child's signal directly tests the connection to sigShowMin alone, without
    // needing a shown title bar.
    Q_EMIT minButton->clicked(false);
    QCOMPARE(minimise.size(), 1);

    // A title from the settings file is text, never markup, and a long one is cut short.
    auto *label = title.findChild<QLabel *>(QStringLiteral("titleLabel"));
    const QString markup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>V</b>");
    title.setTitle(markup);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), markup);
    // title() must return all 2000 letters while the label holds fewer than 200 characters, the
    // last of them the ellipsis U+2026. The cut therefore touches only what is shown, not what is
    // stored.
    const QString longTitle(2000, QLatin1Char('W'));
    title.setTitle(longTitle);
    QCOMPARE(title.title(), longTitle);
    QVERIFY(label->text().size() < 200);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
}

void TestWindowKit::titleBarMaximiseSignal()
{
    TitleWidget title;
    title.resize(400, 20);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    auto *maxButton = title.findChild<PushButton2 *>(QStringLiteral("maxButton"));
    QVERIFY(maxButton);
    QSignalSpy toggle(&title, &TitleWidget::sigToggleMaximize);

    // The spy's count runs through the whole test: 1 after this click, 2 after the double click on
    // the bar, 3 after the one on the label, and still 3 after the right button and the minimise
    // button.
    QTest::mouseClick(maxButton, Qt::LeftButton);
    QCOMPARE(toggle.size(), 1);
    // A double click on the bar or its title does the same; one on a button
    // is that button's.
    QTest::mouseDClick(&title, Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(toggle.size(), 2);
    QTest::mouseDClick(title.findChild<QLabel *>(QStringLiteral("titleLabel")), Qt::LeftButton);
    QCOMPARE(toggle.size(), 3);
    QTest::mouseDClick(&title, Qt::RightButton, {}, QPoint(200, 10));
    QTest::mouseDClick(title.findChild<PushButton2 *>(QStringLiteral("minButton")), Qt::LeftButton);
    QCOMPARE(toggle.size(), 3);

    // The entry says what it will do.
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
    title.setMaximized(true);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("还原"));
    QCOMPARE(maxButton->accessibleName(), QStringLiteral("还原"));
    QVERIFY(maxButton->imagePath().endsWith(QStringLiteral("/restore")));
    // An empty result means no picture was found, so this makes sure the path set for the
    // maximised state leads to a real picture; the same is checked after switching back.
    QVERIFY(!PushButton2::findPicture(maxButton->imagePath()).isEmpty());
    title.setMaximized(false);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
    QVERIFY(!PushButton2::findPicture(maxButton->imagePath()).isEmpty());
}

void TestWindowKit::titleBarButtonsAccessible()
{
    TitleWidget title;
    QSignalSpy minimise(&title, &TitleWidget::sigShowMin);
    QStringList names;
    for (const char *objectName : {"minButton", "maxButton", "closeButton"}) {
        auto *button = title.findChild<PushButton2 *>(QString::fromLatin1(objectName));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        names << face->text(QAccessible::Name);
    }
    // The names were gathered in the order of the loop above, so this compares minimise, maximise
    // and close in that order.
    QCOMPARE(names, (QStringList{QStringLiteral("最小化"), QStringLiteral("最大化"), QStringLiteral("关闭")}));

    // Pressing the close button would end this test's process; minimise shows the action at work.
    QAccessibleInterface *minFace
        = QAccessible::queryAccessibleInterface(title.findChild<PushButton2 *>(QStringLiteral("minButton")));
    minFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press action clicks through the event loop, so the signal is awaited instead of compared
    // at once.
    QTRY_COMPARE(minimise.size(), 1);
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
    // Read back after the window is shown, because the platform may place it elsewhere than asked;
    // the expected position is built on this value.
    const QPoint start = window.pos();

    const QPoint local(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, window.mapToGlobal(local), Qt::MouseButton(button),
        Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &press);
    QCOMPARE(window.isDragging(), moves);
    // Worked out before the move is sent, while mapToGlobal() still refers to the old position.
    // From a window at 100,100 the pointer goes from 110,110 to 140,150, and the window has to
    // follow to 130,140.
    const QPoint globalTarget = window.mapToGlobal(local) + QPoint(30, 40);
    QMouseEvent move(
        QEvent::MouseMove, local + QPoint(30, 40), globalTarget, Qt::NoButton, Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &move);
    QCOMPARE(window.pos(), moves ? start + QPoint(30, 40) : start);

    QMouseEvent release(QEvent::MouseButtonRelease, local, globalTarget, Qt::MouseButton(button), Qt::NoButton, {});
    QCoreApplication::sendEvent(&window, &release);
    QVERIFY(!window.isDragging());
}

namespace {

// A resizable frameless window at 100,100, 300 x 200, no smaller than 200 x 100.
class ResizableWindow
{
public:
    ResizableWindow()
    {
        // Set before show(), since changing the flags of a visible widget hides it.
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setResizeBorder(5);
        window.setMinimumSize(200, 100);
        window.setGeometry(100, 100, 300, 200);
        window.show();
    }

    // A mouse event as the window system hands it to the native window, at a
    // point of the screen. Sent straight to it: QTest would refuse a point
    // outside the window, where a drag that widens it goes, and would add a
    // move of its own wherever the window has moved since the last event.
    void send(QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        // The native window exists only once the widget has been shown, which the constructor has
        // done.
        QWindow *handle = window.windowHandle();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local point is taken from where the window is now, not where it was at the press.
        // With the window at 100,100 the screen point 448,230 becomes 348,130, outside a window
        // 300 wide.
        QMouseEvent event(type, QPointF(global - handle->position()), QPointF(global), button, buttons, {});
        QCoreApplication::sendEvent(handle, &event);
    }

    DropShadowWidget window;
};

} // namespace

void TestWindowKit::edgesResize_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<QRect>("expected");
    // Where a press on an edge and a move of the pointer leave the window,
    // each in window coordinates as they were at the press. The offscreen
    // platform has no window manager, so the window resizes itself.
    QTest::newRow("right edge out") << QPoint(298, 100) << QPoint(348, 130) << QRect(100, 100, 350, 200);
    // The pointer goes 300 to the right, which would leave a width of 0. The right edge stays at
    // 400 and the width stops at the minimum of 200, so the left edge ends at 200 and not at 400.
    QTest::newRow("left edge in, stopped at the smallest")
        << QPoint(2, 100) << QPoint(302, 100) << QRect(200, 100, 200, 200);
    QTest::newRow("bottom right corner out") << QPoint(299, 199) << QPoint(319, 239) << QRect(100, 100, 320, 240);
    // The top edge rises by 30 while the bottom stays at 300: y becomes 70 and the height 230.
    QTest::newRow("top edge out") << QPoint(150, 0) << QPoint(150, -30) << QRect(100, 70, 300, 230);
    // The press is more than the border of 5 away from every edge, so the window moves by 20,10
    // and keeps its size.
    QTest::newRow("inside: a drag of the window") << QPoint(150, 100) << QPoint(170, 110) << QRect(120, 110, 300, 200);
}

void TestWindowKit::edgesResize()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, moveTo);
    QFETCH(QRect, expected);
    ResizableWindow resizable;
    DropShadowWidget &window = resizable.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Kept from before the press: a resize at the left or top edge changes pos(), and later points
    // must not shift with it.
    const QPoint origin = window.pos();

    // Through the native window, as the window system delivers it: the press
    // lands on whatever child covers the edge.
    resizable.send(QEvent::MouseButtonPress, origin + press, Qt::LeftButton);
    resizable.send(QEvent::MouseMove, origin + moveTo, Qt::LeftButton);
    QCOMPARE(window.geometry(), expected);
    resizable.send(QEvent::MouseButtonRelease, origin + moveTo, Qt::NoButton);
    QVERIFY(!window.isDragging());
    // Let go, the pointer moves the window no more.
    resizable.send(QEvent::MouseMove, origin + moveTo + QPoint(40, 40), Qt::NoButton);
    QCOMPARE(window.geometry(), expected);
}

void TestWindowKit::edgesShowTheirCursor()
{
    {
        // The inner block ends the window's life before the last check, which looks at what its
        // destruction leaves behind.
        ResizableWindow resizable;
        QVERIFY(QTest::qWaitForWindowExposed(&resizable.window));
        QWindow *handle = resizable.window.windowHandle();
        // The edge arrows are set as the application's override cursor, so that is what is read
        // here. No override counts as the plain arrow.
        const auto cursorAt = [handle](QPoint pos) {
            QTest::mouseMove(handle, pos);
            const QCursor *cursor = QGuiApplication::overrideCursor();
            return cursor ? cursor->shape() : Qt::ArrowCursor;
        };
        QCOMPARE(cursorAt({298, 100}), Qt::SizeHorCursor);
        QCOMPARE(cursorAt({150, 1}), Qt::SizeVerCursor);
        QCOMPARE(cursorAt({1, 1}), Qt::SizeFDiagCursor);
        QCOMPARE(cursorAt({298, 198}), Qt::SizeFDiagCursor);
        QCOMPARE(cursorAt({298, 1}), Qt::SizeBDiagCursor);
        // Inside, each child's own cursor shows again.
        QCOMPARE(cursorAt({150, 100}), Qt::ArrowCursor);
        // The lambda gives ArrowCursor both for no override and for an override with that shape,
        // so this check tells the two apart.
        QVERIFY(!QGuiApplication::overrideCursor());
        // Goes back to an edge so that an override is in force at the moment the window is
        // destroyed.
        QCOMPARE(cursorAt({0, 100}), Qt::SizeHorCursor);
    }
    // Nor does a window gone leave its arrows behind.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestWindowKit::maximisedWindowStaysPut()
{
    ResizableWindow resizable;
    DropShadowWidget &window = resizable.window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isMaximized());
    const QRect maximised = window.geometry();
    // Two pixels from the right side of the maximised window, within the border of 5 that would
    // start a resize in a normal window.
    const QPoint rightEdge = maximised.topLeft() + QPoint(maximised.width() - 2, 100);

    // Neither its edges nor a drag move it from where it fills the screen.
    resizable.send(QEvent::MouseMove, rightEdge, Qt::NoButton);
    QVERIFY(!QGuiApplication::overrideCursor());
    resizable.send(QEvent::MouseButtonPress, rightEdge, Qt::LeftButton);
    resizable.send(QEvent::MouseMove, rightEdge - QPoint(60, 40), Qt::LeftButton);
    resizable.send(QEvent::MouseButtonRelease, rightEdge - QPoint(60, 40), Qt::NoButton);
    // A second attempt from well inside the window, where a press would otherwise begin a drag.
    const QPoint inside = maximised.topLeft() + QPoint(150, 100);
    resizable.send(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    QVERIFY(!window.isDragging());
    resizable.send(QEvent::MouseMove, inside + QPoint(40, 30), Qt::LeftButton);
    resizable.send(QEvent::MouseButtonRelease, inside + QPoint(40, 30), Qt::NoButton);
    QCOMPARE(window.geometry(), maximised);
    QVERIFY(window.isMaximized());
}

namespace {

// An ElidedLabel under a wide neighbour, in a window 300 px wide.
struct LabelInWindow
{
    // The window owns the layout and both children, so the label pointer is valid only as long as
    // this struct lives and is not deleted by it.
    LabelInWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        auto *neighbour = new QLineEdit(&window);
        label = new ElidedLabel(&window);
        label->setObjectName(QStringLiteral("runSummary"));
        layout->addWidget(neighbour);
        layout->addWidget(label);
        window.resize(300, 80);
        window.show();
    }

    QWidget window;
    ElidedLabel *label = nullptr;
};

// The repeated part alone is 20 times 11 characters, 220 in all, which cannot fit a window 300 px
// wide at a readable font size.
const QString kLongLine = QStringLiteral("第12次 · 已抢购 5 · 即将上线 3 · 活动结束 2 · ")
    + QStringLiteral("一个名字很长的试用商品").repeated(20);

} // namespace

void TestWindowKit::elidedLabelNeverWidens()
{
    LabelInWindow shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    ElidedLabel *label = shown.label;
    // Both hints are taken before any text is set; the long line must leave them unchanged, since
    // a hint that grew with the text would push the window wider.
    const QSize hintBefore = label->sizeHint();
    const QSize windowMinimum = shown.window.minimumSizeHint();

    label->setText(QStringLiteral("第1次"));
    QCOMPARE(label->shownText(), QStringLiteral("第1次"));
    QCOMPARE(label->toolTip(), QString());

    label->setText(kLongLine);
    // A changed hint reaches the layout through a posted LayoutRequest. Delivering it now makes
    // the checks below see the final layout; otherwise the width could still be 300 only because
    // nothing had been laid out yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(label->sizeHint(), hintBefore);
    QCOMPARE(label->minimumSizeHint(), hintBefore);
    QCOMPARE(shown.window.minimumSizeHint(), windowMinimum);
    QCOMPARE(shown.window.width(), 300);
    // What is read is the whole line; what is drawn fits the label.
    QCOMPARE(label->text(), kLongLine);
    QCOMPARE(label->toolTip(), kLongLine);
    QVERIFY2(label->shownText().endsWith(QChar(0x2026)), qPrintable(label->shownText()));
    // Measured in pixels with the label's own font, as the ellipsis alone does not prove that the
    // shortened text fits.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->contentsRect().width());
    // Markup is shown as it is, and a line break as a blank.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    label->setText(QStringLiteral("<b>a</b>\nb"));
    QCOMPARE(label->shownText(), QStringLiteral("<b>a</b> b"));
    // The short text fits, so the tool tip left over from the long line must be cleared.
    QCOMPARE(label->toolTip(), QString());
}

void TestWindowKit::elidedLabelToolTipFollowsTheWidth()
{
    LabelInWindow shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    ElidedLabel *label = shown.label;
    const QString line = QStringLiteral("第12次 · 已抢购 5 · 即将上线 3");
    label->setText(line);
    QCOMPARE(label->toolTip(), QString());

    // Narrower than the line: cut short, and the tool tip holds it whole.
    shown.window.resize(label->fontMetrics().horizontalAdvance(line) / 2, 80);
    // The new width may reach the label only after the events have run, so the tool tip is
    // awaited; once it is there, the shown text can be compared directly.
    QTRY_COMPARE(label->toolTip(), line);
    QVERIFY(label->shownText().endsWith(QChar(0x2026)));
    // Twice the width of the line leaves room for it and the layout's margins, so the whole text
    // must come back and the tool tip go away.
    shown.window.resize(label->fontMetrics().horizontalAdvance(line) * 2, 80);
    QTRY_COMPARE(label->toolTip(), QString());
    QCOMPARE(label->shownText(), line);
}

void TestWindowKit::elidedLabelThroughQLabel()
{
    // A caller that holds it as a QLabel sets the text past ElidedLabel::setText.
    LabelInWindow shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // QLabel::setText() is not virtual, so the call below runs the base version and the label has
    // to notice the new text by some other way.
    QLabel *asLabel = shown.label;
    asLabel->setText(kLongLine);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(shown.window.width(), 300);
    QVERIFY(shown.label->shownText().endsWith(QChar(0x2026)));

    // The tool tip is asked for as a hover would do it, and the tip on screen is read instead of
    // the property, so the whole line must be there when the user points at the label.
    const QPoint inLabel = shown.label->rect().center();
    QHelpEvent hover(QEvent::ToolTip, inLabel, shown.label->mapToGlobal(inLabel));
    QApplication::sendEvent(shown.label, &hover);
    QTRY_COMPARE(QToolTip::text(), kLongLine);
    // The tip is shared by the whole application and would otherwise stay on screen after the
    // label is gone.
    QToolTip::hideText();
}

VANTREL_TEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
