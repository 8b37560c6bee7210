#include "app/dropshadowwidget.h"
#include "kit/ctoolbutton.h"
#include "kit/mylabel.h"
#include "kit/pushbutton2.h"
#include "kit/titlewidget.h"

#include "support/testmain.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestWindowKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    void titleBarButtonsAccessible();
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
    QCOMPARE(
        PushButton2::findPicture(m_dir.filePath(QStringLiteral("min"))), m_dir.filePath(QStringLiteral("min.png")));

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

void TestWindowKit::toolButtonKeys_data()
{
    // Each key is pressed and released once; a repeated key adds two auto-repeat pairs in between.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("clicks");
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false << 1;
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1;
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
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
        QCoreApplication::sendEvent(&tool, &event);
    };

    send(QEvent::KeyPress, false);
    if (key == Qt::Key_Space && clicks > 0) {
        QCOMPARE(clicked.size(), 0); // space clicks on release
        QCOMPARE(tool.highlightAlpha(), 180);
    }
    for (int i = 0; repeated && i < 2; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    QCOMPARE(clicked.size(), clicks);
    QCOMPARE(tool.highlightAlpha(), 0);
}

void TestWindowKit::toolButtonTabFocusAndMark()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *tool = new CToolButton(m_dir.filePath(QStringLiteral("tool.png")), &window, 70);
    tool->setCaption(QStringLiteral("<font color='yellow'>关于软件</font>"));
    tool->setGeometry(0, 30, 80, 70);
    window.resize(200, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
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
    QCOMPARE(tool->grab().toImage(), unfocused);

    // A mouse click leaves the focus where it was.
    QTest::mouseClick(tool, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.size(), 2);
    QVERIFY(edit->hasFocus());
}

void TestWindowKit::toolButtonAccessible_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("rich text") << QStringLiteral("<font color='yellow'>使用介绍</font>") << QStringLiteral("使用介绍");
    QTest::newRow("plain text") << QStringLiteral("今天很给力") << QStringLiteral("今天很给力");
    QTest::newRow("entity") << QStringLiteral("<b>A &amp; B</b>") << QStringLiteral("A & B");
}

void TestWindowKit::toolButtonAccessible()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    CToolButton tool(m_dir.filePath(QStringLiteral("tool.png")), nullptr, 70);
    tool.setCaption(caption);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&tool);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Button);
    QCOMPARE(face->text(QAccessible::Name), name);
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
    Q_EMIT minButton->clicked(false);
    QCOMPARE(minimise.size(), 1);

    // A title from the settings file is text, never markup, and a long one is cut short.
    auto *label = title.findChild<QLabel *>(QStringLiteral("titleLabel"));
    const QString markup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>V</b>");
    title.setTitle(markup);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), markup);
    const QString longTitle(2000, QLatin1Char('W'));
    title.setTitle(longTitle);
    QCOMPARE(title.title(), longTitle);
    QVERIFY(label->text().size() < 200);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
}

void TestWindowKit::titleBarButtonsAccessible()
{
    TitleWidget title;
    QSignalSpy minimise(&title, &TitleWidget::sigShowMin);
    QStringList names;
    for (const char *objectName : {"minButton", "closeButton"}) {
        auto *button = title.findChild<PushButton2 *>(QString::fromLatin1(objectName));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        names << face->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("最小化"), QStringLiteral("关闭")}));

    // Pressing the close button would end this test's process; minimise shows the action at work.
    QAccessibleInterface *minFace
        = QAccessible::queryAccessibleInterface(title.findChild<PushButton2 *>(QStringLiteral("minButton")));
    minFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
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
    const QPoint start = window.pos();

    const QPoint local(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, window.mapToGlobal(local), Qt::MouseButton(button),
        Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &press);
    QCOMPARE(window.isDragging(), moves);
    const QPoint globalTarget = window.mapToGlobal(local) + QPoint(30, 40);
    QMouseEvent move(
        QEvent::MouseMove, local + QPoint(30, 40), globalTarget, Qt::NoButton, Qt::MouseButton(button), {});
    QCoreApplication::sendEvent(&window, &move);
    QCOMPARE(window.pos(), moves ? start + QPoint(30, 40) : start);

    QMouseEvent release(QEvent::MouseButtonRelease, local, globalTarget, Qt::MouseButton(button), Qt::NoButton, {});
    QCoreApplication::sendEvent(&window, &release);
    QVERIFY(!window.isDragging());
}

VANTREL_TEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
