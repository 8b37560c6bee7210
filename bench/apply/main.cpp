// bench_apply: the time per product of one enumerated rush-apply pass over 20
// products of the demo site, less the waits the run fixes on purpose (250 ms
// after each click, 250 ms per pass), against the floor of loading the same
// pages and clicking their button in a bare second view; and the resident
// memory of the tool with one signed-in driver, all its processes together.

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "browser/webcontrol.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "rush/applystatus.h"
#include "rush/rushapplyrun.h"
#include "site/listingparser.h"
#include "support/demosettings.h"
#include "support/demosite.h"

#include "benchsignin.h"
#include "benchutil.h"
#include "support/webengineenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int kProducts = 20;
constexpr int kFixedWaitMs = 250; // after each click, and at the start of each pass
constexpr int kMeasuredPasses = 3;

// Clicks made by the drivers, counted off their debug lines: only a page
// with an active button is clicked and waited after, and the run does not
// say which were.
int g_clicks = 0;

void benchMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg) {
        if (message.startsWith(QLatin1String("startClick_ ")))
            ++g_clicks;
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Parent pid of a process, from /proc/<pid>/stat (the field after the
// parenthesised name, which may itself hold blanks).
int parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : -1;
}

qint64 rssKb(int pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// This process and every process below it (the engine's helpers).
double treeRssMb()
{
    QList<int> tree{int(getpid())};
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString &pid : pids) {
            bool ok = false;
            const int n = pid.toInt(&ok);
            if (ok && !tree.contains(n) && tree.contains(parentOf(pid))) {
                tree << n;
                grew = true;
            }
        }
    }
    qint64 kb = 0;
    for (int pid : tree)
        kb += rssKb(pid);
    return kb / 1024.0;
}

// Loads each page in a plain view and clicks its active apply button: what a
// pass cannot be faster than.
double floorMsPerProduct(QWebEngineProfile *profile, const QStringList &links)
{
    QWebEnginePage page(profile);
    // Like the run's hidden browser: pictures would only weigh on the floor.
    page.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    auto loadAndClick = [&page](const QString &link) {
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        page.load(QUrl(applyAddress(link, QTime::currentTime())));
        loop.exec();
        page.runJavaScript(QStringLiteral("var b = document.querySelector('.btn-buy:not(.btn-buy-disable)');"
                                          " if (b) b.click(); true"),
            [&loop](const QVariant &) { loop.quit(); });
        loop.exec();
    };
    for (const QString &link : links) // warm, as the run's first pass is
        loadAndClick(link);
    std::vector<double> rounds;
    for (int round = 0; round < kMeasuredPasses; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &link : links)
            loadAndClick(link);
        rounds.push_back(double(timer.elapsed()) / links.size());
    }
    return bench::median(rounds);
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    qInstallMessageHandler(benchMessage);

    DemoSite site;
    QTemporaryDir dir;
    if (!bench::startToolOnDemoSite(app, site, dir.path(), "bench_apply"))
        return 1;
    appSettings().waitSec = 0;
    // The pass as such; bench_reaction measures the watch.
    appSettings().watch = 0;

    // As the tool starts: the warm-up, then one sign-in.
    WebBrowserClick *driver = bench::signInToDemoSite(site);
    if (!driver) {
        std::fprintf(stderr, "bench_apply: the sign-in did not complete\n");
        return 1;
    }
    bench::processEventsFor(1000); // let the engine settle before reading memory
    const double rssMb = treeRssMb();

    EnumQiangPage page;
    QStringList links;
    for (int k = 0; k < kProducts; ++k) {
        ShangPinInfo info;
        info.title = QStringLiteral("p%1").arg(k);
        info.url = site.productUrl(100001 + k).toString();
        info.state = QStringLiteral("我要抢购");
        links << info.url;
        page.appendProducts({info});
    }
    page.slotQuanXuan();

    // Pass 1 warms up; passes 2 to 4 are measured, each up to the start of
    // the next, and the median taken: the machine is shared.
    int passes = 0;
    QElapsedTimer passTimer;
    std::vector<double> passMsPerProduct;
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    QObject::connect(run, &RushApplyRun::passStarted, &page, [&](int) {
        ++passes;
        if (passes > 2) {
            const qint64 fixed = kFixedWaitMs + qint64(kFixedWaitMs) * g_clicks;
            passMsPerProduct.push_back(double(passTimer.elapsed() - fixed) / kProducts);
        }
        g_clicks = 0;
        passTimer.start();
        if (passes == kMeasuredPasses + 2)
            page.slotPause();
    });
    bench::runUntilStopped(*run, [&page] { page.slotQiangGou(); });
    if (passes != kMeasuredPasses + 2) {
        std::fprintf(stderr, "bench_apply: the run did not complete its passes\n");
        return 1;
    }

    const double applyMs = bench::median(passMsPerProduct);
    const double floorMs = floorMsPerProduct(driver->control()->profile(), links);

    std::printf("apply_ms_per_product %.1f ms\n", applyMs);
    std::printf("floor_ms_per_product %.1f ms\n", floorMs);
    std::printf("apply_vs_floor %.2f x\n", floorMs > 0 ? applyMs / floorMs : 0.0);
    std::printf("rss_mb %.0f MB\n", rssMb);
    std::fflush(stdout);

    clearBrowserDrivers();
    bench::processEventsFor(100);
    return 0;
}
