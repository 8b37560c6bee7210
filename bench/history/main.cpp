// What a long night leaves in the history, and what reading it costs: a run
// over 200 products for 1,000 passes on stand-in drivers, some pages flapping
// between opening and failing, the site down for three passes in every
// hundred; then the history window opened over it.
//
//   history_run_s            the 1,000 passes, on the moved clock
//   history_events           events in the file
//   history_file_mb          the file (with its write-ahead log)
//   history_window_open_ms   from making the window to its first paint done

#include "core/clock.h"
#include "core/runhistory.h"
#include "dialogs/historywindow.h"
#include "rush/rushapplyrun.h"

#include "support/fakeapplydriver.h"
#include "support/memoryrows.h"
#include "support/movedclock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kProducts = 200;
constexpr int kPasses = 1000;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QString link(int n)
{
    return QStringLiteral("http://127.0.0.1:9/goods/%1.html").arg(n);
}

qint64 fileBytes(const QString &path)
{
    qint64 bytes = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        bytes += QFileInfo(path + suffix).size();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QDateTime start(QDate(2026, 12, 18), QTime(0, 0));
    const qint64 base = Clock::monotonicMs();
    Clock::setNowFunction([start, base] { return start.addMSecs(Clock::monotonicMs() - base); });

    RunHistory history(path);
    MemoryRows rows;
    auto driver = std::make_shared<FakeApplyDriver>();
    const FakeApplyDriver::Answer open
        = FakeApplyDriver::clicked(QStringLiteral("我要抢购"), QStringLiteral("我要抢购"));
    const FakeApplyDriver::Answer down = FakeApplyDriver::notLoaded(QStringLiteral("连接被拒绝"));
    const FakeApplyDriver::Answer slow = FakeApplyDriver::notLoaded(QStringLiteral("超时(17秒)"));
    for (int n = 0; n < kProducts; ++n) {
        rows.addRow(QStringLiteral("商品%1").arg(n), link(n));
        QList<FakeApplyDriver::Answer> answers;
        for (int pass = 1; pass <= kPasses; ++pass) {
            if (pass % 100 < 3)
                answers << down; // the site down
            else if (n % 20 == 0)
                answers << (pass % 2 ? slow : open); // a flapping page
            else if (n % 20 == 1)
                answers << FakeApplyDriver::clicked(QStringLiteral("即将上线"));
            else
                answers << open;
        }
        driver->setAnswers(link(n), answers);
    }
    RushApplyRun run(
        &rows, RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    run.setHistory(&history);
    QObject::connect(&run, &RushApplyRun::passStarted, &run, [&run](int roundNo) {
        if (roundNo > kPasses)
            run.pause();
    });
    RunSettings settings;
    settings.watch = false;
    QElapsedTimer timer;
    timer.start();
    run.run(settings);
    if (!driveUntil([&run] { return !run.isRunning(); }, 600000)) {
        std::fprintf(stderr, "bench_history: the run did not end\n");
        return 1;
    }
    const double runS = double(timer.elapsed()) / 1000.0;
    runhistory::Filter all;
    all.limit = 0;
    const qsizetype events = history.events(all).size();

    timer.restart();
    {
        HistoryWindow window(&history);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
        std::printf("history_window_open_ms %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("history_run_s %.2f s\n", runS);
    std::printf("history_events %lld events\n", static_cast<long long>(events));
    std::printf("history_file_mb %.2f MB\n", double(fileBytes(path)) / (1024.0 * 1024.0));
    return 0;
}
