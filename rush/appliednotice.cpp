/*
 * Tells the user about a run through one shared tray icon and a task-bar alert. showTrayIcon makes
 * the icon and stores it for the other functions; the announce functions choose the words and the
 * severity, and announce() uses whichever of tray and window is there. While no icon exists,
 * messages are dropped and only the alert remains.
 */
#include "rush/appliednotice.h"

#include "kit/programicon.h"
#include "rush/traymenu.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
constexpr int kMaxNameChars = 60;

// The QPointer turns null by itself when the TrayMenu that owns the icon is destroyed, so later
// calls skip the tray and showTrayIcon can make a new icon.
QPointer<QSystemTrayIcon> &trayIcon()
{
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

// The name comes from a page: not a screenful of it.
QString shortName(const QString &productName)
{
    if (productName.size() <= kMaxNameChars)
        return productName;
    // A name of 75 characters becomes its first 60 and the ellipsis; one of exactly 60 is left
    // whole.
    return productName.left(kMaxNameChars) + QStringLiteral("…");
}

void announce(QWidget *window, const QString &title, const QString &message, QSystemTrayIcon::MessageIcon kind)
{
    if (QSystemTrayIcon *tray = trayIcon())
        tray->showMessage(title, message, kind);
    if (window)
        QApplication::alert(window->window());
}

} // namespace

void showTrayIcon(TrayMenu &menu)
{
    // A repeated call keeps the existing icon.
    if (trayIcon() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    QWidget *window = menu.window();
    QIcon icon = window ? window->windowIcon() : QIcon();
    if (icon.isNull())
        icon = programIcon();
    // The menu object is the parent and deletes the icon with itself.
    auto *tray = new QSystemTrayIcon(icon, &menu);
    tray->setObjectName(QStringLiteral("trayIcon"));
    if (window)
        tray->setToolTip(window->windowTitle());
    tray->setContextMenu(menu.menu());
    QObject::connect(tray, &QSystemTrayIcon::activated, &menu, &TrayMenu::activate);
    tray->show();
    trayIcon() = tray;
}

void announceWon(QWidget *window, const QString &productName)
{
    announce(window, QStringLiteral("抢购成功"), shortName(productName) + QStringLiteral(" 抢购成功"),
        QSystemTrayIcon::Information);
}

void announceSessionLost(QWidget *window, bool signingInAgain)
{
    if (signingInAgain)
        announce(window, QStringLiteral("登录已失效,正在自动登录…"), QString(), QSystemTrayIcon::Warning);
    else
        announce(window, QStringLiteral("登录已失效,抢购已停止"), QString(), QSystemTrayIcon::Critical);
}

void announceSignedInAgain(QWidget *window)
{
    announce(window, QStringLiteral("已重新登录"), QString(), QSystemTrayIcon::Information);
}

void announceSignInFailed(QWidget *window)
{
    announce(window, QStringLiteral("自动登录失败,抢购已停止"), QString(), QSystemTrayIcon::Critical);
}

void showRunTotals(QWidget *, const QString &line)
{
    // Takes the place of the window title that showTrayIcon put there.
    if (QSystemTrayIcon *tray = trayIcon())
        tray->setToolTip(line);
}
