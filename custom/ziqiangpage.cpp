#include "custom/ziqiangpage.h"

#include "browser/browserdrivers.h"
#include "browser/webaddress.h"
#include "common/commonsk.h"
#include "core/productstore.h"
#include "core/settingsstore.h"
#include "custom/detailloader.h"
#include "dialogs/linkopener.h"
#include "rush/browserapplydriver.h"
#include "rush/pauseflags.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "rush/rushapplystate.h"
#include "rush/tabrun.h"
#include "site/detailparser.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// On a row's link cell: the stored row's mid, and the link as stored.
constexpr int kStoredIdRole = Qt::UserRole + 2;
constexpr int kStoredLinkRole = Qt::UserRole + 3;

const QString kAddFailedPrompt = QStringLiteral("<font color=red size=4><B>添加商品链接失败，请重新添加！</B></font>");
const QString kForeignLinkPrompt
    = QStringLiteral("<font color=red size=4><B>此链接非Tarnex官网链接，请重新添加！</B></font>");
const QString kDuplicatePrompt = QStringLiteral("<font color=red size=4><B>此链接已存在。</B></font>");

// Why a typed or edited link cannot be kept, as the prompt says it; empty
// when it can. A link is loaded in the signed-in browser, so it must be a
// web address besides naming the site.
QString linkRefusal(const QString &link)
{
    if (link.isEmpty())
        return kAddFailedPrompt;
    if (!isLoadableProductLink(link) || !link.contains(appSettings().domainLabel))
        return kForeignLinkPrompt;
    return {};
}

// "第2、5行": rows numbered from 1.
QString rowListText(const QList<int> &rows)
{
    QStringList numbers;
    for (const int row : rows)
        numbers << QString::number(row + 1);
    return QStringLiteral("第") + numbers.join(QStringLiteral("、")) + QStringLiteral("行");
}

} // namespace

ZiQiangPage::ZiQiangPage(QWidget *parent)
    : QWidget(parent)
{
    ziPauseRequested = false;

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_products = ProductTable::create(this, QStringLiteral("linkTable"), kCustomColumns,
        {kNameHeader, kThumbnailHeader, kOrderPriceHeader, {kRushPriceCaption, 60}, kApplyStatusHeader, kStateHeader,
            kLinkHeader, kImageLinkHeader});
    m_products->setObjectName(QStringLiteral("ziProducts"));
    m_table = m_products->widget();
    left->addWidget(m_table);
    QLabel *summary = makeSummaryLine(this);
    left->addWidget(summary);
    layout->addLayout(left, 0);
    layout->addWidget(buildSideColumn(), 0);

    m_details = new DetailLoader(this);
    connect(m_details, &DetailLoader::detailsReady, this,
        [this](quint64 rowId, const ShangPinDetail &detail) { fillRow(rowId, detail.geturl, detail); });
    connect(m_details, &DetailLoader::pageRefused, this,
        [this](quint64 rowId, int httpStatus) { markRefused(rowId, httpStatus); });
    connect(m_details, &DetailLoader::idle, this, [this] {
        qDebug() << "zi_details_loaded" << m_products->rowCount();
        Q_EMIT detailsIdle();
    });

    m_run = new RushApplyRun(
        m_products, RunKind::Custom, &ziPauseRequested, [] { return appSettings().ziJianLou; }, signedInApplyDrivers,
        this);
    m_run->setObjectName(QStringLiteral("ziRun"));
    followRun(*m_run, *this, summary, [this](bool on) { setEditButtonsEnabled(on); });

    connect(m_addButton, &QPushButton::clicked, this, &ZiQiangPage::slotAddZiLink);
    connect(m_deleteButton, &QPushButton::clicked, this, &ZiQiangPage::slotDeleteZiLink);
    connect(m_clearButton, &QPushButton::clicked, this, &ZiQiangPage::slotClearAllZiLink);
    connect(m_rushButton, &QPushButton::clicked, this, &ZiQiangPage::slotZiQiangGou);
    connect(m_pauseButton, &QPushButton::clicked, this, &ZiQiangPage::slotPause);
    connect(m_keepWaitingBox, &QCheckBox::stateChanged, this, &ZiQiangPage::slotZiJianLou);
    connect(m_table, &QTableWidget::doubleClicked, this, &ZiQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::clicked, this, &ZiQiangPage::slotTableClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &ZiQiangPage::onCellChanged);

    m_rushButton->setEnabled(true);
    // After its connection on purpose: the slot stores the same value once.
    if (appSettings().ziJianLou == 1)
        m_keepWaitingBox->setChecked(true);

    loadStoredLinks();
}

ZiQiangPage::~ZiQiangPage() = default;

QWidget *ZiQiangPage::buildSideColumn()
{
    CommonSk *sk = CommonSk::instance();
    auto *side = new QWidget(this);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);

    auto *helpBox = new QGroupBox(QStringLiteral("使用说明"), side);
    auto *helpLayout = new QVBoxLayout(helpBox);
    auto *help = new QLabel(QStringLiteral("1:增加链接，在商品链接一列\r\n"
                                           "里添加需要抢购的商品网址,\r\n"
                                           "申请状态和商品状态无需改变。\r\n"
                                           "2:然后点击抢购即可。"),
        helpBox);
    help->setTextFormat(Qt::PlainText);
    helpLayout->addWidget(help);
    column->addWidget(helpBox, 1);

    // Styled buttons all carry the skin's object name "okButton"; tests find
    // them by their captions.
    auto makeButton = [&](const QString &text, QWidget *box) {
        auto *button = new QPushButton(text, box);
        sk->styleButton(button, QSize(175, 25));
        return button;
    };
    auto *linkBox = new QGroupBox(QStringLiteral("商品链接"), side);
    auto *linkLayout = new QVBoxLayout(linkBox);
    m_addButton = makeButton(QStringLiteral("增加"), linkBox);
    m_deleteButton = makeButton(QStringLiteral("删除"), linkBox);
    m_clearButton = makeButton(QStringLiteral("清空所有"), linkBox);
    linkLayout->addWidget(m_addButton);
    linkLayout->addWidget(m_deleteButton);
    linkLayout->addWidget(m_clearButton);
    column->addWidget(linkBox, 3);

    auto *runBox = new QGroupBox(QStringLiteral("抢购"), side);
    auto *runLayout = new QVBoxLayout(runBox);
    m_rushButton = makeButton(QStringLiteral("抢购"), runBox);
    m_pauseButton = makeButton(QStringLiteral("暂停"), runBox);
    m_keepWaitingBox = new QCheckBox(QStringLiteral("开启待追加"), runBox);
    m_keepWaitingBox->setObjectName(QStringLiteral("keepWaitingBox"));
    runLayout->addWidget(m_rushButton);
    runLayout->addWidget(m_pauseButton);
    runLayout->addWidget(m_keepWaitingBox);
    column->addWidget(runBox, 3);
    return side;
}

void ZiQiangPage::loadStoredLinks()
{
    bool readAll = true;
    const QList<productstore::StoredLink> stored = productstore::storedLinks(&readAll);
    for (const productstore::StoredLink &link : stored)
        addProductRow(link.link.trimmed(), link.id);
    if (!readAll || !productstore::linksWritable()) {
        // Once the window is up: a prompt now would hold the start-up.
        QTimer::singleShot(0, this, [this] { tellNotSaved(); });
    }
}

void ZiQiangPage::addProductRow(const QString &link, qint64 storedId)
{
    NewProductRow cells;
    cells.texts = {{LinkColumn, link}};
    cells.styled = {{ApplyStatusColumn, waitingStatus()}};
    m_writing = true;
    const int row = m_products->appendRows({cells});
    if (QTableWidgetItem *item = m_table->item(row, LinkColumn)) {
        item->setData(kStoredIdRole, storedId);
        item->setData(kStoredLinkRole, link);
    }
    m_writing = false;
    m_details->enqueue(m_products->rowId(row), link);
}

qint64 ZiQiangPage::insertProductLink(const QString &link)
{
    const std::optional<qint64> id = productstore::insertLink(link);
    if (!id) {
        tellNotSaved();
        return -1;
    }
    return *id;
}

int ZiQiangPage::detailsPending() const
{
    return m_details->pendingCount();
}

void ZiQiangPage::fillRow(quint64 rowId, const QString &link, const ShangPinDetail &detail)
{
    qDebug() << "url" << detail.geturl;
    qDebug() << "title" << detail.title;
    qDebug() << "xiandan_price" << detail.xiandan_price;
    qDebug() << "huansuan_price" << detail.huansuan_price;
    qDebug() << "state" << detail.state;
    qDebug() << "imageurl" << detail.imageurl;
    const int row = m_products->rowOf(rowId);
    // The row went, or its link was changed while the page loaded (the new
    // link's details are on their way).
    if (row < 0 || m_products->link(row) != link)
        return;
    m_writing = true;
    m_products->setStyledText(row, NameColumn, {detail.title, kStatusRed, true});
    m_products->setText(row, OrderPriceColumn, detail.huansuan_price);
    m_products->setText(row, RushPriceColumn, detail.xiandan_price);
    m_products->setStyledText(row, StateColumn, listedState(detail.state));
    m_products->setText(row, ImageLinkColumn, detail.imageurl);
    m_writing = false;
    m_products->loadThumbnail(row, detail.imageurl);
}

void ZiQiangPage::markRefused(quint64 rowId, int httpStatus)
{
    const int row = m_products->rowOf(rowId);
    if (row < 0)
        return;
    clearDetails(row);
    m_writing = true;
    m_products->setStyledText(
        row, ApplyStatusColumn, {QStringLiteral("链接无效(HTTP %1)").arg(httpStatus), kStatusRed, true});
    m_writing = false;
}

void ZiQiangPage::clearDetails(int row)
{
    m_writing = true;
    m_products->setText(row, NameColumn, QString());
    m_products->setText(row, OrderPriceColumn, QString());
    m_products->setText(row, RushPriceColumn, QString());
    m_products->setText(row, StateColumn, QString());
    m_products->setText(row, ImageLinkColumn, QString());
    if (QTableWidgetItem *thumbnail = m_table->item(row, ThumbnailColumn))
        thumbnail->setData(Qt::DecorationRole, QVariant());
    m_products->setStyledText(row, ApplyStatusColumn, waitingStatus());
    m_writing = false;
}

int ZiQiangPage::rowWithLink(const QString &link, int exceptRow) const
{
    for (int row = 0; row < m_products->rowCount(); ++row) {
        if (row != exceptRow && m_products->link(row).trimmed() == link)
            return row;
    }
    return -1;
}

void ZiQiangPage::onCellChanged(int row, int column)
{
    if (m_writing || column != LinkColumn)
        return;
    QTableWidgetItem *item = m_table->item(row, LinkColumn);
    if (!item)
        return;
    const QString stored = item->data(kStoredLinkRole).toString();
    if (item->text() == stored)
        return;
    // An edit is checked as an added link is; a refused one puts the stored
    // link back, so that nothing else is ever loaded in the signed-in browser.
    const QString edited = item->text().trimmed();
    QString refusal = linkRefusal(edited);
    if (refusal.isEmpty() && rowWithLink(edited, row) >= 0)
        refusal = kDuplicatePrompt;
    if (!refusal.isEmpty()) {
        m_writing = true;
        item->setText(stored);
        m_writing = false;
        CommonSk::instance()->showPrompt(kPromptTitle, refusal, this);
        return;
    }
    const qint64 id = item->data(kStoredIdRole).toLongLong();
    if (!productstore::updateLinkById(id, item->text())) {
        // The table shows what is stored, not what was hoped.
        m_writing = true;
        item->setText(stored);
        m_writing = false;
        tellNotSaved();
        return;
    }
    m_writing = true;
    item->setData(kStoredLinkRole, item->text());
    m_writing = false;
    // The old product's name and state no longer describe this link: until
    // the new page is read the row has no name, and a run leaves it out.
    clearDetails(row);
    m_details->enqueue(m_products->rowId(row), item->text());
}

void ZiQiangPage::tellNotSaved()
{
    QString problem = productstore::storeProblem();
    if (problem.isEmpty())
        problem = QStringLiteral("数据库无法写入");
    CommonSk::instance()->showPrompt(kPromptTitle,
        QStringLiteral("<font color=red size=4><B>商品链接无法保存！</B></font><br>") + problem.toHtmlEscaped(), this);
}

void ZiQiangPage::setEditButtonsEnabled(bool on)
{
    m_addButton->setEnabled(on);
    m_deleteButton->setEnabled(on);
    m_clearButton->setEnabled(on);
    m_rushButton->setEnabled(on);
}

void ZiQiangPage::slotAddZiLink()
{
    CommonSk *sk = CommonSk::instance();
    const std::optional<QString> answer
        = sk->askText(QStringLiteral("增加"), QStringLiteral("请输入商品url链接地址:"), this);
    const QString link = answer ? answer->trimmed() : QString();
    QString refusal = linkRefusal(link);
    if (refusal.isEmpty() && rowWithLink(link, -1) >= 0)
        refusal = kDuplicatePrompt;
    if (!refusal.isEmpty()) {
        sk->showPrompt(kPromptTitle, refusal, this);
        return;
    }
    const qint64 id = insertProductLink(link);
    if (id >= 0)
        addProductRow(link, id);
}

void ZiQiangPage::slotDeleteZiLink()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_table->rowCount())
        return;
    const QTableWidgetItem *item = m_table->item(row, LinkColumn);
    qDebug() << "currow" << row;
    qDebug() << "delete_url" << (item ? item->text() : QString());
    if (item && !productstore::removeLinkById(item->data(kStoredIdRole).toLongLong())) {
        tellNotSaved();
        return;
    }
    m_details->cancel(m_products->rowId(row));
    m_table->removeRow(row);
}

void ZiQiangPage::slotClearAllZiLink()
{
    if (!CommonSk::instance()->askQuestion(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>是否清空所有自定义商品链接？</B></font>"), this))
        return;
    if (!productstore::removeAllLinks()) {
        tellNotSaved();
        return;
    }
    m_details->clear();
    m_products->clear();
}

void ZiQiangPage::slotZiQiangGou()
{
    CommonSk *sk = CommonSk::instance();
    if (!signedIn()) {
        sk->showPrompt(kPromptTitle, QStringLiteral("<font size=5 color='red'><B>请先登录，再抢购。</B></font>"), this);
        return;
    }
    if (m_products->rowCount() == 0) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font color='red' size=5><B>请添加商品链接后在抢购！</B></font>"), this);
        return;
    }
    // Rows whose page was not read (still loading, an error, unreachable)
    // are left out; only a table without any product is refused.
    QList<int> unread;
    for (int row = 0; row < m_products->rowCount(); ++row) {
        if (m_products->name(row).trimmed().isEmpty())
            unread << row;
    }
    if (unread.size() == m_products->rowCount()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font color='red' size=5><B>商品链接内容不能为空！</B></font>"), this);
        return;
    }
    if (rushApplyActive()) {
        sk->showPrompt(kPromptTitle, otherRunActiveMessage(), this);
        return;
    }
    if (!unread.isEmpty()) {
        QPointer<ZiQiangPage> self(this);
        sk->showPrompt(kPromptTitle,
            QStringLiteral("<font color='red' size=5><B>%1商品信息未读取,已跳过。</B></font>").arg(rowListText(unread)),
            this);
        // The prompt waited: the other tab's run may have begun meanwhile.
        if (!self || rushApplyActive())
            return;
    }
    m_run->run(runSettingsFrom(appSettings()));
}

void ZiQiangPage::slotZiJianLou(int value)
{
    if (value != Qt::Unchecked && value != Qt::Checked)
        return;
    saveSettings({{Setting::ZiJianLou, value == Qt::Checked ? 1 : 0}});
}

void ZiQiangPage::slotPause()
{
    askToPauseRun(*m_products, *m_run, ziPauseRequested,
        QStringLiteral("<font size=5 color=red><B>是否暂停所有自定义抢购？</B></font>"), this);
}

void ZiQiangPage::getAllShangPinInfo(const QString &cururl, QString &geturl, QString &title, QString &xiandan_price,
    QString &state, QString &huansuan_price, QString &imageurl)
{
    const ShangPinDetail detail = parseDetailPage(CommonSk::instance()->getHtml(cururl), cururl, imageurl);
    geturl = detail.geturl;
    title = detail.title;
    xiandan_price = detail.xiandan_price;
    state = detail.state;
    huansuan_price = detail.huansuan_price;
    imageurl = detail.imageurl;
}

void ZiQiangPage::slotTableDoubleClicked(const QModelIndex &index)
{
    if (const QUrl link = m_products->linkToOpen(index); !link.isEmpty())
        linkopener::openWebLink(link);
}

void ZiQiangPage::slotTableClicked(const QModelIndex &index)
{
    m_products->showPictureIfThumbnail(index);
}
