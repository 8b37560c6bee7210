/*
 * Loads one HTML file from the program folder into a text browser that follows no links itself. A
 * clicked anchor reaches anchorClickedSlot as a signal, and linkopener decides whether it leaves
 * the program. The constructor builds everything, so a subclass only supplies the file, icon, size
 * and parent.
 */
#include "dialogs/localpagedialog.h"

#include "common/commonsk.h"
#include "core/appfolders.h"
#include "dialogs/linkopener.h"

#include <QFile>
#include <QIcon>
#include <QTextBrowser>
#include <QVBoxLayout>

LocalPageDialog::LocalPageDialog(const QString &fileName, const QString &iconName, const QSize &size, QWidget *parent)
    : QDialog(parent)
{
    const QString folder = appfolders::programFolder();
    setWindowIcon(QIcon(folder + QStringLiteral("/icon/title/") + iconName));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CommonSk::instance()->setWindowColor(this, 255, 255, 255);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("pageBrowser"));
    m_browser->setStyleSheet(QStringLiteral("QTextBrowser{border-width:0;border-style:outset}"));
    // With openLinks off a click only emits anchorClicked; otherwise the browser would also load
    // the target in place of the page.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &LocalPageDialog::anchorClickedSlot);

    // A missing page leaves the area empty; the dialog is still usable.
    QFile file(folder + QLatin1Char('/') + fileName);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        m_browser->setHtml(QString::fromUtf8(file.readAll()));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    setFixedSize(size);
}

void LocalPageDialog::anchorClickedSlot(const QUrl &url)
{
    // The page is content, so only web addresses in it may leave the program.
    linkopener::openWebLink(url);
}
