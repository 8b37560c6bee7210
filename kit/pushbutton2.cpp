/*
 * Shows a button made of picture files, choosing the file by a state that the mouse handlers keep.
 * Enter, leave, press and release set m_state and ask for a repaint; paintEvent turns the state
 * into a file name suffix and looks the file up again. Mouse presses and releases are not passed
 * on to QPushButton, so the mouse click is emitted here, while keyboard presses still go through
 * the base class.
 */
#include "kit/pushbutton2.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PushButton2::PushButton2(QWidget *parent)
    : QPushButton(parent)
{
    // Reached by Tab (Space presses it) but not focused by a click, which would
    // leave the focus mark on the title bar after every minimise.
    setFocusPolicy(Qt::TabFocus);
}

QString PushButton2::findPicture(const QString &pathWithoutExtension)
{
    if (pathWithoutExtension.isEmpty())
        return {};
    if (QFileInfo(pathWithoutExtension).isFile())
        return pathWithoutExtension;
    // The first existing file wins, in the order Qt lists its formats.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &format : formats) {
        const QString candidate = pathWithoutExtension + QLatin1Char('.') + QString::fromLatin1(format);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

void PushButton2::setImagePath(const QString &path)
{
    m_imagePath = path;
    const QPixmap picture(findPicture(path));
    // The normal picture sets the size for all states; when none is found the button shrinks to 0
    // by 0.
    setFixedSize(picture.size());
}

void PushButton2::enterEvent(QEnterEvent *event)
{
    m_state = Hovered;
    update();
    QPushButton::enterEvent(event);
}

void PushButton2::leaveEvent(QEvent *event)
{
    m_state = Normal;
    update();
    QPushButton::leaveEvent(event);
}

void PushButton2::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressArmed = true;
    m_state = Pressed;
    update();
}

void PushButton2::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressArmed)
        return;
    m_pressArmed = false;
    // A release outside the button drops the press without a click.
    if (!rect().contains(event->position().toPoint())) {
        m_state = underMouse() ? Hovered : Normal;
        update();
        return;
    }
    m_state = Hovered;
    update();
    Q_EMIT clicked(false);
}

void PushButton2::paintEvent(QPaintEvent *)
{
    QString path = m_imagePath;
    if (m_state == Hovered)
        path += QStringLiteral("_hover");
    else if (m_state == Pressed)
        path += QStringLiteral("_pressed");
    const QPixmap picture(findPicture(path));
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), picture);
    if (hasFocus()) {
        // The pictures draw no focus of their own; a dotted white frame shows on the blue title bar.
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // shrinking.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
