#include "app/dropshadowwidget.h"

#include "core/windowgeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge;
    const bool right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge;
    const bool bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    return left || right ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

DropShadowWidget::DropShadowWidget(QWidget *parent)
    : QDialog(parent)
{
}

DropShadowWidget::~DropShadowWidget()
{
    showEdgeCursor({});
}

void DropShadowWidget::setResizeBorder(int pixels)
{
    m_resizeBorder = qMax(0, pixels);
    if (m_resizeBorder == 0)
        showEdgeCursor({});
}

void DropShadowWidget::mousePressEvent(QMouseEvent *event)
{
    // A maximised window stays where the window manager put it.
    if (event->button() == Qt::LeftButton && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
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

void DropShadowWidget::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The native window exists from the first show on, and is made anew when
    // the window's flags change.
    QWindow *window = windowHandle();
    if (window && window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        window->installEventFilter(this);
        m_watchedWindow = window;
    }
}

void DropShadowWidget::hideEvent(QHideEvent *event)
{
    showEdgeCursor({});
    m_ownResizeEdges = {};
    QDialog::hideEvent(event);
}

bool DropShadowWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && m_resizeBorder > 0 && handleWindowMouse(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

Qt::Edges DropShadowWidget::resizeEdgesAt(const QPoint &pos) const
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen) || minimumSize() == maximumSize())
        return {};
    return windowgeometry::edgesAt(pos, size(), m_resizeBorder);
}

void DropShadowWidget::showEdgeCursor(Qt::Edges edges)
{
    // Over the edges the arrows win over every child's own cursor, and only there.
    if (!edges) {
        if (m_edgeCursorShown)
            QGuiApplication::restoreOverrideCursor();
        m_edgeCursorShown = false;
        return;
    }
    if (m_edgeCursorShown) {
        QGuiApplication::changeOverrideCursor(cursorFor(edges));
    } else {
        QGuiApplication::setOverrideCursor(cursorFor(edges));
        m_edgeCursorShown = true;
    }
}

bool DropShadowWidget::handleWindowMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = resizeEdgesAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !edges)
            return false;
        // A second click on an edge is no double click on what lies beneath.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        // The window manager resizes best: it knows the screens and shows the
        // outline its own way. Where it cannot, the moves below do it.
        if (!m_watchedWindow->startSystemResize(edges)) {
            m_ownResizeEdges = edges;
            m_ownResizePress = mouse->globalPosition().toPoint();
            m_ownResizeStart = geometry();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_ownResizeEdges) {
            setGeometry(windowgeometry::resizedGeometry(m_ownResizeStart, m_ownResizeEdges,
                mouse->globalPosition().toPoint() - m_ownResizePress, minimumSize()));
            return true;
        }
        if (mouse->buttons() == Qt::NoButton)
            showEdgeCursor(resizeEdgesAt(mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (!m_ownResizeEdges)
            return false;
        m_ownResizeEdges = {};
        return true;
    case QEvent::Leave:
        showEdgeCursor({});
        return false;
    default:
        return false;
    }
}
