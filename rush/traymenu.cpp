#include "rush/traymenu.h"

#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"

#include <QMenu>
#include <QWidget>

TrayMenu::TrayMenu(QWidget *window, std::function<void()> pauseAll, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction *show = m_menu->addAction(QStringLiteral("显示窗口"));
    m_pauseAll = m_menu->addAction(QStringLiteral("暂停所有抢购"));
    m_menu->addSeparator();
    QAction *quitAction = m_menu->addAction(QStringLiteral("退出"));
    connect(show, &QAction::triggered, this, [this] { bringWindowBack(m_window); });
    // Both ask first while a run goes; the window comes forward then, so that
    // the question does not open over a minimised or hidden window.
    connect(m_pauseAll, &QAction::triggered, this, [this, pauseAll = std::move(pauseAll)] {
        bringWindowBack(m_window);
        pauseAll();
    });
    connect(quitAction, &QAction::triggered, this, [this, quit = std::move(quit)] {
        if (rushApplyActive())
            bringWindowBack(m_window);
        quit();
    });

    // A tray host may keep the menu it was given, so the entry follows the
    // runs as they start and stop, not only when the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayMenu::refresh);
    if (window) {
        for (RushApplyRun *run : window->findChildren<RushApplyRun *>()) {
            connect(run, &RushApplyRun::started, this, &TrayMenu::refresh);
            connect(run, &RushApplyRun::stopped, this, &TrayMenu::refresh);
        }
    }
    refresh();
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::activate(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        bringWindowBack(m_window);
}

void TrayMenu::refresh()
{
    m_pauseAll->setEnabled(rushApplyActive());
}

void bringWindowBack(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
