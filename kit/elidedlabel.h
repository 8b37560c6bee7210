#pragma once

#include <QLabel>

// A one-line, plain-text label that never asks for the width of its text, so
// a long text cannot widen the window it sits in: what does not fit is drawn
// cut short with "…", and then the whole text is the tool tip. text() is
// always the whole text, as screen readers and tests read it.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Hides QLabel::setText so that the tool tip follows the text at once; a
    // text set through a QLabel pointer is drawn cut short all the same, and
    // its tool tip is brought up to date when one is asked for.
    void setText(const QString &text);

    // What the label draws at its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString oneLine() const;
    QRect textArea() const;
    void updateToolTip();
};
