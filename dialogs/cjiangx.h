/*
 * Declares the check-in dialog. A mood click reaches slotTurnPage by way of the signal mapper, and
 * the mail fields are stored in closeEvent, so a new way out of the dialog has to go through
 * close() to keep them.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSignalMapper;
class CToolButton;

// "有奖参与": one counted check-in per calendar day, and the mail fields that
// are kept in the settings at every close.
class CJiangX final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(CJiangX)

public:
    explicit CJiangX(QWidget *parent = nullptr);

    // Index 0 gives the laugh button and other values the sad one, in line with the mapper's "0"
    // and "1".
    CToolButton *moodButton(int index) const { return index == 0 ? m_laughButton : m_sadButton; }

public Q_SLOTS:
    void slotSaveMailCheck(int state);
    void slotTurnPage(const QString &mood);
    void slotMailUse();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prompt(const QString &message);

    CToolButton *m_laughButton = nullptr;
    CToolButton *m_sadButton = nullptr;
    QLabel *m_counterLabel = nullptr;
    QLabel *m_explainLabel = nullptr;
    QLabel *m_smtpNoteLabel = nullptr;
    QPushButton *m_smtpButton = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_saveCheck = nullptr;
    QSignalMapper *m_mapper = nullptr;
};
