#include "kit/elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // Markup cannot be cut by characters; the text is shown as it is.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateToolTip();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(oneLine(), Qt::ElideRight, textArea().width());
}

QSize ElidedLabel::sizeHint() const
{
    ensurePolished();
    // The frame, the style sheet's padding and the margin around one line of
    // text as wide as the "…" it may shrink to.
    const QSize around = size() - contentsRect().size() + QSize(2 * margin(), 2 * margin());
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QChar(0x2026)), metrics.height()) + around;
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

bool ElidedLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // The text may have come through QLabel::setText, which does not reach us.
        updateToolTip();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        updateToolTip();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    // The frame and any style-sheet background, then the line in place of QLabel's whole text.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, textArea(), int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
        isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

QString ElidedLabel::oneLine() const
{
    // A line break in the text shows as a blank.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QRect ElidedLabel::textArea() const
{
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
}

void ElidedLabel::updateToolTip()
{
    setToolTip(shownText() == oneLine() ? QString() : text());
}
