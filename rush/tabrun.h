#pragma once

#include <functional>

class ElidedLabel;
class QHBoxLayout;
class ProductRows;
class QString;
class QWidget;
class RushApplyRun;

// What both tabs do alike around their own run.

// Wires a tab to its run: setButtonsEnabled(false) when the run starts and
// (true) when it stops; the notice over the tab when a product is applied for
// the first time; the pass summary into summaryLine (and the tray tooltip);
// the prompt when the run stopped because the session ended. The run records
// its applied products in the data folder.
void followRun(
    RushApplyRun &run, QWidget &tab, ElidedLabel *summaryLine, std::function<void(bool on)> setButtonsEnabled);

// The label under a tab's table that followRun writes the summary into. A
// long line is cut short rather than widening the window.
ElidedLabel *makeSummaryLine(QWidget *parent);
// The row under a tab's table: the summary line, then the tab's "定时" box
// and time at the right.
QHBoxLayout *summaryRow(ElidedLabel *summaryLine, QWidget *scheduleControls);

// The prompts of a run stopped by an ended session.
QString signedOutPrompt();
QString signInAgainFailedPrompt();

// "暂停" on a tab, over that tab's own run. With no product in the table and
// the run idle there is nothing to pause: the user is told so and nothing else
// happens; the other tab's run is no reason to ask. With the run going the
// user is asked even over an emptied table, so that the run stays stoppable;
// the run goes on while the question is open, and a Yes pauses it.
void askToPauseRun(const ProductRows &products, RushApplyRun &run, const QString &question, QWidget *tab);
