#pragma once

#include "app/dropshadowwidget.h"

class WindowPlacement;

// The main window: title bar, tool bar, the two rush-apply tabs and the
// sign-in panel. Each part carries an object name ("titleBar", "toolBar",
// "tabWidget", "enumPage", "ziPage", "loginPanel"), as does the tray icon's
// menu ("trayMenu", a TrayMenu).
//
// It opens where it was last closed (1060 x 600, centred, the first time),
// never gets smaller than that, and is resized from its edges and maximised
// from its title bar.
class CShowMainWin final : public DropShadowWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CShowMainWin)

public:
    explicit CShowMainWin(QWidget *parent = nullptr);

    // The window manager's close ends the program, as the title bar's close
    // does; while a run is active the user is asked first.
    void reject() override;

    // What the user is told when the data folder cannot be made; the window
    // is never shown then.
    static QString dataFolderFailurePrompt();

protected:
    // Enter never reaches the dialog's default button: in this window that
    // would be the title bar's minimise entry. Fields and buttons handle
    // Enter themselves. Escape does nothing: a stray key must not close the
    // window and lose the collected products.
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildContent();
    void setKeyboardOrder();
    void buildTray();
    // True when the program may end now: no run is active, or the user said
    // so. Where the window is gets stored first.
    bool confirmExit();
    void toggleMaximized();
    // "暂停所有抢购": each tab whose run goes asks as its own "暂停" does.
    void pauseAllRuns();

    WindowPlacement *m_placement = nullptr;
};
