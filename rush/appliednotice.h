#pragma once

class QString;
class QWidget;

// Tells the user that a product was applied for while the window may be
// hidden or behind others: a tray message where the desktop has a tray, and
// the task-bar alert of the window.
void announceApplied(QWidget *window, const QString &productName);
