#pragma once

#include "app/dropshadowwidget.h"

class QTabWidget;
class TitleWidget;
class ToolWidget;
class EnumQiangPage;
class ZiQiangPage;
class CLoginWeb;

// The main window: title bar, tool bar, the two rush-apply tabs and the sign-in panel.
class CShowMainWin : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit CShowMainWin(QWidget *parent = nullptr);

    TitleWidget *titleBar() const { return m_titleBar; }
    ToolWidget *toolBar() const { return m_toolBar; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    EnumQiangPage *enumPage() const { return m_enumPage; }
    ZiQiangPage *ziPage() const { return m_ziPage; }
    CLoginWeb *loginPanel() const { return m_loginPanel; }

private:
    void buildContent();

    TitleWidget *m_titleBar = nullptr;
    ToolWidget *m_toolBar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    EnumQiangPage *m_enumPage = nullptr;
    ZiQiangPage *m_ziPage = nullptr;
    CLoginWeb *m_loginPanel = nullptr;
};
