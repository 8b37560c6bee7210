#pragma once

class QString;
class QWidget;

// What a run tells the user while the window may be hidden or behind others:
// tray messages where the desktop has a tray, and the task-bar alert.

// A product was applied for.
void announceApplied(QWidget *window, const QString &productName);
// The signed-in session has ended.
void announceSessionEnded(QWidget *window);
// The run's summary line, as the tray icon's tooltip.
void showRunSummary(QWidget *window, const QString &line);
