#include "rush/appliednotice.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
constexpr int kMaxNameChars = 60;
} // namespace

void announceApplied(QWidget *window, const QString &productName)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        static QPointer<QSystemTrayIcon> tray;
        if (!tray) {
            QIcon icon = window ? window->window()->windowIcon() : QIcon();
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
            tray = new QSystemTrayIcon(icon, qApp);
            tray->show();
        }
        // The name comes from a page: not a screenful of it.
        QString name = productName;
        if (name.size() > kMaxNameChars)
            name = name.left(kMaxNameChars) + QStringLiteral("…");
        tray->showMessage(QStringLiteral("已抢购"), name + QStringLiteral(" 已抢购"));
    }
    if (window)
        QApplication::alert(window->window());
}
