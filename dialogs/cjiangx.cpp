/*
 * Runs the check-in dialog. Either mood button goes through a signal mapper to slotTurnPage, where
 * checkInOutcome decides from the two mail fields, the date of the last check-in and today. A
 * counted click raises the count and stores today's date, the value that turns another click on
 * the same day into AlreadyToday. The mail fields take a separate path: closeEvent stores them at
 * each close, while the saved state of the check box decides whether the constructor fills them in
 * again.
 */
#include "dialogs/cjiangx.h"

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "dialogs/dialogrules.h"
#include "dialogs/linkopener.h"
#include "kit/ctoolbutton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

namespace {

// The label that shows this keeps QLabel's automatic text format, which recognises the font tag
// and renders the number large.
QString counterText(int count)
{
    return QStringLiteral("<font size=8>%1</font>").arg(count);
}

// These are narrow bytes that the constructor decodes with fromUtf8, so the literals have to be
// compiled as UTF-8. The label shows them as plain text, where the line breaks count as written.
const char *const kExplanation
    = "说明:\r\n"
      "1.本栏目为答谢广大老用户而设，感谢您一直以来的支持；\r\n"
      "2.每天点击一次上面的心情图标，即发送一封邮件并参与抽奖，中奖名单于每月月末以邮件通知；\r\n"
      "3.如安全软件拦截本程序，请选择允许；\r\n"
      "4.坚持每天点击，会有意外惊喜哦！\r\n"
      "\r\n"
      "设置发送的邮箱地址(支持163，126，qq邮箱，其他暂不支持):";

} // namespace

CJiangX::CJiangX(QWidget *parent)
    : QDialog(parent)
{
    const QString folder = appfolders::programFolder();
    setWindowTitle(QStringLiteral("有奖参与"));
    setWindowIcon(QIcon(folder + QStringLiteral("/icon/title/jiang.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CommonSk::instance()->setWindowColor(this, 255, 255, 255);
    setFixedSize(443, 360);

    m_mapper = new QSignalMapper(this);
    m_laughButton = new CToolButton(folder + QStringLiteral("/icon/sysButton/Laugh.png"), this, 155);
    m_laughButton->setObjectName(QStringLiteral("laughButton"));
    m_laughButton->setCaption(QStringLiteral("<font color='blue'>今天很给力</font>"));
    m_sadButton = new CToolButton(folder + QStringLiteral("/icon/sysButton/Sad.png"), this, 155);
    m_sadButton->setObjectName(QStringLiteral("sadButton"));
    m_sadButton->setCaption(QStringLiteral("<font color='blue'>今天不给力</font>"));
    // A click carries no mood of its own; the mapper looks up the sending button and emits the
    // string stored for it here. A button left without a mapping would emit nothing.
    m_mapper->setMapping(m_laughButton, QStringLiteral("0"));
    m_mapper->setMapping(m_sadButton, QStringLiteral("1"));
    // qOverload<>() picks the map() without parameters, the one that finds the button through
    // sender().
    for (CToolButton *button : {m_laughButton, m_sadButton})
        connect(button, &CToolButton::myToolClicked, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(m_mapper, &QSignalMapper::mappedString, this, &CJiangX::slotTurnPage);

    m_counterLabel = new QLabel(counterText(appSettings().mailClickNum), this);
    m_counterLabel->setObjectName(QStringLiteral("counterLabel"));
    m_counterLabel->setAlignment(Qt::AlignCenter);

    m_explainLabel = new QLabel(QString::fromUtf8(kExplanation), this);
    m_explainLabel->setObjectName(QStringLiteral("explainLabel"));
    m_explainLabel->setTextFormat(Qt::PlainText);
    m_explainLabel->setWordWrap(true);

    m_smtpNoteLabel = new QLabel(QStringLiteral("如设置成qq邮箱，请将smtp服务开启，否则我们无法收到"), this);
    m_smtpButton = new QPushButton(QStringLiteral("开启smtp方法"), this);
    CommonSk::instance()->styleButton(m_smtpButton, QSize(82, 25));
    connect(m_smtpButton, &QPushButton::clicked, this, &CJiangX::slotMailUse);

    m_addressEdit = new QLineEdit(this);
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_saveCheck = new QCheckBox(QStringLiteral("自动保存"), this);
    m_saveCheck->setObjectName(QStringLiteral("saveCheck"));

    auto *moodRow = new QHBoxLayout;
    moodRow->addWidget(m_laughButton);
    moodRow->addWidget(m_counterLabel, 0, Qt::AlignCenter);
    moodRow->addWidget(m_sadButton);

    auto *smtpRow = new QHBoxLayout;
    smtpRow->addWidget(m_smtpNoteLabel);
    smtpRow->addWidget(m_smtpButton);

    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(new QLabel(QStringLiteral("邮箱地址:"), this));
    mailRow->addWidget(m_addressEdit);
    mailRow->addWidget(new QLabel(QStringLiteral("密码:"), this));
    mailRow->addWidget(m_passwordEdit);
    mailRow->addWidget(m_saveCheck);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(moodRow);
    layout->addWidget(m_explainLabel);
    layout->addLayout(smtpRow);
    layout->addLayout(mailRow);

    // Filled before the box is connected, so filling it does not write the file.
    if (appSettings().mailSave == 1) {
        // With mailSave at any value but 1, both fields start empty and the box starts unchecked.
        m_addressEdit->setText(appSettings().mailAddress);
        m_passwordEdit->setText(appSettings().mailPasswd);
        m_saveCheck->setChecked(true);
    }
    connect(m_saveCheck, &QCheckBox::stateChanged, this, &CJiangX::slotSaveMailCheck);
    m_saveCheck->setFocus();
}

void CJiangX::prompt(const QString &message)
{
    CommonSk::instance()->showPrompt(kPromptTitle, message, this);
}

// Qt passes 0 for unchecked and 2 for checked, while the constructor compares the setting with 1,
// so a nonzero state is stored as 1.
void CJiangX::slotSaveMailCheck(int state)
{
    // File only: the choice shows at the next start.
    saveSettings({{Setting::MailSave, state != 0 ? 1 : 0}}, false);
}

// Both moods take the same path. The two refusals return with the dialog still open, so that the
// fields can be corrected; the other two outcomes go on to close(), which also stores the mail
// fields through closeEvent.
void CJiangX::slotTurnPage(const QString &)
{
    // Read once, so that the date judged and the date stored are the same even when midnight
    // passes in between.
    const QDate today = Clock::today();
    switch (checkInOutcome(m_addressEdit->text(), m_passwordEdit->text(), appSettings().mailClickDate, today)) {
    case CheckInOutcome::MissingMailFields:
        prompt(QStringLiteral("<font color='red' size=5><B>请先填写好邮件信息！</B><BR></font>"));
        return;
    case CheckInOutcome::UnsupportedDomain:
        prompt(QStringLiteral(
            "<font color='red' size=5><B>请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！</B><BR></font>"));
        return;
    case CheckInOutcome::Counted: {
        // With 4 check-ins stored and the last one yesterday, a click shows 5 and stores 5
        // together with today's date. The count and its date belong together: a new count without
        // the date would let the same day count again.
        const int count = appSettings().mailClickNum + 1;
        m_counterLabel->setText(counterText(count));
        saveSettings({{Setting::MailClickNum, count}, {Setting::MailClickDate, today}});
        qDebug() << "checkin_counted" << count << today;
        prompt(QStringLiteral("<font color='red' size=5><B>感谢您的参与！请注意每个月月末的邮件。</B><BR></font>"));
        break;
    }
    case CheckInOutcome::AlreadyToday:
        prompt(QStringLiteral("<font color='red' size=5><B>今天已经提交过了！感谢您的参与！</B><BR></font>"));
        break;
    }
    close();
}

// Opens two pages from the settings, the smtp help first and then the program's site, through the
// same opener as the link in the about box.
void CJiangX::slotMailUse()
{
    linkopener::openWebLink(QUrl(appSettings().mailSmtpHelpUrl));
    linkopener::openWebLink(QUrl(appSettings().showUrl));
}

void CJiangX::closeEvent(QCloseEvent *event)
{
    // The file keeps the fields as typed; memory keeps them trimmed, as the
    // check-in reads them.
    const QString address = m_addressEdit->text();
    const QString password = m_passwordEdit->text();
    // Stores whatever the fields hold, including empty text, and does so whether or not the box is
    // checked.
    saveSettings({{Setting::MailAddress, address}, {Setting::MailPasswd, password}}, false);
    // The false above leaves the settings in memory alone, so both values are assigned here; a
    // dialog opened later in the same run is filled from them.
    appSettings().mailAddress = address.trimmed();
    appSettings().mailPasswd = password.trimmed();
    QDialog::closeEvent(event);
}

void CJiangX::keyPressEvent(QKeyEvent *event)
{
    // Escape would only hide the dialog; as a close it must keep the mail fields too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
