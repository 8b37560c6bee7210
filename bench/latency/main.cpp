// How late a 10 ms heartbeat on the window's thread runs while the tool
// works, and how many products one run and two runs at once apply to a
// second, against the demo site.
//
//   ui_late_p50_ms_<what> / ui_late_p99_ms_<what> / ui_late_max_ms_<what>
//     what: run_waitsec0, run_waitsec3, signin, collect10
//   products_per_s_one_run, products_per_s_two_runs, two_runs_vs_one

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/appfolders.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "rush/applystatus.h"
#include "rush/browserapplydriver.h"
#include "rush/producttable.h"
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
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both the timer's interval and the amount taken off each gap in Heartbeat, so a change here keeps
// the lateness figures consistent.
constexpr int kBeatMs = 10;
constexpr int kProducts = 20;

// Debug lines are dropped because writing them out on the window's thread would itself delay the
// beats.
void benchMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A 10 ms heartbeat; each beat's lateness is what the window's thread was
// busy with meanwhile.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // Lateness is the gap since the previous beat less the interval: a gap of 34.5 ms counts
        // as 24.5. A beat that follows a late one may come early, so a gap of 6 ms counts as 0 and
        // not as -4. Qt does not make up missed timeouts, so one long block shows as a single
        // large value, not as a series of them.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_late.push_back(qMax<double>(0, double(m_since.nsecsElapsed()) / 1e6 - kBeatMs));
            m_since.restart();
        });
    }
    void start()
    {
        m_late.clear();
        // The clock starts before the timer, so that the first beat has a moment to be measured
        // from.
        m_since.start();
        m_timer.start(kBeatMs);
    }
    // The collected values stay until the next start(), so print() is called after this.
    void stop() { m_timer.stop(); }

    void print(const char *what)
    {
        std::vector<double> late = m_late;
        std::sort(late.begin(), late.end());
        // Nearest value by truncated index into the sorted copy: with 500 beats the median is
        // index 250 and the 99th percentile index 495. The clamp keeps a share of 1 inside the
        // vector, and no beats at all gives 0.
        const auto at = [&late](double share) {
            return late.empty() ? 0.0 : late[std::min(late.size() - 1, size_t(share * double(late.size())))];
        };
        std::printf("ui_late_p50_ms_%s %.1f ms\n", what, at(0.50));
        std::printf("ui_late_p99_ms_%s %.1f ms\n", what, at(0.99));
        std::printf("ui_late_max_ms_%s %.1f ms\n", what, late.empty() ? 0.0 : late.back());
        std::fflush(stdout);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    std::vector<double> m_late;
};

// Fills the page with ids 100001, 100011 and so on up to 100191, then ticks the rows once all of
// them are in.
void addProducts(EnumQiangPage &page, const DemoSite &site)
{
    for (int k = 0; k < kProducts; ++k) {
        ShangPinInfo info;
        info.title = QStringLiteral("p%1").arg(k);
        // Every product of the first kind: an open apply button.
        info.url = site.productUrl(100001 + 10 * k).toString();
        info.state = QStringLiteral("我要抢购");
        page.appendProducts({info});
    }
    page.slotQuanXuan();
}

// The wait is written to the shared settings before the run starts, and it stays there for
// whatever is measured next.
void measureRun(const DemoSite &site, int waitSec, int ms, const char *what)
{
    appSettings().waitSec = waitSec;
    EnumQiangPage page;
    addProducts(page, site);
    // The run is found as a child of the page, so the pointer is good only while the page lives.
    auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
    Heartbeat beat;
    page.slotQiangGou();
    bench::processEventsFor(1000); // the first loads warm up
    beat.start();
    bench::processEventsFor(ms);
    beat.stop();
    page.slotPause();
    // A pause need not end the run at once; the loop turns until it has stopped, before the page
    // and its run are destroyed.
    bench::waitUntil([run] { return !run->isRunning(); }, 60000);
    beat.print(what);
}

// Uses a second driver that is never put in the driver list, so it is retired here and the runs do
// not pick it up from there. Success and failure both end the wait.
void measureSignIn(const DemoSite &site)
{
    auto *driver = new WebBrowserClick;
    driver->setLoginUrl(site.loginUrl().toString());
    bool ended = false;
    QObject::connect(driver, &WebBrowserClick::sigLoginSucess, [&ended] { ended = true; });
    QObject::connect(driver, &WebBrowserClick::sigLoginFail, [&ended] { ended = true; });
    Heartbeat beat;
    beat.start();
    driver->startLogin(QStringLiteral("bench2"), site.password());
    bench::waitUntil([&ended] { return ended; }, 60000);
    beat.stop();
    driver->retire();
    beat.print("signin");
}

// The first prompt, whatever it says, is taken as the end of the collection. The printed name is
// fixed at collect10, so it matches only a call with 10 pages.
void measureCollect(int pages)
{
    int prompts = 0;
    CommonSk::setPromptHandler([&prompts](const QString &, const QString &, QWidget *) {
        ++prompts;
        return 0;
    });
    EnumQiangPage page;
    page.findChild<QLineEdit *>(QStringLiteral("firstPageEdit"))->setText(QStringLiteral("1"));
    page.findChild<QLineEdit *>(QStringLiteral("lastPageEdit"))->setText(QString::number(pages));
    Heartbeat beat;
    beat.start();
    page.slotCaiJi();
    bench::waitUntil([&prompts] { return prompts > 0; }, 120000);
    beat.stop();
    // The handler refers to a local counter, so it has to be taken out before this function
    // returns.
    CommonSk::setPromptHandler({});
    beat.print("collect10");
}

// Products applied to a second over ms with one run, then with two at once
// (the collected products' and the own links' kind) over the same driver.
void measureTwoRuns(const DemoSite &site, int ms)
{
    // The run measured before this one left the wait at 3.
    appSettings().waitSec = 0;
    const auto table = [&site](RunKind kind, QTableWidget &widget) {
        auto *rows = new ProductTable(&widget, kind == RunKind::Enumerated ? kEnumeratedColumns : kCustomColumns);
        QList<NewProductRow> added;
        for (int k = 0; k < kProducts; ++k) {
            NewProductRow row;
            row.checkable = true;
            row.texts = {{rows->columns().name, QStringLiteral("p%1").arg(k)},
                {rows->columns().link, site.productUrl(100001 + 10 * k).toString()}};
            added << row;
        }
        rows->appendRows(added);
        rows->checkAll();
        return rows;
    };
    // Declaration order matters: the runs are destroyed first, then the row tables they use, then
    // the widgets beneath.
    QTableWidget firstWidget(0, kEnumeratedColumns.count);
    QTableWidget secondWidget(0, kCustomColumns.count);
    std::unique_ptr<ProductTable> firstRows(table(RunKind::Enumerated, firstWidget));
    std::unique_ptr<ProductTable> secondRows(table(RunKind::Custom, secondWidget));
    RushApplyRun first(
        firstRows.get(), RunKind::Enumerated, [] { return 0; }, signedInApplyDrivers);
    RushApplyRun second(
        secondRows.get(), RunKind::Custom, [] { return 0; }, signedInApplyDrivers);
    int visits = 0;
    for (RushApplyRun *run : {&first, &second})
        QObject::connect(run, &RushApplyRun::productStarted, [&visits] { ++visits; });
    RunSettings settings;
    settings.watch = false;

    first.run(settings);
    bench::processEventsFor(1000);
    // Starts during the warm-up second are thrown away; 40 starts in the following 8000 ms would
    // give 5.0 a second.
    visits = 0;
    bench::processEventsFor(ms);
    const double one = visits * 1000.0 / ms;
    // The first run carries on, so the second figure counts both together: a ratio of 1 means the
    // second run added nothing, 2 that it doubled the rate.
    second.run(settings);
    bench::processEventsFor(1000);
    visits = 0;
    bench::processEventsFor(ms);
    const double two = visits * 1000.0 / ms;
    first.pause();
    second.pause();
    std::printf("products_per_s_one_run %.2f products/s\n", one);
    std::printf("products_per_s_two_runs %.2f products/s\n", two);
    std::printf("two_runs_vs_one %.2f x\n", one > 0 ? two / one : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    qInstallMessageHandler(benchMessage);

    DemoSite::Options options;
    // The collection measured below asks for pages 1 to 10, so the site has to offer that many.
    options.pages = 10;
    DemoSite site(options);
    QTemporaryDir dir;
    if (!bench::startToolOnDemoSite(app, site, dir.path(), "bench_ui_latency"))
        return 1;
    // Set after the start-up call, which replaces the settings as a whole.
    appSettings().watch = 0;

    if (!bench::signInToDemoSite(site)) {
        std::fprintf(stderr, "bench_ui_latency: the sign-in did not complete\n");
        return 1;
    }
    measureRun(site, 0, 5000, "run_waitsec0");
    measureRun(site, 3, 9000, "run_waitsec3");
    measureSignIn(site);
    measureCollect(10);
    measureTwoRuns(site, 8000);

    clearBrowserDrivers();
    // Gives work still queued by the drivers a chance to run while the site and the application
    // exist.
    bench::processEventsFor(100);
    return 0;
}
