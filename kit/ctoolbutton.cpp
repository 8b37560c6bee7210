#include "kit/ctoolbutton.h"

#include "kit/mylabel.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

CToolButton::CToolButton(const QString &iconPath, QWidget *parent, int height)
    : QWidget(parent)
    , m_height(height)
{
    const QPixmap icon(iconPath);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setPixmap(icon);
    m_iconLabel->setFixedSize(icon.size());

    m_captionLabel = new MyLabel(this);
    connect(m_captionLabel, &MyLabel::clicked, this, &CToolButton::myToolClicked);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_captionLabel, 0, Qt::AlignHCenter);

    setAutoFillBackground(true);
    setHighlight(0);
    setFixedHeight(m_height);
    setMouseTracking(true);
}

void CToolButton::setCaption(const QString &text)
{
    m_captionLabel->setText(text);
}

QString CToolButton::caption() const
{
    return m_captionLabel->text();
}

void CToolButton::setHighlight(int alpha)
{
    m_alpha = alpha;
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(QColor(255, 193, 37, alpha)));
    setPalette(palette);
}

void CToolButton::enterEvent(QEnterEvent *event)
{
    setHighlight(120);
    QWidget::enterEvent(event);
}

void CToolButton::leaveEvent(QEvent *event)
{
    setHighlight(0);
    QWidget::leaveEvent(event);
}

void CToolButton::mousePressEvent(QMouseEvent *)
{
    setHighlight(180);
}

void CToolButton::mouseReleaseEvent(QMouseEvent *)
{
    setHighlight(120);
    Q_EMIT myToolClicked();
}

void CToolButton::paintEvent(QPaintEvent *event)
{
    // Setting an unchanged mask again would only schedule another repaint.
    if (m_maskSize == size()) {
        QWidget::paintEvent(event);
        return;
    }
    m_maskSize = size();
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        painter.drawRoundedRect(rect(), 5, 5, Qt::AbsoluteSize);
    }
    setMask(mask);
    QWidget::paintEvent(event);
}
