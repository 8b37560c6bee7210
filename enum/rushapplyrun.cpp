#include "enum/rushapplyrun.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "core/commonsk.h"
#include "enum/applystatus.h"
#include "enum/enumqiangpage.h"
#include "enum/pauseflags.h"
#include "enum/rushapplystate.h"

#include <QApplication>
#include <QDebug>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTime>

namespace {

constexpr int kPassStartMs = 250;

const QString kPromptTitle = QStringLiteral("提示");

void notifyByTrayAndAlert(QWidget *window, const QString &productName)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        static QPointer<QSystemTrayIcon> tray;
        if (!tray) {
            QIcon icon = window ? window->window()->windowIcon() : QIcon();
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
            tray = new QSystemTrayIcon(icon, qApp);
            tray->show();
        }
        tray->showMessage(QStringLiteral("已抢购"), productName + QStringLiteral(" 已抢购"));
    }
    if (window)
        QApplication::alert(window->window());
}

EnumRushApply::AppliedNotifier &appliedNotifier()
{
    static EnumRushApply::AppliedNotifier notifier = notifyByTrayAndAlert;
    return notifier;
}

// The row still holds the product the entry was made for (same link).
bool rowHolds(const QTableWidget *table, int row, const QString &link)
{
    if (row < 0 || row >= table->rowCount())
        return false;
    const QTableWidgetItem *name = table->item(row, EnumQiangPage::NameColumn);
    const QTableWidgetItem *linkItem = table->item(row, EnumQiangPage::LinkColumn);
    return name && linkItem && linkItem->text() == link;
}

void writeCell(QTableWidget *table, int row, int column, const StatusCell &cell)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    CommonSk::instance()->styleItem(item, cell.text, cell.color, cell.bold);
}

} // namespace

void EnumRushApply::setAppliedNotifier(AppliedNotifier notifier)
{
    appliedNotifier() = notifier ? std::move(notifier) : AppliedNotifier(notifyByTrayAndAlert);
}

EnumRushApply::EnumRushApply(EnumQiangPage *page)
    : m_page(page)
{
}

bool EnumRushApply::preconditionsHold()
{
    CommonSk *sk = CommonSk::instance();
    if (!m_page->hasCheckedRow()) {
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font size=5 color='red'><B>请检查是否采集到或是否选择商品</B></font>"), m_page);
        return false;
    }
    if (!signedIn()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font size=5 color='red'><B>请先登录，再抢购。</B></font>"), m_page);
        return false;
    }
    if (rushApplyActive()) {
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font size=5 color='red'><B>另一个抢购正在进行，请先暂停它再开始。</B></font>"), m_page);
        return false;
    }
    return true;
}

void EnumRushApply::run()
{
    if (!m_page || !preconditionsHold())
        return;
    const RushApplyActiveScope active;
    m_page->caiJiButton()->setEnabled(false);
    m_page->qiangGouButton()->setEnabled(false);
    m_roundNo = 0;
    m_notified.clear();

    for (;;) {
        ++m_roundNo;
        // Keeps the window, the pause button and the check boxes usable.
        if (!processEventsFor(kPassStartMs) || !m_page)
            return stop();
        const QList<CheckedRowLink> entries = m_page->checkedRowLinks();
        QStringList listed;
        for (const CheckedRowLink &entry : entries)
            listed << QString::number(entry.row) + QStringLiteral("^^") + entry.link;
        qDebug() << "start_chongxin_meiju" << listed;
        // Without this check a run over an empty selection (a table cleared
        // mid-run) could never be paused.
        if (entries.isEmpty() && enumPauseRequested) {
            qDebug() << "暂停所有操作";
            return stop();
        }
        for (int index = 0; index < entries.size(); ++index) {
            if (enumPauseRequested) {
                qDebug() << "暂停所有操作";
                return stop();
            }
            if (!m_page || applicationQuitting())
                return stop();
            const CheckedRowLink &entry = entries.at(index);
            qDebug() << "ssssurl" << entry.link;
            const QTableWidget *table = m_page->table();
            if (!rowHolds(table, entry.row, entry.link)
                || table->item(entry.row, EnumQiangPage::NameColumn)->checkState() != Qt::Checked)
                continue;
            applyToRow(index, entry.row, entry.link);
        }
    }
}

void EnumRushApply::applyToRow(int index, int row, const QString &link)
{
    qDebug() << "startClickUrlLink_start";
    QString buttonText;
    for (const QPointer<WebBrowserClick> &driver : browserDrivers()) {
        if (!driver)
            continue;
        driver->startClick(applyAddress(link, QTime::currentTime()), buttonText);
        qDebug() << "getstr" << buttonText;
        buttonText = effectiveButtonText(buttonText);
        if (!m_page)
            return;
        // The click waited: the row may be gone, or hold another product now.
        QTableWidget *table = m_page->table();
        const std::optional<ApplyStatusUpdate> update
            = applyStatusFor(buttonText, m_page->keepWaiting() ? 1 : 0, m_roundNo, RunKind::Enumerated);
        if (update && rowHolds(table, row, link)) {
            writeCell(table, row, EnumQiangPage::ApplyStatusColumn, update->applyStatus);
            writeCell(table, row, EnumQiangPage::StateColumn, update->productState);
            if (update->productState.text == appliedStateText() && !m_notified.contains(link)) {
                m_notified << link;
                appliedNotifier()(m_page, table->item(row, EnumQiangPage::NameColumn)->text());
            }
        }
        qDebug() << "current_url" << link;
        qDebug() << "qiang_num_id" << m_roundNo << index;
    }
}

void EnumRushApply::stop()
{
    if (m_page) {
        m_page->caiJiButton()->setEnabled(true);
        m_page->qiangGouButton()->setEnabled(true);
    }
    enumPauseRequested = false;
}
