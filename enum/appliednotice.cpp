/*
 * Announces a purchase with a tray message where a tray exists, and asks for attention to the
 * window when one is given.
 */
#include "enum/appliednotice.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

void announceApplied(QWidget *window, const QString &productName)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // One icon serves all calls; qApp owns it, and the QPointer turns null if it is destroyed.
        static QPointer<QSystemTrayIcon> tray;
        if (!tray) {
            QIcon icon = window ? window->window()->windowIcon() : QIcon();
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
            tray = new QSystemTrayIcon(icon, qApp);
            tray->show();
        }
        tray->showMessage(QStringLiteral("已抢购"), productName + QStringLiteral(" 已抢购"));
    }
    if (window)
        QApplication::alert(window->window());
}
