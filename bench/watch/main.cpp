// bench_watch: a run over 8 rows "即将上线" whose pages the watch reads while a
// stand-in driver visits every row (each visit waits 100 ms, as a page load
// would). Prints the product visits a second with small watched pages
// (visits_per_s), then with pages of 4 MB each (visits_per_s_bigpages), and
// the share of wall time the event loop was busy in the second run
// (gui_busy_pct_bigpages): a 10 ms heartbeat's lateness, summed.

#include "core/readbudget.h"
#include "rush/rushapplyrun.h"

#include "benchutil.h"
#include "support/fakeapplydriver.h"
#include "support/fixtureserver.h"
#include "support/runtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRows = 8;
constexpr int kRunMs = 10000;
constexpr int kVisitMs = 100;
constexpr int kHeartbeatMs = 10;

std::string comingSoonPage(size_t size)
{
    std::string page = "<html><body><div class=\"goodsDetail-gallery\"></div>"
                       "<a href=\"javascript:;\" class=\"btn-buy\" onclick=\"postbuy(this)\">即将上线</a><!--";
    const std::string tail = "--></body></html>";
    if (page.size() + tail.size() < size)
        page += std::string(size - page.size() - tail.size(), 'x');
    return page + tail;
}

struct Figures
{
    double visitsPerSecond = 0;
    double busyPercent = 0;
};

Figures runOver(FixtureServer &server, const QString &prefix)
{
    SiteReadBudget::forgetAll();
    RunTable rows(RunKind::Custom);
    auto driver = std::make_shared<FakeApplyDriver>();
    for (int n = 0; n < kRows; ++n) {
        const QString link = server.url(QStringLiteral("%1/%2.html").arg(prefix).arg(n));
        rows.addRow(QStringLiteral("p%1").arg(n), link, QStringLiteral("即将上线"));
        driver->setAnswer(link, FakeApplyDriver::clicked(QStringLiteral("即将上线")));
    }
    QElapsedTimer wall;
    RushApplyRun run(
        rows.table(), RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    // Each visit takes as long as a page load, with events flowing.
    driver->setLatencyMs(kVisitMs);
    driver->setOnVisit([&](const QString &, int) {
        if (wall.elapsed() > kRunMs)
            run.pause();
    });

    qint64 busyMs = 0;
    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(
        &heartbeat, &QTimer::timeout, &run, [&] { busyMs += qMax<qint64>(0, sinceBeat.restart() - kHeartbeatMs); });
    RunSettings settings;
    settings.watch = true;
    settings.watchMs = 1000;
    settings.watchRate = 50;
    wall.start();
    sinceBeat.start();
    heartbeat.start(kHeartbeatMs);
    bench::runUntilStopped(run, [&run, &settings] { run.run(settings); });
    const double seconds = double(wall.elapsed()) / 1000.0;
    return {double(driver->visited().size()) / seconds, 100.0 * double(busyMs) / double(wall.elapsed())};
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareHeadless();
    QApplication app(argc, argv);
    FixtureServer server;
    server.addPage(R"(/small/(\d+)\.html)", comingSoonPage(4096));
    server.addPage(R"(/big/(\d+)\.html)", comingSoonPage(4 * 1024 * 1024));
    if (!server.start()) {
        std::fprintf(stderr, "bench_watch: the fixture server did not start\n");
        return 1;
    }
    const Figures small = runOver(server, QStringLiteral("/small"));
    const Figures big = runOver(server, QStringLiteral("/big"));
    std::printf("visits_per_s %.1f visits/s\n", small.visitsPerSecond);
    std::printf("visits_per_s_bigpages %.1f visits/s\n", big.visitsPerSecond);
    std::printf("gui_busy_pct_bigpages %.1f %%\n", big.busyPercent);
    std::printf("gui_busy_pct %.1f %%\n", small.busyPercent);
    std::fflush(stdout);
    return 0;
}
