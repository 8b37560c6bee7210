#include "rush/appliednotice.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
constexpr int kMaxNameChars = 60;

// The one tray icon of the program, made when first needed; null without a tray.
QSystemTrayIcon *trayIcon(QWidget *window)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    static QPointer<QSystemTrayIcon> tray;
    if (!tray) {
        QIcon icon = window ? window->window()->windowIcon() : QIcon();
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        tray = new QSystemTrayIcon(icon, qApp);
        tray->show();
    }
    return tray;
}
} // namespace

void announceApplied(QWidget *window, const QString &productName)
{
    if (QSystemTrayIcon *tray = trayIcon(window)) {
        // The name comes from a page: not a screenful of it.
        QString name = productName;
        if (name.size() > kMaxNameChars)
            name = name.left(kMaxNameChars) + QStringLiteral("…");
        tray->showMessage(QStringLiteral("已抢购"), name + QStringLiteral(" 已抢购"));
    }
    if (window)
        QApplication::alert(window->window());
}

void announceSessionEnded(QWidget *window)
{
    if (QSystemTrayIcon *tray = trayIcon(window))
        tray->showMessage(
            QStringLiteral("登录已失效"), QStringLiteral("网站的登录已失效,抢购无法继续。"), QSystemTrayIcon::Warning);
    if (window)
        QApplication::alert(window->window());
}

void showRunSummary(QWidget *window, const QString &line)
{
    if (QSystemTrayIcon *tray = trayIcon(window))
        tray->setToolTip(line);
}
