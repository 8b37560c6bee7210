#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWindow;

// Frameless dialog that the user drags around with the left mouse button and,
// once given a resize border, resizes from its edges and corners.
class DropShadowWidget : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(DropShadowWidget)

public:
    explicit DropShadowWidget(QWidget *parent = nullptr);
    ~DropShadowWidget() override;

    bool isDragging() const { return m_dragging; }

    // How many pixels in from each edge a press resizes the window; 0 (the
    // default) leaves it the size it is given.
    void setResizeBorder(int pixels);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Watches the native window: its edges lie under the child widgets,
    // which would otherwise take every press and hover there.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The edges a press at pos (window coordinates) would resize; none while
    // maximised or full screen.
    Qt::Edges resizeEdgesAt(const QPoint &pos) const;
    void showEdgeCursor(Qt::Edges edges);
    bool handleWindowMouse(QEvent *event);

    QPoint m_dragOffset;
    bool m_dragging = false;

    int m_resizeBorder = 0;
    QPointer<QWindow> m_watchedWindow;
    bool m_edgeCursorShown = false;
    // A resize this widget carries out itself, where the window system cannot.
    Qt::Edges m_ownResizeEdges;
    QPoint m_ownResizePress;
    QRect m_ownResizeStart;
};
