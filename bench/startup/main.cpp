// bench_startup: how long the tool takes from its process start to its main
// window (window_s_<n>) and to every stored link's row filled from its
// product page (details_s_<n>), with n = 0, 1, 10 and 50 stored links,
// against the demo site answering at once ("fast") and after 6 s ("slow",
// longer than the page time limit, so every page read ends at that limit).
// The real executable runs offscreen from a program folder of its own; the
// times are read off the debug lines it passes to standard error.

#include "benchutil.h"
#include "core/productstore.h"
#include "support/demosettings.h"
#include "support/demosite.h"
#include "support/webengineenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kFastRepeats = 3;
constexpr int kRunLimitMs = 180000;

struct Start
{
    double windowS = -1;
    double detailsS = -1;
};

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// One start of the tool with links stored links of the site; -1 for a time
// that was not reached.
Start startOnce(const DemoSite &site, int links)
{
    Start result;
    QTemporaryDir dir;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = dir.filePath(QStringLiteral("program"));
    if (!QDir().mkpath(program) || !copyTree(bin + QStringLiteral("/icon"), program + QStringLiteral("/icon"))
        || !QFile::copy(bin + QStringLiteral("/vantrel"), program + QStringLiteral("/vantrel"))
        || !QFile::copy(bin + QStringLiteral("/jie.qss"), program + QStringLiteral("/jie.qss"))
        || writeDemoSettings(program, site).isEmpty()) {
        std::fprintf(stderr, "bench_startup: could not make the program folder\n");
        return result;
    }
    QFile marker(program + QStringLiteral("/dbgview"));
    marker.open(QIODevice::WriteOnly);
    marker.close();

    const QString appData = dir.filePath(QStringLiteral("appdata"));
    QDir().mkpath(appData);
    if (!productstore::initDatabase(appData, program)) {
        std::fprintf(stderr, "bench_startup: could not make the link database\n");
        return result;
    }
    for (int k = 0; k < links; ++k)
        productstore::insertLink(site.productUrl(100001 + k).toString());
    productstore::closeDatabase();

    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("APPDATA"), appData);
    if (getuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The tool warms the browser engine up at start, which fails without a GPU
    // unless Chromium draws in software.
    if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromLatin1(webEngineTestFlags()));

    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QElapsedTimer clock;
    QByteArray pending;
    QObject::connect(&tool, &QProcess::readyReadStandardError, &loop, [&] {
        pending += tool.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const double now = double(clock.nsecsElapsed()) / 1e9;
            if (result.windowS < 0 && line.contains("main_window_shown"))
                result.windowS = now;
            if (result.detailsS < 0 && line.contains("zi_details_loaded"))
                result.detailsS = now;
        }
        if (result.windowS >= 0 && (links == 0 || result.detailsS >= 0))
            loop.quit();
    });
    QObject::connect(&tool, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRunLimitMs, &loop, &QEventLoop::quit);
    clock.start();
    tool.start(program + QStringLiteral("/vantrel"), {});
    loop.exec();
    if (links == 0)
        result.detailsS = result.windowS;
    tool.kill();
    tool.waitForFinished(10000);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareHeadless();
    QCoreApplication app(argc, argv);

    DemoSite fast;
    DemoSite::Options slowOptions;
    slowOptions.delayMs = 6000;
    DemoSite slow(slowOptions);
    if (!fast.start() || !slow.start()) {
        std::fprintf(stderr, "bench_startup: %s%s\n", qPrintable(fast.errorString()), qPrintable(slow.errorString()));
        return 1;
    }

    const QList<int> counts{0, 1, 10, 50};
    double slowOne = 0;
    double slowFifty = 0;
    for (const bool isSlow : {false, true}) {
        const char *site = isSlow ? "slow" : "fast";
        for (int links : counts) {
            std::vector<double> window;
            std::vector<double> details;
            for (int repeat = 0; repeat < (isSlow ? 1 : kFastRepeats); ++repeat) {
                const Start start = startOnce(isSlow ? slow : fast, links);
                if (start.windowS < 0 || start.detailsS < 0) {
                    std::fprintf(stderr, "bench_startup: %s site, %d links: the tool did not get there\n", site, links);
                    return 1;
                }
                window.push_back(start.windowS);
                details.push_back(start.detailsS);
            }
            std::printf("window_s_%d_%s %.2f s\n", links, site, bench::median(window));
            std::printf("details_s_%d_%s %.2f s\n", links, site, bench::median(details));
            std::fflush(stdout);
            if (isSlow && links == 1)
                slowOne = bench::median(details);
            if (isSlow && links == 50)
                slowFifty = bench::median(details);
        }
    }
    std::printf("details_50_vs_1 %.2f x\n", slowOne > 0 ? slowFifty / slowOne : 0.0);
    return 0;
}
