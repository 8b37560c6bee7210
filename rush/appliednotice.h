#pragma once

class QString;
class QWidget;
class TrayMenu;

// What a run tells the user while the window may be hidden or behind others:
// tray messages where the desktop has a tray, and the task-bar alert.

// Makes the program's one tray icon, where the desktop has a tray: the main
// window's icon and title, menu's entries, and clicks passed to menu. It goes
// with menu. Without it the functions below only alert the task bar.
void showTrayIcon(TrayMenu &menu);

// A product was applied for: "抢购成功", "<name> 抢购成功".
void announceWon(QWidget *window, const QString &productName);
// The signed-in session has ended; the run is signing in again by itself, or
// it has stopped.
void announceSessionLost(QWidget *window, bool signingInAgain);
// The automatic sign-in after an ended session worked.
void announceSignedInAgain(QWidget *window);
// The automatic sign-in failed and the run has stopped.
void announceSignInFailed(QWidget *window);
// The run's totals line, as the tray icon's tooltip.
void showRunTotals(QWidget *window, const QString &line);
