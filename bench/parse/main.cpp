// bench_parse: how fast a listing page of 2,000 products becomes records, and
// what appending its rows costs on a table that already holds 5,000 rows
// compared with an empty one, and how long scrolling a table of 10,000 rows
// with their thumbnails from top to bottom takes. Prints "name value unit"
// lines.

#include "bench/benchutil.h"
#include "common/commonsk.h"
#include "enum/enumqiangpage.h"
#include "site/listingparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBlocks = 2000;
constexpr int kTableRows = 5000;
constexpr int kRounds = 5;

// A block in the site's markup, close to what a real list page carries around it.
QString block(int id)
{
    const QString n = QString::number(id);
    const QString link = QStringLiteral("http://try.example/goods/") + n + QStringLiteral(".html");
    return QStringLiteral("<div class=\"goodsShow-cont\">\n  <div class=\"goodsShow-pic\"><a href=\"") + link
        + QStringLiteral("\" target=\"_blank\"><img src=\"http://img.example/thumb/") + n
        + QStringLiteral(".png\" alt=\"商品 ") + n
        + QStringLiteral("\" width=\"200\" height=\"150\"></a></div>\n  <h3 class=\"goodsShow-name\"><a href=\"") + link
        + QStringLiteral("\" title=\"简约连衣裙 ") + n + QStringLiteral("\">简约连衣裙 ") + n
        + QStringLiteral("</a></h3>\n  <p class=\"goodsShow-price\"><span class=\"goodsShow-order\">下单价：¥42.77"
                         "</span> <span class=\"goodsShow-rush\">抢购价： <em>¥0.00</em></span></p>\n"
                         "  <p><span class=\"goodsShow-num\">剩余：<em>102</em>份</span></p>\n"
                         "  <div class=\"goodsShow-act\"><span class=\"goodsShow-view\">查看此商品</span>"
                         "<a class=\"goodsShow-btn\" href=\"")
        + link + QStringLiteral("\">我要抢购</a></div>\n</div>\n");
}

QString listingPage(int firstId, int count)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><title>试用</title></head><body><div class=\"list\">\n");
    for (int i = 0; i < count; ++i)
        html += block(firstId + i);
    return html + QStringLiteral("</div></body></html>\n");
}

// Milliseconds to parse the page into a page whose table holds `existing` rows.
double appendMs(const QString &html, const QList<ShangPinInfo> &existing)
{
    EnumQiangPage page;
    page.appendProducts(existing);
    QElapsedTimer timer;
    timer.start();
    page.parseListingPage(html);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (page.findChild<QTableWidget *>(QStringLiteral("productTable"))->rowCount() != int(existing.size()) + kBlocks)
        std::fprintf(stderr, "bench_parse: unexpected row count %d\n",
            page.findChild<QTableWidget *>(QStringLiteral("productTable"))->rowCount());
    return ms;
}

// Milliseconds to scroll a shown page of rows rows, thumbnails in place,
// from the top to the bottom.
double scrollMs(const QList<ShangPinInfo> &rows)
{
    EnumQiangPage page;
    page.resize(1060, 520);
    page.show();
    page.appendProducts(rows);
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("productTable"));
    QPixmap picture(30, 30);
    picture.fill(Qt::darkCyan);
    for (int row = 0; row < table->rowCount(); ++row)
        table->item(row, EnumQiangPage::ThumbnailColumn)->setData(Qt::DecorationRole, picture);
    QScrollBar *bar = table->verticalScrollBar();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    // As the user drags the handle down: the top, a tenth of the way at a
    // time, then the end, each painted before the next.
    for (int step = 0; step <= 10; ++step) {
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 10);
        table->viewport()->repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareHeadless();
    QApplication app(argc, argv);
    CommonSk sk;

    const QString html = listingPage(1, kBlocks);
    const double megabytes = double(html.toUtf8().size()) / 1e6;

    int iterations = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000 || iterations < 5) {
        QSet<QString> links;
        if (parseListingText(html, false, links).products.size() != kBlocks)
            std::fprintf(stderr, "bench_parse: unexpected product count\n");
        ++iterations;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("parse_page_mb %.2f MB\n", megabytes);
    std::printf("parse_mb_per_s %.1f MB/s\n", megabytes * iterations / seconds);

    // Rows already in the table come from other pages: distinct links.
    QSet<QString> links;
    const QList<ShangPinInfo> existing = parseListingText(listingPage(100000, kTableRows), false, links).products;
    std::vector<double> empty;
    std::vector<double> full;
    for (int round = 0; round < kRounds; ++round) {
        empty.push_back(appendMs(html, {}));
        full.push_back(appendMs(html, existing));
    }
    std::printf("append_empty_ms %.1f ms\n", bench::median(empty));
    std::printf("append_full_ms %.1f ms\n", bench::median(full));
    std::printf("append_full_vs_empty %.2f x\n", bench::median(full) / bench::median(empty));

    QSet<QString> scrollLinks;
    const QList<ShangPinInfo> tenThousand = parseListingText(listingPage(200000, 10000), false, scrollLinks).products;
    std::vector<double> scroll;
    for (int round = 0; round < 3; ++round)
        scroll.push_back(scrollMs(tenThousand));
    std::printf("scroll_10k_ms %.1f ms\n", bench::median(scroll));
    return 0;
}
