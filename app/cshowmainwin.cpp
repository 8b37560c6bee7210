#include "app/cshowmainwin.h"

#include "app/toolwidget.h"
#include "app/windowplacement.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/processexit.h"
#include "core/runhistory.h"
#include "core/settingsstore.h"
#include "custom/ziqiangpage.h"
#include "dialogs/historywindow.h"
#include "enum/enumqiangpage.h"
#include "kit/ctoolbutton.h"
#include "kit/programicon.h"
#include "kit/titlewidget.h"
#include "rush/appliednotice.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "rush/sessionkeeper.h"
#include "rush/traymenu.h"
#include "signin/cloginweb.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The window's first size, and the smallest it gets: everything fits it.
constexpr QSize kFirstSize(1060, 600);
// How far in from each edge a press resizes the window.
constexpr int kResizeBorder = 5;
} // namespace

CShowMainWin::CShowMainWin(QWidget *parent)
    : DropShadowWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint);
    setWindowIcon(programIcon());
    setMinimumSize(kFirstSize);
    setResizeBorder(kResizeBorder);

    // The one shared services object, made now when nothing made it before;
    // it lives until the process ends and is never owned by a window.
    CommonSk *sk = CommonSk::instance();
    sk->setWindowColor(this, 73, 165, 236);
    sk->createConfig();

    if (!sk->initDatabase()) {
        qDebug() << "数据文件缺少";
        sk->showPrompt(kPromptTitle, dataFolderFailurePrompt(), this);
        exitAtOnce(-1);
    }

    buildContent();
    m_placement = new WindowPlacement(this, kFirstSize);
    m_placement->restore();
    buildTray();

    // Starts bringing the browser engine up, so that it is running by the
    // time the first sign-in needs it; the window does not wait for it.
    warmUpBrowserEngine();
}

QString CShowMainWin::dataFolderFailurePrompt()
{
    return QStringLiteral("<font color=red size=4><B>程序因计算机权限无法安装，请联系<br>客服QQ:")
        + builtInSupportContact() + QStringLiteral("解决</B></font>");
}

void CShowMainWin::buildContent()
{
    const QString title = appSettings().title;
    setWindowTitle(title);

    auto *outer = new QVBoxLayout;

    auto *titleBar = new TitleWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    connect(titleBar, &TitleWidget::sigShowMin, this, &QWidget::showMinimized);
    connect(titleBar, &TitleWidget::sigToggleMaximize, this, &CShowMainWin::toggleMaximized);
    titleBar->setCloseGuard([this] { return confirmExit(); });
    titleBar->setTitle(title);

    auto *toolBar = new ToolWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    connect(toolBar, &ToolWidget::historyRequested, this,
        [this] { HistoryWindow::showFor(this, &RunHistory::instance()); });
    recordSessionEvents(SessionKeeper::instance(), RunHistory::instance());
    // Told once, when the history is first opened (as a run starts): the
    // damaged file is kept under its new name, and a new history begun.
    connect(&RunHistory::instance(), &RunHistory::setAside, this, [this](const QString &copy) {
        CommonSk::instance()->showPrompt(kPromptTitle,
            QStringLiteral("<font size=4>运行记录文件已损坏,已另存为:<br>%1<br>并已新建运行记录。</font>")
                .arg(copy.toHtmlEscaped()),
            this);
    });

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

    // A widget's own sheet wins over the application's: the selected tab's
    // white border leaves the focused tab alone, so that the shipped sheet's
    // focus frame shows on it.
    tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, 255, 255, 100);}"
        "QTabBar::tab:selected{background:white;color:red;}QTabBar::tab:selected:!focus{border-color: white;}"));

    body->addWidget(tabWidget, 11);
    body->addLayout(side, 2);

    outer->addWidget(titleBar);
    outer->addWidget(toolBar);
    outer->addLayout(body);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    setLayout(outer);

    setKeyboardOrder();
    // The keyboard starts at the tool bar, not on the title bar, where the
    // second Tab would put Space on the close entry that ends the program at once.
    if (!toolBar->toolButtons().isEmpty())
        toolBar->toolButtons().first()->setFocus();
}

namespace {

// The last of container's widgets that Tab reaches, other than except.
QWidget *lastInTabChain(QWidget *container, const QWidget *except = nullptr)
{
    QWidget *last = nullptr;
    QWidget *next = container->nextInFocusChain();
    // The chain is a ring through the whole window: once round is enough.
    while (next && next != container) {
        if (next != except && container->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus))
            last = next;
        next = next->nextInFocusChain();
    }
    return last;
}

} // namespace

void CShowMainWin::setKeyboardOrder()
{
    // Tab follows the reading order: the tool bar, the sign-in fields and
    // "登录", then the tabs, each page's controls and its table.
    QList<QWidget *> order;
    if (QWidget *lastOfToolBar = lastInTabChain(findChild<ToolWidget *>(QStringLiteral("toolBar"))))
        order << lastOfToolBar;
    auto *login = findChild<CLoginWeb *>(QStringLiteral("loginPanel"));
    for (const char *name : {"userEdit", "passwdEdit", "maskBox"}) {
        if (auto *widget = login->findChild<QWidget *>(QLatin1String(name)))
            order << widget;
    }
    // Styled buttons share the skin's object name; this one is known by its caption.
    for (QPushButton *button : login->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("登录"))
            order << button;
    }
    auto *tabs = findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    order << tabs;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Each page's table comes after the page's controls.
    for (int index = 0; index < tabs->count(); ++index) {
        QWidget *page = tabs->widget(index);
        auto *table = page->findChild<QTableWidget *>();
        if (QWidget *lastControl = table ? lastInTabChain(page, table) : nullptr)
            setTabOrder(lastControl, table);
    }
}

void CShowMainWin::buildTray()
{
    auto *titleBar = findChild<TitleWidget *>(QStringLiteral("titleBar"));
    // "退出" is the title bar's close, question and all.
    auto *tray = new TrayMenu(
        this, [this] { pauseAllRuns(); }, [titleBar] { titleBar->slotCloseApp(); }, this);
    tray->setObjectName(QStringLiteral("trayMenu"));
    // Made now, not with the first message: on a desktop without a task bar
    // it is the way back to a minimised window.
    showTrayIcon(*tray);
}

bool CShowMainWin::confirmExit()
{
    if (rushApplyActive()
        && !CommonSk::instance()->askQuestion(kPromptTitle,
            QStringLiteral("<font size=5 color=red><B>正在抢购,确定要退出吗？</B></font>"), this,
            CommonSk::DefaultAnswer::No))
        return false;
    m_placement->save();
    return true;
}

void CShowMainWin::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CShowMainWin::pauseAllRuns()
{
    // One tab's question may stay open while the other tab's run ends by
    // itself: each is looked at when its turn comes.
    auto *enumPage = findChild<EnumQiangPage *>(QStringLiteral("enumPage"));
    if (auto *run = findChild<RushApplyRun *>(QStringLiteral("enumRun")); enumPage && run && run->isRunning())
        enumPage->slotPause();
    auto *ziPage = findChild<ZiQiangPage *>(QStringLiteral("ziPage"));
    if (auto *run = findChild<RushApplyRun *>(QStringLiteral("ziRun")); ziPage && run && run->isRunning())
        ziPage->slotPause();
}

void CShowMainWin::reject()
{
    if (confirmExit())
        DropShadowWidget::reject();
}

void CShowMainWin::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    DropShadowWidget::keyPressEvent(event);
}

void CShowMainWin::changeEvent(QEvent *event)
{
    DropShadowWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (auto *titleBar = findChild<TitleWidget *>(QStringLiteral("titleBar")))
            titleBar->setMaximized(isMaximized());
    }
}
