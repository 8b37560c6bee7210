/*
 * Move, resize and state events restart a single-shot timer, and save() runs once they have been
 * quiet for 500 ms, writing both values in one call. restore() goes the other way, handing the
 * stored text, the screens and the first size to startGeometry. Events are ignored while the
 * window is hidden, so calling restore() before the window is shown schedules no write.
 */
#include "app/windowplacement.h"

#include "core/settingsstore.h"
#include "core/windowgeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr int kSaveDelayMs = 500;
} // namespace

WindowPlacement::WindowPlacement(QWidget *window, const QSize &firstSize)
    : QObject(window)
    , m_window(window)
    , m_firstSize(firstSize)
{
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(kSaveDelayMs);
    connect(&m_saveSoon, &QTimer::timeout, this, &WindowPlacement::save);
    window->installEventFilter(this);
}

void WindowPlacement::restore()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    // With no primary screen the area is the first size at the origin, so startGeometry still gets
    // a rectangle to work with.
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect(QPoint(), m_firstSize);
    const AppSettings &settings = appSettings();
    m_window->setGeometry(windowgeometry::startGeometry(settings.windowGeometry, screens, primaryArea, m_firstSize));
    // Set after the geometry, so un-maximising has the stored rectangle to return to; the OR keeps
    // other state flags.
    if (settings.windowMaximized == 1)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void WindowPlacement::save()
{
    // A direct call also cancels a pending timeout, which would only repeat this work.
    m_saveSoon.stop();
    // The geometry it comes back to when restored, whatever its state now.
    QRect normal = m_window->normalGeometry();
    if (!normal.isValid())
        normal = m_window->geometry();
    const QString geometry = windowgeometry::encodeGeometry(normal);
    const int maximized = m_window->isMaximized() ? 1 : 0;
    const AppSettings &settings = appSettings();
    if (geometry == settings.windowGeometry && maximized == settings.windowMaximized)
        return;
    saveSettings({{Setting::WindowGeometry, geometry}, {Setting::WindowMaximized, maximized}});
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && m_window->isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            m_saveSoon.start();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}
