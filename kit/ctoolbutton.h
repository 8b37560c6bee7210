#pragma once

#include <QWidget>

class QLabel;
class MyLabel;

// Icon-and-caption button with a translucent highlight and rounded corners.
class CToolButton : public QWidget
{
    Q_OBJECT

public:
    CToolButton(const QString &iconPath, QWidget *parent, int height);

    void setCaption(const QString &text);
    QString caption() const;
    int highlightAlpha() const { return m_alpha; }

Q_SIGNALS:
    void myToolClicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlight(int alpha);

    QLabel *m_iconLabel = nullptr;
    MyLabel *m_captionLabel = nullptr;
    int m_height = 0;
    int m_alpha = 0;
    QSize m_maskSize;
};
