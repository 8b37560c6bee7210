#pragma once

#include "app/dropshadowwidget.h"

// The main window: title bar, tool bar, the two rush-apply tabs and the
// sign-in panel. Each part carries an object name ("titleBar", "toolBar",
// "tabWidget", "enumPage", "ziPage", "loginPanel").
class CShowMainWin final : public DropShadowWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CShowMainWin)

public:
    explicit CShowMainWin(QWidget *parent = nullptr);

private:
    void buildContent();
};
