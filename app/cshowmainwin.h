#pragma once

#include "app/dropshadowwidget.h"

// The main window: title bar, tool bar, the two rush-apply tabs and the
// sign-in panel. Each part carries an object name ("titleBar", "toolBar",
// "tabWidget", "enumPage", "ziPage", "loginPanel").
class CShowMainWin : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit CShowMainWin(QWidget *parent = nullptr);

private:
    void buildContent();
};
