// bench_schedule: ten scheduled starts, each against a demo site of its own
// whose clock runs 3.4 s ahead of the computer's (--clock-offset-ms 3400)
// and whose product 100004 opens at a whole second of that clock a few
// seconds away (--open-at). The tab's "定时" is set to that second and
// "抢购" pressed, as a user would. Per trial the site reports the opening
// and the first apply it took: the median and the worst of first apply less
// opening (schedule_first_apply_median_ms, schedule_first_apply_max_ms),
// the presses the site refused as too early (schedule_early_applies) and the
// requests the tool made to the site between arming and the opening
// (schedule_requests_before_start, the most of one trial).
//
//   bench_schedule [LEAD_MS]   main/startleadms for the trials (default 300)

#include "browser/browserdrivers.h"
#include "core/settingsstore.h"
#include "enum/enumqiangpage.h"
#include "rush/rushapplyrun.h"
#include "site/listingparser.h"
#include "support/demosite.h"

#include "benchsignin.h"
#include "benchutil.h"
#include "support/webengineenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kTrials = 10;
constexpr int kOffsetMs = 3400;
constexpr int kOpeningId = 100004;
// The opening at least this far from the press: the first measurement of
// the site's clock has to come back before it.
constexpr int kLeadUpMs = 5000;

int requestsOf(const QJsonObject &stats)
{
    int total = 0;
    const QJsonObject requests = stats.value(QStringLiteral("requests")).toObject();
    for (auto it = requests.begin(); it != requests.end(); ++it)
        total += it.value().toInt();
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWebEngineTestEnvironment();
    bench::prepareHeadless();
    QApplication app(argc, argv);
    const int leadMs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultStartLeadMs;

    std::vector<double> delays;
    int early = 0;
    int mostRequests = 0;
    QTemporaryDir dir;
    bool set = false;
    for (int trial = 0; trial < kTrials; ++trial) {
        // The next whole second of the site's clock at least kLeadUpMs away.
        const QDateTime siteNow = QDateTime::currentDateTime().addMSecs(kOffsetMs + kLeadUpMs + 1000);
        const QTime opening = QTime(siteNow.time().hour(), siteNow.time().minute(), siteNow.time().second());
        DemoSite::Options options;
        options.extraArguments = {QStringLiteral("--clock-offset-ms"), QString::number(kOffsetMs),
            QStringLiteral("--open-at"), opening.toString(QStringLiteral("HH:mm:ss"))};
        auto site = std::make_unique<DemoSite>(options);
        if (!set) {
            if (!bench::startToolOnDemoSite(app, *site, dir.path(), "bench_schedule"))
                return 1;
            appSettings().waitSec = 0;
            appSettings().watch = 0;
            appSettings().startLeadMs = leadMs;
            set = true;
        } else if (!site->start()) {
            std::fprintf(stderr, "bench_schedule: %s\n", qPrintable(site->errorString()));
            return 1;
        } else {
            appSettings().loginUrl = site->loginUrl().toString();
            appSettings().allGoodsUrl = site->baseUrl().toString();
        }
        clearBrowserDrivers();
        if (!bench::signInToDemoSite(*site)) {
            std::fprintf(stderr, "bench_schedule: the sign-in did not complete\n");
            return 1;
        }
        site->resetStats();

        EnumQiangPage page;
        ShangPinInfo info;
        info.title = QStringLiteral("p%1").arg(kOpeningId);
        info.url = site->productUrl(kOpeningId).toString();
        info.state = QStringLiteral("即将上线");
        page.appendProducts({info});
        page.slotQuanXuan();
        page.findChild<QCheckBox *>(QStringLiteral("scheduleBox"))->setChecked(true);
        page.findChild<QLineEdit *>(QStringLiteral("scheduleTime"))
            ->setText(opening.toString(QStringLiteral("HH:mm:ss")));
        auto *run = page.findChild<RushApplyRun *>(QStringLiteral("enumRun"));
        int requestsBeforeStart = -1;
        QObject::connect(run, &RushApplyRun::started, &page, [&] { requestsBeforeStart = requestsOf(site->stats()); });
        page.slotQiangGou();

        const QString key = QString::number(kOpeningId);
        const bool applied = bench::waitUntil(
            [&] { return site->stats().value(QStringLiteral("first_apply_ms")).toObject().contains(key); },
            kLeadUpMs + 15000);
        page.slotPause(); // answered yes
        bench::waitUntil([&] { return !run->isRunning(); }, 10000);
        const QJsonObject stats = site->stats();
        if (!applied || !stats.contains(QStringLiteral("sequence_opens_ms"))) {
            std::fprintf(stderr, "bench_schedule: trial %d: no apply after the opening\n", trial + 1);
            return 1;
        }
        delays.push_back(stats.value(QStringLiteral("first_apply_ms")).toObject().value(key).toDouble()
            - stats.value(QStringLiteral("sequence_opens_ms")).toDouble());
        early += stats.value(QStringLiteral("early_applies")).toInt();
        mostRequests = qMax(mostRequests, requestsBeforeStart);
        clearBrowserDrivers();
        bench::processEventsFor(100);
    }

    std::printf("schedule_first_apply_median_ms %.0f ms\n", bench::median(delays));
    std::printf("schedule_first_apply_max_ms %.0f ms\n", *std::max_element(delays.begin(), delays.end()));
    std::printf("schedule_early_applies %d applies\n", early);
    std::printf("schedule_requests_before_start %d requests\n", mostRequests);
    std::printf("schedule_lead_ms %d ms\n", appSettings().startLeadMs);
    std::fflush(stdout);
    return 0;
}
