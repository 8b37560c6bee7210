#pragma once

#include <QWidget>

class QLabel;
class MyLabel;

// Icon-and-caption button with a translucent highlight and rounded corners.
// Reached by Tab and pressed with Space or Enter as well as by the mouse;
// assistive tools see a button named after its caption with a press action.
class CToolButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CToolButton)

public:
    CToolButton(const QString &iconPath, QWidget *parent, int height);

    // Rich text is allowed; the accessible name is its plain text.
    void setCaption(const QString &text);
    QString caption() const;
    int highlightAlpha() const { return m_alpha; }

public Q_SLOTS:
    // What a mouse click does: one myToolClicked.
    void click();

Q_SIGNALS:
    void myToolClicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlight(int alpha);

    QLabel *m_iconLabel = nullptr;
    MyLabel *m_captionLabel = nullptr;
    int m_height = 0;
    int m_alpha = 0;
    bool m_spaceDown = false;
    QSize m_maskSize;
};
