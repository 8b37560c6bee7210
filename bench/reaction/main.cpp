// bench_reaction: 40 selected products of the demo site, 3 of them
// "即将上线", which the site opens at random moments during a run (main/waitsec
// 0). Prints the time from each opening to the product's first signed-in
// apply, as the site saw both: the median and the worst with the watch on
// (reaction_median_s, reaction_max_s), then the same in a second run with
// main/watch 0 (reaction_median_off_s, reaction_max_off_s).

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "rush/browserapplydriver.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"
#include "support/demosettings.h"
#include "support/demosite.h"

#include "benchsignin.h"
#include "benchutil.h"
#include "support/webengineenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kProducts = 40;
constexpr int kOpening = 3;
constexpr int kEarliestOpenMs = 2000;
constexpr int kLatestOpenMs = 12000;
constexpr int kRunLimitMs = 60000;

// One run over the products; the seconds from each opening to its first
// apply, empty when the run did not see them all.
std::vector<double> reactions(const DemoSite &site, int watch, int firstSoonId, quint32 seed)
{
    appSettings().watch = watch;
    site.resetStats();
    QTableWidget widget(0, kEnumeratedColumns.count);
    ProductTable table(&widget, kEnumeratedColumns);
    QList<int> soonIds;
    QList<NewProductRow> rows;
    for (int k = 0; k < kProducts; ++k) {
        // Every thirteenth row holds a product about to open (kind 7 of the
        // demo site's cycle); the rest are open (kinds 0 and 1).
        const bool soon = k % 13 == 6 && soonIds.size() < kOpening;
        const int id = soon ? firstSoonId + 10 * soonIds.size() : 100001 + (k % 2) + 10 * k;
        if (soon)
            soonIds << id;
        NewProductRow row;
        row.checkable = true;
        row.texts = {{kEnumeratedColumns.name, QStringLiteral("p%1").arg(k)},
            {kEnumeratedColumns.link, site.productUrl(id).toString()}};
        row.styled = {{kEnumeratedColumns.state,
            {soon ? QStringLiteral("即将上线") : QStringLiteral("我要抢购"), QColor(0, 0, 204), false}}};
        rows << row;
    }
    table.appendRows(rows);
    table.checkAll();

    bool pauseRequested = false;
    RushApplyRun run(
        &table, RunKind::Enumerated, &pauseRequested, [] { return 0; }, signedInApplyDrivers);
    QRandomGenerator random(seed);
    for (int id : soonIds) {
        const int at = kEarliestOpenMs + int(random.bounded(kLatestOpenMs - kEarliestOpenMs));
        QTimer::singleShot(at, &run, [&site, id] { site.openProduct(id); });
    }
    const auto applied
        = [&] { return site.stats().value(QStringLiteral("first_apply_ms")).toObject().size() == soonIds.size(); };
    QElapsedTimer clock;
    clock.start();
    // Checked once a pass is under way, and between products through the timer.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &run, [&] {
        if (clock.elapsed() > kLatestOpenMs && (applied() || clock.elapsed() > kRunLimitMs))
            pauseRequested = true;
    });
    check.start(500);
    run.run(runSettingsFrom(appSettings()));

    std::vector<double> seconds;
    const QJsonObject stats = site.stats();
    const QJsonObject opened = stats.value(QStringLiteral("opened_ms")).toObject();
    const QJsonObject first = stats.value(QStringLiteral("first_apply_ms")).toObject();
    for (int id : soonIds) {
        const QString key = QString::number(id);
        if (!first.contains(key))
            return {};
        seconds.push_back((first.value(key).toDouble() - opened.value(key).toDouble()) / 1000.0);
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    bench::prepareHeadless();
    QApplication app(argc, argv);

    DemoSite::Options options;
    options.pages = 25; // 500 products a category: enough for both runs
    DemoSite site(options);
    if (!site.start()) {
        std::fprintf(stderr, "bench_reaction: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    appfolders::setProgramFolderOverride(dir.path());
    new CommonSk(&app);
    appSettings() = loadSettingsFile(writeDemoSettings(dir.path(), site));
    appSettings().waitSec = 0;
    appSettings().watchMs = 1000;

    WebBrowserClick *driver = bench::signInToDemoSite(site);
    if (!driver) {
        std::fprintf(stderr, "bench_reaction: the sign-in did not complete\n");
        return 1;
    }

    // Each run opens products of its own, so the second sees none opened already.
    const std::vector<double> on = reactions(site, 1, 100008, 7);
    const std::vector<double> off = reactions(site, 0, 100008 + 10 * kProducts, 7);
    if (on.empty() || off.empty()) {
        std::fprintf(stderr, "bench_reaction: a run did not apply to every opened product\n");
        return 1;
    }
    std::printf("reaction_median_s %.2f s\n", bench::median(on));
    std::printf("reaction_max_s %.2f s\n", *std::max_element(on.begin(), on.end()));
    std::printf("reaction_median_off_s %.2f s\n", bench::median(off));
    std::printf("reaction_max_off_s %.2f s\n", *std::max_element(off.begin(), off.end()));
    std::fflush(stdout);

    clearBrowserDrivers();
    processEventsFor(100);
    return 0;
}
