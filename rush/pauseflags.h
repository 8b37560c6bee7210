#pragma once

// Pause requests of the two rush-apply runs: set by a page's "暂停" after the
// user confirms, seen and cleared by the run before its next product. Plain
// flags: everything that reads or writes them runs on the GUI thread.
extern bool enumPauseRequested;
extern bool ziPauseRequested;
