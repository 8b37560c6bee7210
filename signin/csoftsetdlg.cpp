/*
 * Builds the settings dialog and moves its values both ways: the constructor fills each field from
 * appSettings(), and pressing "确定" writes them back in one saveSettings call. Between those two
 * points the edits live in the widgets alone, so closing the window any other way drops them. The
 * test notification works from the fields as they stand, before anything is saved, and its answer
 * comes back through a callback. Two combo boxes carry meaning by position or text: the interval
 * is matched by its number as text, the notification kind by its index.
 */
#include "signin/csoftsetdlg.h"

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "rush/notifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Widgets are created first and filled last, since the ranges and items must exist before a stored
// value can be selected. Each widget has a Qt parent that deletes it, so the dialog needs no
// cleanup of its own.
CSoftSetDlg::CSoftSetDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("功能设置"));
    setWindowIcon(QIcon(appfolders::programFolder() + QStringLiteral("/icon/title/set.ico")));
    // Clears only the "?" title bar button and keeps the other window flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CommonSk::instance()->setWindowColor(this, 255, 255, 255);
    // The title rule keeps the group titles green under the application's style
    // sheet, which colours QGroupBox::title itself.
    setStyleSheet(QStringLiteral("QGroupBox{color: rgb(0,128,0);font-weight:bold; }"
                                 "QGroupBox::title{color: rgb(0,128,0);}"));

    auto *note = new QLabel(QStringLiteral("<font color='red'><B>注意:配置生效请按确定按钮。</B></font>"), this);

    auto *intervalGroup = new QGroupBox(QStringLiteral("申请间隔秒数"), this);
    QFont bold = intervalGroup->font();
    bold.setBold(true);
    intervalGroup->setFont(bold);
    m_intervalCombo = new QComboBox(intervalGroup);
    m_intervalCombo->setObjectName(QStringLiteral("intervalCombo"));
    // Both ends are included, and each item's text is the plain number: the stored interval is
    // looked up by that text and read back with toInt(), so a unit added to the items would break
    // both.
    for (int sec = 0; sec <= kMaxWaitSec; ++sec)
        m_intervalCombo->addItem(QString::number(sec));
    // The shipped style sheet pads the box, and the width Qt derives from the
    // items alone then leaves the number half hidden: room for a digit more
    // than the longest item keeps the whole value in view.
    m_intervalCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Counted in characters: a maximum of 60, for example, has two digits and so reserves room for
    // three.
    m_intervalCombo->setMinimumContentsLength(QString::number(kMaxWaitSec).size() + 1);
    m_intervalCombo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *intervalRow = new QHBoxLayout(intervalGroup);
    intervalRow->addWidget(new QLabel(QStringLiteral("间隔秒数："), intervalGroup));
    intervalRow->addWidget(m_intervalCombo);
    intervalRow->addStretch();

    auto *watchGroup = new QGroupBox(QStringLiteral("即将上线监测"), this);
    watchGroup->setFont(bold);
    // Reads the pages of products about to open between visits, so one that
    // opens is applied to at once rather than a pass later.
    m_watchCheck = new QCheckBox(QStringLiteral("即将上线商品实时监测"), watchGroup);
    m_watchCheck->setObjectName(QStringLiteral("watchCheck"));
    // All watched pages together, however many: a site bans an address
    // that reads too fast.
    m_watchRateSpin = new QSpinBox(watchGroup);
    m_watchRateSpin->setObjectName(QStringLiteral("watchRateSpin"));
    // Set before the stored rate is filled in, because setValue clamps to the range in force at
    // that moment.
    m_watchRateSpin->setRange(kMinWatchRate, kMaxWatchRate);
    auto *watchRow = new QHBoxLayout(watchGroup);
    watchRow->addWidget(m_watchCheck);
    watchRow->addWidget(new QLabel(QStringLiteral("每秒最多检测："), watchGroup));
    watchRow->addWidget(m_watchRateSpin);
    watchRow->addWidget(new QLabel(QStringLiteral("次"), watchGroup));
    watchRow->addStretch();

    auto *accountGroup = new QGroupBox(QStringLiteral("保存Tarnex登录设置"), this);
    m_userEdit = new QLineEdit(accountGroup);
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwordEdit = new QLineEdit(accountGroup);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    // Only the display is masked; text() still returns the real characters, which is what gets
    // saved.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_saveInfoCheck = new QCheckBox(QStringLiteral("保存信息"), accountGroup);
    m_saveInfoCheck->setObjectName(QStringLiteral("saveInfoCheck"));
    m_showBrowserCheck = new QCheckBox(QStringLiteral("显示申请画面"), accountGroup);
    m_showBrowserCheck->setObjectName(QStringLiteral("showBrowserCheck"));
    auto *accountGrid = new QGridLayout(accountGroup);
    accountGrid->addWidget(new QLabel(QStringLiteral("用户名："), accountGroup), 0, 0);
    accountGrid->addWidget(m_userEdit, 0, 1);
    accountGrid->addWidget(new QLabel(QStringLiteral("密码："), accountGroup), 1, 0);
    accountGrid->addWidget(m_passwordEdit, 1, 1);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_saveInfoCheck);
    checkRow->addWidget(m_showBrowserCheck);
    accountGrid->addLayout(checkRow, 2, 0, 1, 2);

    auto *notifyGroup = new QGroupBox(QStringLiteral("通知"), this);
    m_notifyAddressEdit = new QLineEdit(notifyGroup);
    m_notifyAddressEdit->setObjectName(QStringLiteral("notifyAddressEdit"));
    m_notifyAddressEdit->setPlaceholderText(QStringLiteral("https://…"));
    m_notifyKindCombo = new QComboBox(notifyGroup);
    m_notifyKindCombo->setObjectName(QStringLiteral("notifyKindCombo"));
    // The order must follow the numeric values of notify::Service: the stored kind is this list's
    // index, and loading casts a Service back to an index. Reordering the items alone would select
    // the wrong service.
    for (const notify::Service service :
        {notify::Service::Json, notify::Service::Ntfy, notify::Service::Bark, notify::Service::ServerChan})
        m_notifyKindCombo->addItem(notify::serviceName(service));
    m_notifyWinsOnlyCheck = new QCheckBox(QStringLiteral("只通知抢购成功"), notifyGroup);
    m_notifyWinsOnlyCheck->setObjectName(QStringLiteral("notifyWinsOnlyCheck"));
    m_notifyTestButton = new QPushButton(QStringLiteral("发送测试通知"), notifyGroup);
    m_notifyTestButton->setObjectName(QStringLiteral("notifyTestButton"));
    m_notifyAnswer = new QLabel(notifyGroup);
    m_notifyAnswer->setObjectName(QStringLiteral("notifyAnswer"));
    // The answer is shown literally, so any markup in it is not rendered as rich text.
    m_notifyAnswer->setTextFormat(Qt::PlainText);
    auto *notifyGrid = new QGridLayout(notifyGroup);
    notifyGrid->addWidget(new QLabel(QStringLiteral("地址："), notifyGroup), 0, 0);
    notifyGrid->addWidget(m_notifyAddressEdit, 0, 1, 1, 2);
    notifyGrid->addWidget(new QLabel(QStringLiteral("类型："), notifyGroup), 1, 0);
    notifyGrid->addWidget(m_notifyKindCombo, 1, 1);
    notifyGrid->addWidget(m_notifyWinsOnlyCheck, 1, 2);
    notifyGrid->addWidget(m_notifyTestButton, 2, 1);
    notifyGrid->addWidget(m_notifyAnswer, 2, 2);
    // Uses the address and kind now on screen, so a service can be tried without saving it. The
    // button stays disabled until the answer arrives, which keeps this dialog to one test at a
    // time.
    connect(m_notifyTestButton, &QPushButton::clicked, this, [this] {
        m_notifyAnswer->setText(QStringLiteral("发送中…"));
        m_notifyTestButton->setEnabled(false);
        Notifier::sendTest(this, notify::serviceFromIndex(m_notifyKindCombo->currentIndex()),
            m_notifyAddressEdit->text().trimmed(), [self = QPointer<CSoftSetDlg>(this)](const QString &answer) {
                // The answer may arrive after the dialog was destroyed; the QPointer is then null
                // and no widget may be touched.
                if (!self)
                    return;
                self->m_notifyAnswer->setText(answer);
                // The only place that enables the button again, so sendTest has to call back after
                // a failure too.
                self->m_notifyTestButton->setEnabled(true);
            });
    });

    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    // The skin finds the button by the object name styleButton gives it, so it gets no name of its
    // own here.
    CommonSk::instance()->styleButton(m_okButton, QSize(75, 25));
    connect(m_okButton, &QPushButton::clicked, this, &CSoftSetDlg::slotSureClick);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addWidget(intervalGroup);
    layout->addWidget(watchGroup);
    layout->addWidget(accountGroup);
    layout->addWidget(notifyGroup);
    layout->addLayout(buttonRow);

    // An interval outside the list leaves the first item, "0", current.
    const AppSettings &settings = appSettings();
    // A stored 5 finds the item "5". No match gives -1, which is not passed on because
    // setCurrentIndex(-1) would leave the box with no selection.
    const int index = m_intervalCombo->findText(QString::number(settings.waitSec));
    if (index >= 0)
        m_intervalCombo->setCurrentIndex(index);
    m_userEdit->setText(settings.lgUser);
    m_passwordEdit->setText(settings.lgPasswd);
    // For this and the other check boxes only a stored 1 means ticked; any other number shows as
    // unticked and is saved as 0 on "确定".
    m_saveInfoCheck->setChecked(settings.autoLogin == 1);
    m_showBrowserCheck->setChecked(settings.showShenqing == 1);
    m_watchCheck->setChecked(settings.watch == 1);
    // A rate outside the range shows as the nearest limit, and "确定" then stores that limit. The
    // rate is kept even while watching is unticked.
    m_watchRateSpin->setValue(settings.watchRate);
    m_notifyAddressEdit->setText(settings.notifyAddress);
    m_notifyKindCombo->setCurrentIndex(int(notify::serviceFromIndex(settings.notifyKind)));
    m_notifyWinsOnlyCheck->setChecked(settings.notifyWinsOnly == 1);
}

// Takes the fields as they are, with no check for empty ones; text fields lose leading and
// trailing spaces.
void CSoftSetDlg::slotSureClick()
{
    // One write for every key. The user name is kept either way; the password
    // only while "保存信息" is ticked: unticked, it leaves the file and memory,
    // so that nothing signs in with it and no copy of it stays on the disk.
    const bool saveInfo = m_saveInfoCheck->isChecked();
    // Ticked with an empty password field, the password is saved as an empty string; unticked, an
    // invalid QVariant is passed instead. The explicit QVariant around the text gives both
    // branches of the conditional one type.
    saveSettings({
        {Setting::AutoLogin, saveInfo ? 1 : 0},
        {Setting::ShowShenqing, m_showBrowserCheck->isChecked() ? 1 : 0},
        {Setting::LgUser, m_userEdit->text().trimmed()},
        {Setting::LgPasswd, saveInfo ? QVariant(m_passwordEdit->text().trimmed()) : QVariant()},
        {Setting::WaitSec, m_intervalCombo->currentText().toInt()},
        {Setting::Watch, m_watchCheck->isChecked() ? 1 : 0},
        {Setting::WatchRate, m_watchRateSpin->value()},
        {Setting::NotifyAddress, m_notifyAddressEdit->text().trimmed()},
        {Setting::NotifyKind, m_notifyKindCombo->currentIndex()},
        {Setting::NotifyWinsOnly, m_notifyWinsOnlyCheck->isChecked() ? 1 : 0},
    });
    // Closing this way makes exec() return Rejected, just as dismissing the window does, so a
    // caller cannot tell from the result whether settings were saved.
    close();
}
