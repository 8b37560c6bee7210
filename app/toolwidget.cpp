/*
 * Turns the settings into a row of clickable entries, and each click into a dialog. The
 * constructor fixes the entry list from the daili setting and gives each button its position in
 * that list; a click travels through the signal mapper as that position in text, and slotTurnPage
 * turns it back into an entry and shows its dialog. The history button bypasses the mapper and is
 * passed on as a signal for the owner to answer.
 */
#include "app/toolwidget.h"

#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "dialogs/aboutusdialog.h"
#include "dialogs/cdailidlg.h"
#include "dialogs/cjiangx.h"
#include "dialogs/csoftexplaindlg.h"
#include "dialogs/linkopener.h"
#include "kit/ctoolbutton.h"
#include "signin/csoftsetdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Both pointers refer to string literals, so copies are cheap and nothing has to be freed.
struct EntryLook
{
    const char *caption;
    const char *icon;
};

EntryLook lookOf(ToolWidget::Entry entry)
{
    switch (entry) {
    case ToolWidget::Entry::Explain:
        return {"<font color='yellow'>使用介绍</font>", "explain.ico"};
    case ToolWidget::Entry::Daili:
        return {"<font color='yellow'>代理合作</font>", "daili.ico"};
    case ToolWidget::Entry::Settings:
        return {"<font color='yellow'>功能设置</font>", "set.ico"};
    case ToolWidget::Entry::CheckIn:
        return {"<font color='yellow'>有奖参与</font>", "jiang.ico"};
    case ToolWidget::Entry::About:
        return {"<font color='yellow'>关于软件</font>", "about.ico"};
    }
    // Reached only by a value outside the enumerators; with no default above, the compiler can
    // warn when a new entry lacks a case.
    return {"", ""};
}

QString chatLinkHtml(const QString &contact)
{
    // Percent-encoding leaves pure ASCII, so the Latin-1 conversion loses nothing: "+1" becomes
    // "%2B1".
    const QString address = QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=%1&site=qq&menu=yes")
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(contact)));
    const QString face = QUrl::fromLocalFile(appfolders::programFolder() + QStringLiteral("/qq.gif")).toString();
    // Both values go in with a single arg call: chained calls would take the "%2" of an encoded
    // "%2B" for the second placeholder.
    return QStringLiteral("<a target=\"blank\" href=\"%1\"><img border=\"0\" src=\"%2\"></a></B></font>")
        .arg(address.toHtmlEscaped(), face.toHtmlEscaped());
}

} // namespace

QList<ToolWidget::Entry> ToolWidget::entriesFor(int daili)
{
    // Positions shift with the setting: Settings is at 1 here, but at 2 in the longer list.
    if (daili == 1)
        return {Entry::Explain, Entry::Settings, Entry::CheckIn, Entry::About};
    return {Entry::Explain, Entry::Daili, Entry::Settings, Entry::CheckIn, Entry::About};
}

ToolWidget::ToolWidget(QWidget *parent)
    : QWidget(parent)
    // Decided once: positions handed to slotTurnPage refer to this list.
    , m_entries(entriesFor(appSettings().daili))
{
    auto *mainLayout = new QHBoxLayout(this);

    const QString contact = appSettings().supportContact;
    m_contactLabel = new QLabel(
        QStringLiteral("<font color='white' size=4><B>客服QQ:%1</B></font>").arg(contact.toHtmlEscaped()), this);
    m_contactLabel->setObjectName(QStringLiteral("contactLabel"));
    m_chatLabel = new QLabel(chatLinkHtml(contact), this);
    m_chatLabel->setObjectName(QStringLiteral("chatLabel"));
    m_chatLabel->setTextFormat(Qt::RichText);
    // Makes the link clickable; as the label is not told to open external links itself, it emits
    // linkActivated instead.
    m_chatLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(
        m_chatLabel, &QLabel::linkActivated, this, [](const QString &link) { linkopener::openWebLink(QUrl(link)); });
    auto *contactBox = new QHBoxLayout;
    contactBox->addWidget(m_contactLabel);
    contactBox->addWidget(m_chatLabel);

    m_mapper = new QSignalMapper(this);
    const QString iconFolder = appfolders::programFolder() + QStringLiteral("/icon/title/");
    for (int position = 0; position < m_entries.size(); ++position) {
        auto *button = new CToolButton(iconFolder + QString::fromLatin1(lookOf(m_entries[position]).icon), this, 70);
        m_toolButtons.append(button);
        // The mapper finds the mapping by the signal's sender, so the button must be connected to
        // it directly.
        connect(button, &CToolButton::myToolClicked, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(button, QString::number(position));
        mainLayout->addWidget(button, 0, Qt::AlignTop);
    }
    connect(m_mapper, &QSignalMapper::mappedString, this, &ToolWidget::slotTurnPage);
    for (int position = 0; position < m_entries.size(); ++position)
        m_toolButtons[position]->setCaption(QString::fromUtf8(lookOf(m_entries[position]).caption));
    // Stays out of both m_entries and m_toolButtons, so the positions of the mapped buttons are
    // unaffected.
    auto *history = new CToolButton(iconFolder + QStringLiteral("history.ico"), this, 70);
    history->setObjectName(QStringLiteral("historyButton"));
    history->setCaption(QStringLiteral("<font color='yellow'>运行记录</font>"));
    connect(history, &CToolButton::myToolClicked, this, &ToolWidget::historyRequested);
    mainLayout->addWidget(history, 0, Qt::AlignTop);

    // The spacers are equal, five before the contact box and two after it, which puts it right of
    // the middle.
    mainLayout->addStretch();
    auto *emptyBox = new QVBoxLayout;
    emptyBox->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(emptyBox);
    for (int i = 0; i < 4; ++i)
        mainLayout->addStretch();
    mainLayout->addLayout(contactBox);
    for (int i = 0; i < 2; ++i)
        mainLayout->addStretch();
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(70);
}

ToolWidget::~ToolWidget() = default;

void ToolWidget::slotTurnPage(const QString &position)
{
    bool ok = false;
    const int index = position.toInt(&ok);
    // Text that is no number converts to 0, so without the ok check it would open the first entry.
    if (!ok || index < 0 || index >= m_entries.size())
        return;

    // A new, non-modal dialog per click; several may be open at once.
    QDialog *dialog = nullptr;
    switch (m_entries[index]) {
    case Entry::Explain:
        dialog = new CSoftExplainDlg(this);
        dialog->setWindowTitle(QStringLiteral("使用介绍"));
        break;
    case Entry::Daili:
        dialog = new CDailiDlg(this);
        dialog->setWindowTitle(QStringLiteral("代理合作"));
        break;
    case Entry::Settings:
        dialog = new CSoftSetDlg(this);
        break;
    case Entry::CheckIn:
        dialog = new CJiangX(this);
        break;
    case Entry::About:
        dialog = new AboutUsDialog(this);
        dialog->setWindowTitle(QStringLiteral("关于软件"));
        break;
    }
    // Never null here: entriesFor lists only entries handled above, and show returns without
    // waiting for the dialog to close.
    dialog->show();
}
