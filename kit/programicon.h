#pragma once

#include <QIcon>

// The program's icon, for its windows and its tray icon: the price tag on the
// main window's blue that scripts/vantrel.svg gives the desktop menu, drawn
// here at the sizes desktops ask for, since this Qt reads no SVG.
QIcon programIcon();
