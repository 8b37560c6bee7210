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

    auto *titleBar = new TitleWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    connect(titleBar, &TitleWidget::sigShowMin, this, &QWidget::showMinimized);
    titleBar->setTitle(title);

    auto *toolBar = new ToolWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));

    auto *body = new QHBoxLayout;
    auto *tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    auto *enumPage = new EnumQiangPage(this);
    enumPage->setObjectName(QStringLiteral("enumPage"));
    tabWidget->addTab(enumPage, QStringLiteral("枚举抢购"));
    auto *ziPage = new ZiQiangPage(this);
    ziPage->setObjectName(QStringLiteral("ziPage"));
    tabWidget->addTab(ziPage, QStringLiteral("自定义抢购"));

    auto *side = new QVBoxLayout;
    auto *loginPanel = new CLoginWeb(this);
    loginPanel->setObjectName(QStringLiteral("loginPanel"));
    side->addWidget(loginPanel);
    side->addStretch();

    tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, 255, 255, 100);}"
        "QTabBar::tab:selected{border-color: white;background:white;color:red;}"));

    body->addWidget(tabWidget, 11);
    body->addLayout(side, 2);

    outer->addWidget(titleBar);
    outer->addWidget(toolBar);
    outer->addLayout(body);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    setLayout(outer);

    // The keyboard starts at the tool bar, not on the title bar, where the
    // second Tab would put Space on the close entry that ends the program at once.
    if (!toolBar->toolButtons().isEmpty())
        toolBar->toolButtons().first()->setFocus();
}
