#include "app/dropshadowwidget.h"

#include <QMouseEvent>

DropShadowWidget::DropShadowWidget(QWidget *parent)
    : QDialog(parent)
{
}

void DropShadowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void DropShadowWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void DropShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void DropShadowWidget::paintEvent(QPaintEvent *)
{
    // Nothing to draw: the window shows its background colour and children.
}
