#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "功能设置": the apply interval, the watch on products about to open and its
// reads a second, the stored account and the two sign-in options. Nothing changes until "确定" is pressed.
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
};
