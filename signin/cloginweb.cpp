#include "signin/cloginweb.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/settingsstore.h"
#include "rush/appliednotice.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMaxRetries = 2;

} // namespace

CLoginWeb::CLoginWeb(QWidget *parent)
    : CLoginWeb(SessionKeeper::instance(), parent)
{
}

CLoginWeb::CLoginWeb(SessionKeeper &keeper, QWidget *parent)
    : QWidget(parent)
    , m_keeper(keeper)
{
    setSignedIn(false);

    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwdEdit = new QLineEdit(this);
    m_passwdEdit->setObjectName(QStringLiteral("passwdEdit"));
    m_maskBox = new QCheckBox(QStringLiteral("显示星号密码"), this);
    m_maskBox->setObjectName(QStringLiteral("maskBox"));
    m_loginButton = new QPushButton(QStringLiteral("登录"), this);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::RichText);
    // styleButton's object name is what the skin's button rule matches; keep it.
    CommonSk::instance()->styleButton(m_loginButton, QSize(75, 25));
    // Enter in either field signs in, as "登录" does.
    connect(m_userEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    connect(m_passwdEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);

    auto *userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(QStringLiteral("账号:"), this));
    userRow->addWidget(m_userEdit);
    auto *passwdRow = new QHBoxLayout;
    passwdRow->addWidget(new QLabel(QStringLiteral("密码:"), this));
    passwdRow->addWidget(m_passwdEdit);
    auto *maskRow = new QHBoxLayout;
    maskRow->addWidget(m_maskBox);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_loginButton);
    buttonRow->addWidget(m_statusLabel);

    auto *group = new QGroupBox(QStringLiteral("登录Tarnex"), this);
    auto *groupLayout = new QVBoxLayout;
    groupLayout->setSpacing(20);
    groupLayout->addLayout(userRow, 1);
    groupLayout->addLayout(passwdRow, 1);
    groupLayout->addLayout(maskRow, 3);
    groupLayout->addLayout(buttonRow, 3);
    group->setLayout(groupLayout);

    auto *layout = new QVBoxLayout;
    layout->addStretch(1);
    layout->addWidget(group);
    layout->addStretch(20);
    setLayout(layout);

    setStatus(notSignedInText());

    const AppSettings &settings = appSettings();
    const bool masked = settings.showPasswd == 1;
    m_passwdEdit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    m_maskBox->setChecked(masked);
    if (settings.autoLogin == 1) {
        m_userEdit->setText(settings.lgUser);
        m_passwdEdit->setText(settings.lgPasswd);
    }

    connect(m_loginButton, &QPushButton::clicked, this, &CLoginWeb::slotLogin);
    connect(m_maskBox, &QCheckBox::stateChanged, this, &CLoginWeb::slotShowPasswd);

    connect(&m_settle, &ClockTimer::timeout, this, &CLoginWeb::onSettled);
    connect(&m_againSettle, &ClockTimer::timeout, this, &CLoginWeb::onSignInAgainSettled);

    connect(&m_keeper, &SessionKeeper::sessionLost, this, &CLoginWeb::onSessionLost);
    connect(&m_keeper, &SessionKeeper::signInEnded, this, [this](SessionKeeper::SignInOutcome outcome) {
        if (outcome == SessionKeeper::SignInOutcome::SignedIn) {
            announceSignedInAgain(this);
        } else if (outcome == SessionKeeper::SignInOutcome::Failed) {
            // Also for a sign-in the panel saw succeed, after which a product
            // page still showed the sign-in page: there is no session.
            setStatus(failedText());
            setSignedIn(false);
        }
    });
    // The keeper outlives the panel: once the panel is gone it has no
    // password to sign in with.
    const QPointer<CLoginWeb> self(this);
    const QPointer<SessionKeeper> keeperGuard(&m_keeper);
    m_keeper.setSignIn(
        [self, keeperGuard](SessionKeeper::SignInDone done) {
            if (self)
                return self->signInAgain(std::move(done));
            QTimer::singleShot(
                0, keeperGuard, [done = std::move(done)] { done(SessionKeeper::SignInOutcome::NoStoredPassword); });
        },
        [self] {
            if (self)
                self->cancelSignInAgain();
        });
}

CLoginWeb::~CLoginWeb()
{
    disconnect(m_againFinished);
    disconnect(m_againDriverGone);
    // The browser is no longer signing in for anyone.
    if (m_againDone && m_againDriver)
        m_againDriver->cancelSignIn();
    endSignInAgain(SessionKeeper::SignInOutcome::Stopped);
}

QString CLoginWeb::expiredText()
{
    return QStringLiteral("<font color='red'>状态:登录已失效</font>");
}

void CLoginWeb::onSessionLost()
{
    setStatus(expiredText());
    setSignedIn(false);
    // One message for what happens next: the keeper signs in again with the
    // stored password, or the runs stop.
    announceSessionLost(this, hasStoredPassword(appSettings()));
}

void CLoginWeb::signInAgain(SessionKeeper::SignInDone done)
{
    // The keeper asks for one at a time; one still open ends first.
    endSignInAgain(SessionKeeper::SignInOutcome::Stopped);
    m_againDone = std::move(done);
    const AppSettings &settings = appSettings();
    const QString user = settings.lgUser.trimmed();
    const QString password = settings.lgPasswd.trimmed();
    if (!hasStoredPassword(settings))
        return endSignInAgain(SessionKeeper::SignInOutcome::NoStoredPassword);
    QPointer<WebBrowserClick> driver;
    for (const QPointer<WebBrowserClick> &listed : browserDrivers()) {
        if (listed) {
            driver = listed;
            break;
        }
    }
    if (!driver)
        return endSignInAgain(SessionKeeper::SignInOutcome::Failed);
    qDebug() << "auto_sign_in";
    setStatus(signingInText());
    if (!driver->startSignIn(user, password)) {
        setStatus(expiredText());
        return endSignInAgain(SessionKeeper::SignInOutcome::Stopped);
    }
    // Connected once started: the end of whatever the driver did before
    // (reported as the sign-in took over) is not this sign-in's.
    m_againDriver = driver;
    m_againFinished = connect(driver, &WebBrowserClick::signInFinished, this, &CLoginWeb::onSignInAgainFinished);
    m_againDriverGone = connect(driver, &QObject::destroyed, this, [this] {
        if (!m_againSettle.isActive())
            onSignInAgainFinished(WebBrowserClick::SignInResult::Stopped);
    });
}

void CLoginWeb::onSignInAgainFinished(WebBrowserClick::SignInResult result)
{
    disconnect(m_againFinished);
    disconnect(m_againDriverGone);
    if (!m_againDone)
        return;
    switch (result) {
    case WebBrowserClick::SignInResult::Stopped:
        setStatus(expiredText());
        return endSignInAgain(SessionKeeper::SignInOutcome::Stopped);
    case WebBrowserClick::SignInResult::Failed:
        setStatus(failedText());
        return endSignInAgain(SessionKeeper::SignInOutcome::Failed);
    case WebBrowserClick::SignInResult::SignedIn:
        break;
    }
    // The same settling pause as after "登录".
    m_againSettle.start(m_timings.settleAfterSignInMs);
}

void CLoginWeb::onSignInAgainSettled()
{
    setStatus(signedInText());
    setSignedIn(true);
    endSignInAgain(SessionKeeper::SignInOutcome::SignedIn);
}

void CLoginWeb::cancelSignInAgain()
{
    if (!m_againDone)
        return;
    // Signed in already: the pause is cut short, the sign-in stands.
    if (m_againSettle.isActive()) {
        m_againSettle.stop();
        return onSignInAgainSettled();
    }
    // The driver reports Stopped inside cancelSignIn().
    if (m_againDriver && m_againDriver->isSigningIn())
        m_againDriver->cancelSignIn();
    if (m_againDone)
        onSignInAgainFinished(WebBrowserClick::SignInResult::Stopped);
}

void CLoginWeb::endSignInAgain(SessionKeeper::SignInOutcome outcome)
{
    disconnect(m_againFinished);
    disconnect(m_againDriverGone);
    m_againSettle.stop();
    m_againDriver = nullptr;
    // From the event loop: the keeper may be inside a step of its own, and
    // the panel may be on its way out.
    if (const SessionKeeper::SignInDone done = std::exchange(m_againDone, {}))
        QTimer::singleShot(0, &m_keeper, [done, outcome] { done(outcome); });
}

QString CLoginWeb::notSignedInText()
{
    return QStringLiteral("<font color='yellow'>状态:未登录</font>");
}

QString CLoginWeb::signingInText()
{
    return QStringLiteral("<font color='yellow'>状态:登录中</font>");
}

QString CLoginWeb::signedInText()
{
    return QStringLiteral("<font color='yellow'>状态:已登录</font>");
}

QString CLoginWeb::failedText()
{
    return QStringLiteral("<font color='red'>状态:登录失败</font>");
}

void CLoginWeb::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
}

void CLoginWeb::slotLogin()
{
    const QString user = m_userEdit->text().trimmed();
    const QString password = m_passwdEdit->text().trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        CommonSk::instance()->showPrompt(
            kPromptTitle, QStringLiteral("<font size=4 color='red'><B>请写入用户名和密码！</B></font>"), this);
        return;
    }
    ++m_attempt;
    clearBrowserDrivers();
    setStatus(signingInText());

    auto *driver = new WebBrowserClick;
    driver->setTimings(m_timings.driver);
    addBrowserDriver(driver);
    connect(driver, &WebBrowserClick::sigLoginSucess, this, &CLoginWeb::slotLoginSucess);
    connect(driver, &WebBrowserClick::sigLoginFail, this, &CLoginWeb::slotLoginFail);
    driver->setLoginUrl(appSettings().loginUrl);
    if (appSettings().showShenqing == 1)
        driver->showBrowser();
    // The outcome arrives later through the two slots. A sign-in page that
    // does not load within the page limit is a failed sign-in: it is tried
    // again, and after the retries the status says "状态:登录失败".
    driver->startLogin(user, password);
}

void CLoginWeb::slotLoginSucess()
{
    // A pause before the status changes, kept as the site was paced; the
    // driver has already waited for the site's answer to the form. The
    // window stays usable meanwhile; a sign-in begun during it decides.
    m_settleAttempt = m_attempt;
    m_settle.start(m_timings.settleAfterSignInMs);
}

void CLoginWeb::onSettled()
{
    if (m_settleAttempt != m_attempt)
        return;
    setStatus(signedInText());
    setSignedIn(true);
    m_keeper.signedIn();
}

void CLoginWeb::slotLoginFail()
{
    ++m_failCount;
    if (m_failCount <= kMaxRetries) {
        const QString user = m_userEdit->text().trimmed();
        const QString password = m_passwdEdit->text().trimmed();
        const QList<QPointer<WebBrowserClick>> drivers = browserDrivers();
        if (!user.isEmpty() && !password.isEmpty() && !drivers.isEmpty() && drivers.first())
            drivers.first()->startLogin(user, password);
        return;
    }
    setStatus(failedText());
    CommonSk::instance()->showPrompt(kPromptTitle,
        QStringLiteral(
            "<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>"),
        this);
}

void CLoginWeb::slotShowPasswd(int state)
{
    // The file only: the echo mode follows the choice at the next start.
    if (state == Qt::Unchecked)
        saveSettings({{Setting::ShowPasswd, 0}}, false);
    else if (state == Qt::Checked)
        saveSettings({{Setting::ShowPasswd, 1}}, false);
}
