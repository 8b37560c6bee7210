#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "功能设置": the apply interval, the watch on products about to open and its
// reads a second, the stored account and the two sign-in options, and where
// messages to the user's phone go. Nothing changes until "确定" is pressed;
// "发送测试通知" sends one through what the fields say now.
class CSoftSetDlg final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(CSoftSetDlg)

public:
    explicit CSoftSetDlg(QWidget *parent = nullptr);

public Q_SLOTS:
    void slotSureClick();

private:
    QComboBox *m_intervalCombo = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_saveInfoCheck = nullptr;
    QCheckBox *m_showBrowserCheck = nullptr;
    QCheckBox *m_watchCheck = nullptr;
    QSpinBox *m_watchRateSpin = nullptr;
    QPushButton *m_okButton = nullptr;
    QLineEdit *m_notifyAddressEdit = nullptr;
    QComboBox *m_notifyKindCombo = nullptr;
    QCheckBox *m_notifyWinsOnlyCheck = nullptr;
    QPushButton *m_notifyTestButton = nullptr;
    QLabel *m_notifyAnswer = nullptr;
};
