// bench_slowsite: a run over 50 products of a demo site that answers every
// request after a delay (4 s unless given), 10 of them "即将上线", whose
// pages the run watches anonymously while it applies to the others. Per
// pass: the products that did not open (打开失败) and the seconds per
// product visited; and the most watch and detail reads the site held at
// once while the run applied.
//
//   bench_slowsite [DELAY_MS]

#include "browser/browserdrivers.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "rush/runsummary.h"
#include "rush/rushapplyrun.h"
#include "site/listingparser.h"
#include "support/demosettings.h"
#include "support/demosite.h"

#include "benchsignin.h"
#include "benchutil.h"
#include "support/webengineenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kProducts = 50;
constexpr int kSoon = 10;
constexpr int kPasses = 2;

void quietMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    qInstallMessageHandler(quietMessage);
    const int delayMs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4000;

    DemoSite::Options options;
    options.delayMs = delayMs;
    DemoSite site(options);
    QTemporaryDir dir;
    if (!bench::startToolOnDemoSite(app, site, dir.path(), "bench_slowsite"))
        return 1;
    appSettings().waitSec = 0;
    appSettings().watch = 1;

    if (!bench::signInToDemoSite(site)) {
        std::fprintf(stderr, "bench_slowsite: the sign-in did not complete\n");
        return 1;
    }

    // Ids ending in 8 stay "即将上线"; those ending in 1, 2, 5, 6 and 7 can be
    // applied for, the rushing ones (3) held and the late openers (4) left out.
    EnumQiangPage page;
    int soon = 0;
    int open = 0;
    for (int id = 100001; soon < kSoon || open < kProducts - kSoon; ++id) {
        const int digit = id % 10;
        const bool isSoon = digit == 8;
        if (isSoon ? soon >= kSoon
                   : (digit != 1 && digit != 2 && digit != 5 && digit != 6 && digit != 7) || open >= kProducts - kSoon)
            continue;
        ShangPinInfo info;
        info.title = QStringLiteral("p%1").arg(id);
        info.url = site.productUrl(id).toString();
        info.state = isSoon ? QStringLiteral("即将上线") : QStringLiteral("我要抢购");
        page.appendProducts({info});
        ++(isSoon ? soon : open);
    }
    page.slotQuanXuan();

    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    QElapsedTimer passTimer;
    int productsThisPass = 0;
    QObject::connect(run, &RushApplyRun::passStarted, &page, [&](int) {
        passTimer.start();
        productsThisPass = 0;
    });
    QObject::connect(run, &RushApplyRun::productStarted, &page, [&](const QString &) { ++productsThisPass; });
    QObject::connect(run, &RushApplyRun::passEnded, &page, [&](const PassSummary &summary, const QString &) {
        const double seconds = passTimer.elapsed() / 1000.0;
        std::printf("pass%d_not_loaded %d products\n", summary.roundNo, summary.notLoaded);
        std::printf(
            "pass%d_s_per_product %.2f s\n", summary.roundNo, productsThisPass > 0 ? seconds / productsThisPass : 0.0);
        std::printf("pass%d_products_visited %d products\n", summary.roundNo, productsThisPass);
        std::fflush(stdout);
        if (summary.roundNo >= kPasses)
            page.slotPause();
    });
    bench::runUntilStopped(*run, [&page] { page.slotQiangGou(); });

    const QJsonObject requests = site.stats().value(QStringLiteral("requests")).toObject();
    std::printf("site_delay %d ms\n", delayMs);
    std::printf("anonymous_product_reads %d reads\n",
        site.stats().value(QStringLiteral("anonymous_reads")).toObject().value(QStringLiteral("count")).toInt());
    std::printf("detail_requests %d requests\n", requests.value(QStringLiteral("detail")).toInt());
    std::fflush(stdout);

    clearBrowserDrivers();
    bench::processEventsFor(100);
    return 0;
}
