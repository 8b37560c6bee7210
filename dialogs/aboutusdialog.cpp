/*
 * Builds an about box from the settings and an icon file, and lets the user drag the window with
 * the left button. The constructor reads the title and the address once, so an existing dialog
 * does not follow later changes of the settings. The three mouse handlers share m_pressed and
 * m_dragOffset: a press records them, moves use them and a release ends the drag. The OK button
 * hides the dialog without deleting it, so the object stays with its owner.
 */
#include "dialogs/aboutusdialog.h"

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "dialogs/dialogrules.h"
#include "dialogs/linkopener.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

AboutUsDialog::AboutUsDialog(QWidget *parent)
    : QDialog(parent)
{
    const QString title = appSettings().title;
    const QString url = appSettings().showUrl;
    const QString iconPath = appfolders::programFolder() + QStringLiteral("/icon/title/about.ico");

    setWindowIcon(QIcon(iconPath));
    setWindowTitle(title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CommonSk::instance()->setWindowColor(this, 254, 254, 254);

    // Values from the settings file are shown as text, shortened when long.
    const auto plainLabel = [this](const QString &text, const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, kMaxValueWidth));
        return label;
    };
    m_titleLabel = plainLabel(title, "titleLabel");
    m_sloganLabel = new QLabel(QStringLiteral("方便 快捷 人性化"), this);
    m_sloganLabel->setObjectName(QStringLiteral("sloganLabel"));
    // For a title such as "Vega V2.8" this shows "V2.8": the first V is followed by a letter and
    // is passed over. A title without a version appears here whole.
    m_versionLabel = plainLabel(QStringLiteral("程序版本:%1").arg(versionFromTitle(title)), "versionLabel");
    // Escaping covers the double quote too, so the address cannot end the href attribute early.
    // The single arg() fills both places marked %1.
    m_siteLabel = new QLabel(QStringLiteral("软件官网:<a href = \"%1\">%1</a>").arg(url.toHtmlEscaped()), this);
    m_siteLabel->setObjectName(QStringLiteral("siteLabel"));
    m_siteLabel->setTextFormat(Qt::RichText);
    m_siteLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label hands the click to the opener rather than opening it itself, so
    // only web addresses leave the program.
    connect(
        m_siteLabel, &QLabel::linkActivated, this, [](const QString &link) { linkopener::openWebLink(QUrl(link)); });

    const QPixmap picture(iconPath);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setPixmap(picture);
    // If the icon file cannot be read, the pixmap is null and its size is 0 by 0, so the label
    // takes up no room.
    m_iconLabel->setFixedSize(picture.size());

    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    CommonSk::instance()->styleButton(m_okButton, QSize(75, 25));
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::hide);

    const QString green = QStringLiteral("color:rgb(30,170,60);");
    for (QLabel *label : {m_titleLabel, m_sloganLabel, m_versionLabel, m_siteLabel})
        label->setStyleSheet(green);
    QFont titleFont(QStringLiteral("微软雅黑"), 14);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    QFont sloganFont = m_sloganLabel->font();
    sloganFont.setBold(true);
    m_sloganLabel->setFont(sloganFont);
    // Polished first: polishing under the application's style sheet would
    // otherwise put the label's own margins back.
    m_sloganLabel->ensurePolished();
    m_sloganLabel->setContentsMargins(0, 0, 0, 40);

    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(0);
    textColumn->setContentsMargins(0, 15, 0, 0);
    textColumn->addWidget(m_titleLabel);
    textColumn->addWidget(m_sloganLabel);
    textColumn->addWidget(m_versionLabel);
    textColumn->addWidget(m_siteLabel);
    textColumn->addStretch();

    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(0);
    topRow->setContentsMargins(40, 0, 20, 10);
    topRow->addLayout(textColumn);
    topRow->addWidget(m_iconLabel);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 30, 20);
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(topRow);
    outer->addLayout(buttonRow);
}

void AboutUsDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    // pos() and move() both refer to the window's frame, so the offset can be subtracted as it is.
    // With the window at (100, 100) and a press at (130, 120) the offset is (30, 20); moving the
    // pointer to (200, 150) then puts the window at (170, 130).
    m_dragOffset = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void AboutUsDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing whichever button ends the drag.
    m_pressed = false;
    QDialog::mouseReleaseEvent(event);
}

void AboutUsDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Without mouse tracking, moves arrive while any button is held down; the flag is what keeps a
    // right-button drag from moving the window.
    if (m_pressed)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}
