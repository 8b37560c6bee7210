#include "kit/ctoolbutton.h"

#include "kit/mylabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRestAlpha = 0;
constexpr int kHoverAlpha = 120;
constexpr int kPressedAlpha = 180;
constexpr int kCornerRadius = 5;

// A button to assistive tools: its caption as name and a press action that
// clicks it. The icon and caption labels are its face, not children of their own.
class CToolButtonAccessible final : public QAccessibleWidget
{
public:
    explicit CToolButtonAccessible(CToolButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // After the call returns, as Qt's own buttons do: the click may open a
        // modal box, and the assistive tool must not wait for it to close.
        if (widget()->isEnabled()) {
            auto *button = static_cast<CToolButton *>(widget());
            QTimer::singleShot(0, button, [button] { button->click(); });
        }
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CToolButton") && object && object->isWidgetType())
        return new CToolButtonAccessible(static_cast<CToolButton *>(object));
    return nullptr;
}

QString plainText(const QString &caption)
{
    return Qt::mightBeRichText(caption) ? QTextDocumentFragment::fromHtml(caption).toPlainText() : caption;
}

bool isActivationKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CToolButton::CToolButton(const QString &iconPath, QWidget *parent, int height)
    : QWidget(parent)
    , m_height(height)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(factoryInstalled);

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
    setHighlight(kRestAlpha);
    setFixedHeight(m_height);
    setMouseTracking(true);
    // Tab only: a mouse click leaves the focus where it was, as before.
    setFocusPolicy(Qt::TabFocus);
}

void CToolButton::setCaption(const QString &text)
{
    m_captionLabel->setText(text);
    setAccessibleName(plainText(text));
}

QString CToolButton::caption() const
{
    return m_captionLabel->text();
}

void CToolButton::click()
{
    Q_EMIT myToolClicked();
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
    setHighlight(kHoverAlpha);
    QWidget::enterEvent(event);
}

void CToolButton::leaveEvent(QEvent *event)
{
    setHighlight(kRestAlpha);
    QWidget::leaveEvent(event);
}

void CToolButton::mousePressEvent(QMouseEvent *)
{
    setHighlight(kPressedAlpha);
}

void CToolButton::mouseReleaseEvent(QMouseEvent *)
{
    setHighlight(kHoverAlpha);
    Q_EMIT myToolClicked();
}

void CToolButton::keyPressEvent(QKeyEvent *event)
{
    if (!isActivationKey(event->key()) || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key repeats its press; it still counts as one click.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space) {
        // Space clicks on release, as a push button does, so the pressed look shows meanwhile.
        m_spaceDown = true;
        setHighlight(kPressedAlpha);
        return;
    }
    click();
}

void CToolButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (event->isAutoRepeat() || !m_spaceDown)
        return;
    m_spaceDown = false;
    setHighlight(underMouse() ? kHoverAlpha : kRestAlpha);
    click();
}

void CToolButton::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void CToolButton::focusOutEvent(QFocusEvent *event)
{
    // Leaving with Space held (Tab, a window coming up) is no click.
    if (m_spaceDown) {
        m_spaceDown = false;
        setHighlight(underMouse() ? kHoverAlpha : kRestAlpha);
    }
    update();
    QWidget::focusOutEvent(event);
}

void CToolButton::paintEvent(QPaintEvent *event)
{
    // Setting an unchanged mask again would only schedule another repaint.
    if (m_maskSize != size()) {
        m_maskSize = size();
        QBitmap mask(size());
        mask.fill(Qt::color0);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::color1);
            painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
        }
        setMask(mask);
    }
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    // The focus mark: a dark amber outline that shows on the blue tool bar and on white dialogs alike.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(214, 120, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
}
