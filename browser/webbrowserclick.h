#pragma once

#include "browser/webcontrol.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Drives one hosted browser control: signs in through the site's form and
// presses a product page's apply button. Every call blocks its caller; some
// waits keep events flowing (page loads, the pause after a click), others
// stand still on purpose (the sleeps around the sign-in submit and after an
// apply click), because the site was paced against exactly those pauses.
class WebBrowserClick final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WebBrowserClick)

public:
    explicit WebBrowserClick(QObject *parent = nullptr);
    ~WebBrowserClick() override;

    void setLoginUrl(const QString &address);
    void showBrowser();
    bool loadUrl(const QString &address);
    bool fillLoginForm(const QString &user, const QString &password);
    void startLogin(const QString &user, const QString &password);
    // caption is written only when the apply button was found and clicked.
    bool startClick(const QString &address, QString &caption);

    // Called when the driver is no longer listed: it destroys itself, with its
    // window, as soon as no call is running inside it.
    void retire();

    WebControl *control() const { return m_control; }

Q_SIGNALS:
    void sigLoginSucess();
    void sigLoginFail();

private:
    class BusyScope;
    void destroyIfIdle();
    std::optional<QList<PageElement>> documentElements();

    QString m_loginUrl;
    QPointer<WebControl> m_control;
    int m_busy = 0;
    bool m_retired = false;
};
