#pragma once

#include <QByteArray>

// The switches the embedded Chromium starts with, as the program passes them
// (QTWEBENGINE_CHROMIUM_FLAGS, read once as the engine starts).
//
// Chromium slows the timers and scripts of pages it takes for hidden or
// in the background: the apply browser is hidden unless the user asks to see
// it, and the main window may stay minimised all night. A page whose button
// depends on a script timer would then react late, so the program keeps them
// running at full pace.

// The switches that keep hidden and minimised pages at full pace.
QByteArray fullPaceSwitches();

// existing (the variable as the user or a script set it) with every switch
// of fullPaceSwitches() it does not already name added at its end; the
// user's own switches stay as they are, first.
QByteArray withFullPaceSwitches(const QByteArray &existing);
