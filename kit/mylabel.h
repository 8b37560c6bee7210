#pragma once

#include <QLabel>

// A label that reports every mouse release over it as a click.
class MyLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(MyLabel)

public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
