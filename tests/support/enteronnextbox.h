#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

// What a question box showed and which button Enter pressed there.
struct AnsweredBox
{
    QString text;
    QStringList buttons;
    bool focused = false; // the keyboard's focus was in the box
    QString pressed;
    QMessageBox::StandardButton pressedButton = QMessageBox::NoButton;
};

// Answers the next modal message box by pressing Enter on its focused widget,
// as a user does; polls because the box blocks the code that opened it.
class EnterOnNextBox final : public QObject
{
    Q_DISABLE_COPY_MOVE(EnterOnNextBox)

public:
    explicit EnterOnNextBox(AnsweredBox &seen)
        : m_seen(seen)
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &EnterOnNextBox::answer);
        m_poll.start();
    }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The focus moves in as the box is activated, which a slow (sanitised)
        // build may see a few polls after the box shows.
        QWidget *focused = QApplication::focusWidget();
        if (!(focused && box->isAncestorOf(focused)) && ++m_waits < kMaxWaits)
            return;
        m_poll.stop();
        m_seen.text = box->text();
        for (QAbstractButton *button : box->buttons())
            m_seen.buttons << button->text();
        QWidget *focus = QApplication::focusWidget();
        m_seen.focused = focus && box->isAncestorOf(focus);
        connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton *button) {
            m_seen.pressed = button->text();
            m_seen.pressedButton = box->standardButton(button);
        });
        // A box without the focus is a fault of its own; it is closed all the same.
        if (!m_seen.focused)
            focus = box;
        QTest::keyClick(focus, Qt::Key_Return);
    }

    static constexpr int kMaxWaits = 100;
    AnsweredBox &m_seen;
    QTimer m_poll;
    int m_waits = 0;
};
