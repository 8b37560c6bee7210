// bench_reaction: 40 selected products of the demo site, 3 of them
// "即将上线", which the site opens at random moments during a run (main/waitsec
// 0). Prints the time from each opening to the product's first signed-in
// apply, as the site saw both: the median and the worst with the watch on
// (reaction_median_s, reaction_max_s), then the same in a second run with
// main/watch 0 (reaction_median_off_s, reaction_max_off_s).
// Then the watch's reads a second at the default main/watchrate with 8 and
// with 200 rows "即将上线" and none opening (watch_req_per_s_8,
// watch_req_per_s_200), and a run over 200 such rows of which 3 open at one
// moment: the median time from the opening to their applies
// (reaction_batch200_median_s) and how far apart those were
// (reaction_batch200_spread_s), for 3 rows far apart and for 3 that stand
// within a few rows of each other, as a site lists a batch
// (reaction_batch200_together_median_s, reaction_batch200_together_spread_s).
//
//   bench_reaction minimised   only the 3-of-40 run with the watch, its table
//                              in a window shown minimised (run it on a
//                              display: QT_QPA_PLATFORM=xcb)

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
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kProducts = 40;
// "minimised": the one 3-of-40 run, its table in a window minimised.
bool g_minimised = false;
constexpr int kOpening = 3;
constexpr int kEarliestOpenMs = 2000;
constexpr int kLatestOpenMs = 12000;
constexpr int kRunLimitMs = 60000;
// The rate runs: how long each watches, and the batch run's rows.
constexpr int kRateRunMs = 10000;
constexpr int kBatchRows = 200;
constexpr int kBatchOpenMs = 5000;
constexpr int kBatchLimitMs = 90000;

// The id of the n-th product "即将上线" of the demo site from a category on:
// kind 7 of its cycle of ten, fifty of them a category at 500 products.
int soonId(int firstCategory, int n)
{
    return (firstCategory + n / 50) * 100000 + 8 + 10 * (n % 50);
}

// Fills the table with the products ids, checked; those in soon show
// "即将上线", the rest "我要抢购".
void addRows(ProductTable &table, const DemoSite &site, const QList<int> &ids, const QList<int> &soon)
{
    QList<NewProductRow> rows;
    for (int k = 0; k < ids.size(); ++k) {
        const bool isSoon = soon.contains(ids[k]);
        NewProductRow row;
        row.checkable = true;
        row.texts = {{kEnumeratedColumns.name, QStringLiteral("p%1").arg(k)},
            {kEnumeratedColumns.link, site.productUrl(ids[k]).toString()}};
        row.styled = {{kEnumeratedColumns.state,
            {isSoon ? QStringLiteral("即将上线") : QStringLiteral("我要抢购"), QColor(0, 0, 204), false}}};
        rows << row;
    }
    table.appendRows(rows);
    table.checkAll();
}

// One run over ids with the site's statistics reset first: opens each product
// of openAt at its moment (ms after the start), and stops once done(elapsed ms)
// says so; the statistics as the run left them.
QJsonObject runOver(const DemoSite &site, const QList<int> &ids, const QList<int> &soon,
    const QList<QPair<int, int>> &openAt, const std::function<bool(qint64)> &done)
{
    site.resetStats();
    QTableWidget widget(0, kEnumeratedColumns.count);
    // As a window minimised all night (on a display: QT_QPA_PLATFORM=xcb).
    if (g_minimised)
        widget.showMinimized();
    ProductTable table(&widget, kEnumeratedColumns);
    addRows(table, site, ids, soon);
    RushApplyRun run(
        &table, RunKind::Enumerated, [] { return 0; }, signedInApplyDrivers);
    for (const auto &[id, at] : openAt)
        QTimer::singleShot(at, &run, [&site, id = id] { site.openProduct(id); });
    QElapsedTimer clock;
    clock.start();
    // Checked once a pass is under way, and between products through the timer.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &run, [&] {
        if (done(clock.elapsed()))
            run.pause();
    });
    check.start(250);
    bench::runUntilStopped(run, [&run] { run.run(runSettingsFrom(appSettings())); });
    return site.stats();
}

// Seconds from each opening to its product's first apply, as the site saw
// both; empty when one of them was not applied to.
std::vector<double> reactionSeconds(const QJsonObject &stats, const QList<int> &ids)
{
    std::vector<double> seconds;
    const QJsonObject opened = stats.value(QStringLiteral("opened_ms")).toObject();
    const QJsonObject first = stats.value(QStringLiteral("first_apply_ms")).toObject();
    for (int id : ids) {
        const QString key = QString::number(id);
        if (!first.contains(key))
            return {};
        seconds.push_back((first.value(key).toDouble() - opened.value(key).toDouble()) / 1000.0);
    }
    return seconds;
}

bool allApplied(const DemoSite &site, int count)
{
    return site.stats().value(QStringLiteral("first_apply_ms")).toObject().size() == count;
}

// 40 rows, 3 of them opening at random moments: the seconds from each
// opening to its first apply, empty when the run did not see them all.
std::vector<double> reactions(const DemoSite &site, int watch, int firstSoonId, quint32 seed)
{
    appSettings().watch = watch;
    QList<int> ids;
    QList<int> soonIds;
    for (int k = 0; k < kProducts; ++k) {
        // Every thirteenth row holds a product about to open (kind 7 of the
        // demo site's cycle); the rest are open (kinds 0 and 1).
        const bool soon = k % 13 == 6 && soonIds.size() < kOpening;
        const int id = soon ? firstSoonId + 10 * soonIds.size() : 100001 + (k % 2) + 10 * k;
        if (soon)
            soonIds << id;
        ids << id;
    }
    QRandomGenerator random(seed);
    QList<QPair<int, int>> openAt;
    for (int id : soonIds)
        openAt.append({id, kEarliestOpenMs + int(random.bounded(kLatestOpenMs - kEarliestOpenMs))});
    const QJsonObject stats = runOver(site, ids, soonIds, openAt, [&](qint64 elapsed) {
        return elapsed > kLatestOpenMs && (allApplied(site, int(soonIds.size())) || elapsed > kRunLimitMs);
    });
    return reactionSeconds(stats, soonIds);
}

// Anonymous reads a second while rows products "即将上线" are watched, none
// opening: from the first read to the last.
double watchReadsPerSecond(const DemoSite &site, int rows)
{
    appSettings().watch = 1;
    QList<int> ids;
    for (int n = 0; n < rows; ++n)
        ids << soonId(6, n);
    const QJsonObject stats = runOver(site, ids, ids, {}, [](qint64 elapsed) { return elapsed > kRateRunMs; });
    const QJsonArray at
        = stats.value(QStringLiteral("anonymous_reads")).toObject().value(QStringLiteral("ms")).toArray();
    if (at.size() < 2)
        return 0;
    const double spanMs = at.last().toDouble() - at.first().toDouble();
    return spanMs > 0 ? (at.size() - 1) * 1000.0 / spanMs : 0;
}

// 200 rows "即将上线", of which 3 spread over the table open at one moment:
// the seconds from the opening to each one's first apply.
// The rows at positions of a run over kBatchRows rows "即将上线" of category
// open at one moment.
std::vector<double> batchReactions(const DemoSite &site, int category, const QList<int> &positions)
{
    appSettings().watch = 1;
    QList<int> ids;
    for (int n = 0; n < kBatchRows; ++n)
        ids << soonId(category, n);
    QList<int> opening;
    for (int position : positions)
        opening << ids[position];
    QList<QPair<int, int>> openAt;
    for (int id : opening)
        openAt.append({id, kBatchOpenMs});
    const QJsonObject stats = runOver(site, ids, ids, openAt, [&](qint64 elapsed) {
        return elapsed > kBatchOpenMs && (allApplied(site, int(opening.size())) || elapsed > kBatchLimitMs);
    });
    return reactionSeconds(stats, opening);
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    bench::prepareHeadless();
    QApplication app(argc, argv);
    g_minimised = argc > 1 && qstrcmp(argv[1], "minimised") == 0;

    DemoSite::Options options;
    options.pages = 25; // 500 products a category: enough for both runs
    DemoSite site(options);
    QTemporaryDir dir;
    if (!bench::startToolOnDemoSite(app, site, dir.path(), "bench_reaction"))
        return 1;
    appSettings().waitSec = 0;
    appSettings().watchMs = 1000;

    WebBrowserClick *driver = bench::signInToDemoSite(site);
    if (!driver) {
        std::fprintf(stderr, "bench_reaction: the sign-in did not complete\n");
        return 1;
    }

    if (g_minimised) {
        // Products of their own, as each run opens its own.
        const std::vector<double> minimised = reactions(site, 1, 100008 + 5 * kProducts, 7);
        if (minimised.empty()) {
            std::fprintf(stderr, "bench_reaction: the run did not apply to every opened product\n");
            return 1;
        }
        std::printf("reaction_minimised_median_s %.2f s\n", bench::median(minimised));
        std::printf("reaction_minimised_max_s %.2f s\n", *std::max_element(minimised.begin(), minimised.end()));
        return 0;
    }
    // Each run opens products of its own, so the second sees none opened already.
    const std::vector<double> on = reactions(site, 1, 100008, 7);
    const std::vector<double> off = reactions(site, 0, 100008 + 10 * kProducts, 7);
    const double reads8 = watchReadsPerSecond(site, 8);
    const double reads200 = watchReadsPerSecond(site, kBatchRows);
    const std::vector<double> batch = batchReactions(site, 2, {37, 101, 163});
    // As a site lists a batch: side by side, or nearly.
    const std::vector<double> together = batchReactions(site, 3, {100, 103, 106});
    if (on.empty() || off.empty() || batch.empty() || together.empty()) {
        std::fprintf(stderr, "bench_reaction: a run did not apply to every opened product (%s)\n",
            on.empty()          ? "watch on"
                : off.empty()   ? "watch off"
                : batch.empty() ? "batch far apart"
                                : "batch together");
        return 1;
    }
    std::printf("reaction_median_s %.2f s\n", bench::median(on));
    std::printf("reaction_max_s %.2f s\n", *std::max_element(on.begin(), on.end()));
    std::printf("reaction_median_off_s %.2f s\n", bench::median(off));
    std::printf("reaction_max_off_s %.2f s\n", *std::max_element(off.begin(), off.end()));
    std::printf("watch_req_per_s_8 %.1f req/s\n", reads8);
    std::printf("watch_req_per_s_200 %.1f req/s\n", reads200);
    std::printf("reaction_batch200_median_s %.2f s\n", bench::median(batch));
    // How far apart the three were applied to: openings come in batches.
    const auto [soonest, latest] = std::minmax_element(batch.begin(), batch.end());
    std::printf("reaction_batch200_spread_s %.2f s\n", *latest - *soonest);
    std::printf("reaction_batch200_together_median_s %.2f s\n", bench::median(together));
    const auto [first, last] = std::minmax_element(together.begin(), together.end());
    std::printf("reaction_batch200_together_spread_s %.2f s\n", *last - *first);
    std::fflush(stdout);

    clearBrowserDrivers();
    bench::processEventsFor(100);
    return 0;
}
