#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

// Puts the main window where the settings file says it was (main/window_geometry,
// main/window_maximized) and keeps the file up to date as the window is moved,
// resized, maximised or restored.
class WindowPlacement final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowPlacement)

public:
    // Watches window, whose first and smallest size is firstSize.
    WindowPlacement(QWidget *window, const QSize &firstSize);

    // Gives the not yet shown window its stored geometry and state; the first
    // size centred on the primary screen when the stored one is no good.
    void restore();
    // Stores where the window is now, when that differs from what is stored.
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QSize m_firstSize;
    // A drag moves the window many times a second; the file is written once
    // the window has stayed put for a moment.
    QTimer m_saveSoon;
};
