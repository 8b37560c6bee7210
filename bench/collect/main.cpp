// bench_collect: wall time of a whole collection of 20 list pages of 40
// products from the demo site, from the press of "采集" to the last thumbnail,
// against a floor of the same 20 pages fetched one after another and all 800
// pictures fetched 6 at a time. Prints "name value unit" lines.

#include "bench/benchutil.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "site/listingparser.h"
#include "support/blockingfetch.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/pagefinders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr int kPerPage = 40;
constexpr int kRounds = 3;

// Every picture address of a list page, open product or not.
QStringList pictureAddresses(const QString &html)
{
    QStringList out;
    const QString start = QStringLiteral("<img src=\"");
    for (qsizetype at = html.indexOf(start); at >= 0; at = html.indexOf(start, at)) {
        at += start.size();
        const qsizetype end = html.indexOf(QLatin1Char('"'), at);
        if (end < 0)
            break;
        out << html.mid(at, end - at);
    }
    return out;
}

double collectSeconds(EnumQiangPage &page, int &rows)
{
    QElapsedTimer timer;
    timer.start();
    {
        QEventLoop loop;
        QObject::connect(&page, &EnumQiangPage::collectionFinished, &loop, &QEventLoop::quit);
        buttonOf(page, "采集")->click();
        loop.exec();
    }
    if (productsOf(page)->thumbnailsPending()) {
        QEventLoop loop;
        QObject::connect(productsOf(page), &ProductTable::thumbnailsIdle, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    rows = tableOf(page)->rowCount();
    return seconds;
}

// The floor: the pages one after another, then their pictures 6 at a time
// over one plain manager. With openOnly, only the pictures of the products a
// collection takes (the demo site mixes open and closed products).
double floorSeconds(const DemoSite &site, bool openOnly, int &pictures)
{
    QElapsedTimer timer;
    timer.start();
    QStringList addresses;
    QSet<QString> links;
    for (int p = 1; p <= kPages; ++p) {
        const QString html = blockingfetch::fetchHtml(site.listPageUrl(0, 0, p).toString());
        if (!openOnly) {
            addresses += pictureAddresses(html);
            continue;
        }
        for (const ShangPinInfo &info : parseListingText(html, false, links).products)
            addresses << info.imageurl;
    }
    pictures = int(addresses.size());

    QNetworkAccessManager manager;
    QEventLoop loop;
    int next = 0;
    int done = 0;
    std::function<void()> startOne = [&] {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(addresses[next++])));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            reply->readAll();
            reply->deleteLater();
            if (++done == pictures)
                loop.quit();
            else if (next < pictures)
                startOne();
        });
    };
    for (int i = 0; i < 6 && next < pictures; ++i)
        startOne();
    if (pictures > 0)
        loop.exec();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareHeadless();
    QApplication app(argc, argv);

    DemoSite::Options options;
    options.pages = kPages;
    options.perPage = kPerPage;
    DemoSite site(options);
    if (!site.start()) {
        std::fprintf(stderr, "bench_collect: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    QTemporaryDir folder;
    appfolders::setProgramFolderOverride(folder.path());
    appSettings() = loadSettingsFile(writeDemoSettings(folder.path(), site));

    CommonSk sk;
    CommonSk::setPromptHandler([](const QString &, const QString &, QWidget *) { return 0; });
    CommonSk::setQuestionHandler([](const QString &, const QString &, QWidget *) { return true; });

    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QString::number(kPages));

    std::vector<double> collect;
    std::vector<double> floor;
    std::vector<double> openFloor;
    int rows = 0;
    int pictures = 0;
    int openPictures = 0;
    for (int round = 0; round < kRounds; ++round) {
        page.slotClear();
        collect.push_back(collectSeconds(page, rows));
        floor.push_back(floorSeconds(site, false, pictures));
        openFloor.push_back(floorSeconds(site, true, openPictures));
    }
    std::printf("collect_rows %d rows\n", rows);
    std::printf("floor_pictures %d pictures\n", pictures);
    std::printf("collect_s %.3f s\n", bench::median(collect));
    std::printf("floor_s %.3f s\n", bench::median(floor));
    std::printf("collect_vs_floor %.2f x\n", bench::median(collect) / bench::median(floor));
    // The same floor with only the pictures the collection shows.
    std::printf("open_floor_pictures %d pictures\n", openPictures);
    std::printf("open_floor_s %.3f s\n", bench::median(openFloor));
    std::printf("collect_vs_open_floor %.2f x\n", bench::median(collect) / bench::median(openFloor));
    return 0;
}
