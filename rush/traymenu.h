#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

// The tray icon's menu and what a click on the icon does, over the main
// window. Apart from the icon itself, which a desktop without a tray does not
// have: the icon (appliednotice) only shows this menu and passes its clicks on.
//
// "显示窗口" and a click or double click on the icon bring the window back;
// "暂停所有抢购", enabled only while a run goes, and "退出" do what the
// callbacks given do.
class TrayMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayMenu)

public:
    TrayMenu(QWidget *window, std::function<void()> pauseAll, std::function<void()> quit, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    QWidget *window() const { return m_window; }

    // What the tray icon reports of a click on it.
    void activate(QSystemTrayIcon::ActivationReason reason);

public Q_SLOTS:
    // "暂停所有抢购" follows whether a run goes.
    void refresh();

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_pauseAll = nullptr;
};

// Shows the window when hidden, takes it out of the task bar's minimised
// state (a maximised window stays maximised), raises it and gives it the
// keyboard.
void bringWindowBack(QWidget *window);
