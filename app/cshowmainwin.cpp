#include "app/cshowmainwin.h"

#include "app/toolwidget.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/processexit.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "enum/enumqiangpage.h"
#include "kit/ctoolbutton.h"
#include "kit/titlewidget.h"
#include "signin/cloginweb.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

CShowMainWin::CShowMainWin(QWidget *parent)
    : DropShadowWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);

    // The one shared services object, made now when nothing made it before;
    // it lives until the process ends and is never owned by a window.
    CommonSk *sk = CommonSk::instance();
    sk->setWindowColor(this, 73, 165, 236);
    sk->createConfig();

    if (!sk->initDatabase()) {
        qDebug() << "数据文件缺少";
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font color=red size=4><B>程序因计算机权限无法安装，请联系</BR>客服QQ:")
                + builtInSupportContact() + QStringLiteral("解决</B></font>"),
            this);
        exitAtOnce(-1);
    }

    buildContent();

    // Brings the browser engine up before the first sign-in needs it.
    warmUpBrowserEngine();
}

void CShowMainWin::buildContent()
{
    const QString title = appSettings().title;
    setWindowTitle(title);

    auto *outer = new QVBoxLayout;

    m_titleBar = new TitleWidget(this);
    connect(m_titleBar, &TitleWidget::sigShowMin, this, &QWidget::showMinimized);
    m_titleBar->setTitle(title);

    m_toolBar = new ToolWidget(this);

    auto *body = new QHBoxLayout;
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));

    m_enumPage = new EnumQiangPage(this);
    m_tabWidget->addTab(m_enumPage, QStringLiteral("枚举抢购"));
    m_ziPage = new ZiQiangPage(this);
    m_tabWidget->addTab(m_ziPage, QStringLiteral("自定义抢购"));

    auto *side = new QVBoxLayout;
    m_loginPanel = new CLoginWeb(this);
    side->addWidget(m_loginPanel);
    side->addStretch();

    m_tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, 255, 255, 100);}"
        "QTabBar::tab:selected{border-color: white;background:white;color:red;}"));

    body->addWidget(m_tabWidget, 11);
    body->addLayout(side, 2);

    outer->addWidget(m_titleBar);
    outer->addWidget(m_toolBar);
    outer->addLayout(body);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    setLayout(outer);

    // The keyboard starts at the tool bar, not on the title bar, where the
    // second Tab would put Space on the close entry that ends the program at once.
    if (!m_toolBar->toolButtons().isEmpty())
        m_toolBar->toolButtons().first()->setFocus();
}
