#pragma once

#include <QDialog>
#include <QPoint>

// Frameless dialog that the user drags around with the left mouse button.
class DropShadowWidget : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(DropShadowWidget)

public:
    explicit DropShadowWidget(QWidget *parent = nullptr);

    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};
