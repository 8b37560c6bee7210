/*
 * Builds the title bar's row and turns clicks on it into requests to the window. Minimise,
 * maximise and a double click only emit signals; the window itself is not touched here, so
 * setMaximized has to be called for the middle button to follow the window's state. Closing is
 * handled here instead: slotCloseApp asks the guard, if one is set, and then ends the process.
 */
#include "kit/titlewidget.h"

#include "core/appfolders.h"
#include "kit/pushbutton2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/processexit.h"

TitleWidget::TitleWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *minButton = new PushButton2(this);
    m_maxButton = new PushButton2(this);
    auto *closeButton = new PushButton2(this);
    minButton->setObjectName(QStringLiteral("minButton"));
    m_maxButton->setObjectName(QStringLiteral("maxButton"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(minButton, &PushButton2::clicked, this, &TitleWidget::sigShowMin);
    connect(m_maxButton, &PushButton2::clicked, this, &TitleWidget::sigToggleMaximize);
    connect(closeButton, &PushButton2::clicked, this, &TitleWidget::slotCloseApp);

    const QString folder = appfolders::programFolder();
    minButton->setImagePath(folder + QStringLiteral("/icon/sysButton/min"));
    closeButton->setImagePath(folder + QStringLiteral("/icon/sysButton/close"));
    minButton->setToolTip(QStringLiteral("最小化"));
    closeButton->setToolTip(QStringLiteral("关闭"));
    // The pictures carry no text; assistive tools read the tool tips' words.
    minButton->setAccessibleName(minButton->toolTip());
    closeButton->setAccessibleName(closeButton->toolTip());
    // Gives the middle button its first picture, tool tip and accessible name, so it must come
    // after m_maxButton is created.
    setMaximized(false);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setStyleSheet(QStringLiteral("color:white;"));
    // The title comes from the settings file: shown as text, never as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);

    auto *row = new QHBoxLayout;
    row->addWidget(m_titleLabel, 0, Qt::AlignRight);
    // The stretch takes all spare width, which keeps the title at the left and the buttons at the
    // right.
    row->addStretch();
    row->addWidget(minButton, 0, Qt::AlignTop);
    row->addWidget(m_maxButton, 0, Qt::AlignTop);
    row->addWidget(closeButton, 0, Qt::AlignTop);
    row->setSpacing(0);
    row->setContentsMargins(12, 0, 5, 0);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(20);
}

void TitleWidget::setTitle(const QString &title)
{
    // Kept whole for title(), since the label may hold only a shortened copy.
    m_title = title;
    // A long title must not push the window's buttons away.
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, kMaxTitleWidth));
    // Only a shortened title needs a tool tip; one that fits in kMaxTitleWidth pixels clears the
    // tip an earlier title left.
    m_titleLabel->setToolTip(m_titleLabel->text() == title ? QString() : title);
}

QString TitleWidget::title() const
{
    return m_title;
}

// Replaces any earlier guard; an empty function means closing without a question.
void TitleWidget::setCloseGuard(std::function<bool()> guard)
{
    m_closeGuard = std::move(guard);
}

void TitleWidget::setMaximized(bool maximized)
{
    const QString folder = appfolders::programFolder() + QStringLiteral("/icon/sysButton/");
    m_maxButton->setImagePath(folder + (maximized ? QStringLiteral("restore") : QStringLiteral("max")));
    m_maxButton->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    m_maxButton->setAccessibleName(m_maxButton->toolTip());
    // When both pictures have the same size, setImagePath changes no geometry and so causes no
    // repaint by itself.
    m_maxButton->update();
}

void TitleWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The buttons take their own double clicks as presses; this is the bar itself or its title.
    if (event->button() == Qt::LeftButton) {
        // Accepted so that the double click does not travel on to the parent widget.
        event->accept();
        Q_EMIT sigToggleMaximize();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TitleWidget::slotCloseApp()
{
    // The guard has to be asked before exitAtOnce, its last chance to refuse.
    if (m_closeGuard && !m_closeGuard())
        return;
    exitAtOnce(-1);
}
