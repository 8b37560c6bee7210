#include "rush/tabrun.h"

#include "common/commonsk.h"
#include "core/appliedrecord.h"
#include "core/clock.h"
#include "core/runhistory.h"
#include "kit/elidedlabel.h"
#include "rush/appliednotice.h"
#include "rush/notifier.h"
#include "rush/productrows.h"
#include "rush/rushapplyrun.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// What reaches the user's phone of a run: wins, a session that needs a
// person, and a site down or holding reads for more than five minutes.
void followForPhone(RushApplyRun &run, QWidget &tab)
{
    constexpr qint64 kLongMs = 5 * 60 * 1000;
    const QString tabName
        = run.kind() == RunKind::Enumerated ? QStringLiteral("枚举抢购") : QStringLiteral("自定义抢购");
    QObject::connect(&run, &RushApplyRun::won, &tab,
        [tabName](const QString &name) { Notifier::instance().notify(Notifier::Event::Won, tabName, name); });
    QObject::connect(&run, &RushApplyRun::sessionStopped, &tab, [tabName](bool signInFailed) {
        Notifier::instance().notify(Notifier::Event::PersonNeeded, tabName,
            signInFailed ? QStringLiteral("登录已失效,自动登录失败,抢购已停止") : QString());
    });
    auto downSince = std::make_shared<qint64>(-1);
    auto heldSince = std::make_shared<qint64>(-1);
    QObject::connect(&run, &RushApplyRun::passEnded, &tab, [tabName, downSince, heldSince](const PassSummary &pass) {
        const qint64 now = Clock::monotonicMs();
        const auto follow = [&](bool on, const std::shared_ptr<qint64> &since, Notifier::Event event) {
            if (!on) {
                *since = -1;
                return;
            }
            if (*since < 0)
                *since = now;
            else if (now - *since >= kLongMs)
                Notifier::instance().notify(event, tabName);
        };
        follow(pass.siteDown, downSince, Notifier::Event::SiteUnreachable);
        follow(pass.throttled, heldSince, Notifier::Event::ReadsHeld);
    });
    QObject::connect(&run, &RushApplyRun::started, &tab, [downSince, heldSince] {
        *downSince = -1;
        *heldSince = -1;
    });
}

} // namespace

void followRun(
    RushApplyRun &run, QWidget &tab, ElidedLabel *summaryLine, std::function<void(bool on)> setButtonsEnabled)
{
    run.setAppliedRecordPath(appliedrecord::defaultPath());
    run.setHistory(&RunHistory::instance());
    QObject::connect(&run, &RushApplyRun::started, &tab, [setButtonsEnabled] { setButtonsEnabled(false); });
    QObject::connect(&run, &RushApplyRun::stopped, &tab, [setButtonsEnabled] { setButtonsEnabled(true); });
    QObject::connect(
        &run, &RushApplyRun::won, &tab, [window = &tab](const QString &name) { announceWon(window, name); });
    followForPhone(run, tab);
    QObject::connect(
        &run, &RushApplyRun::lineChanged, &tab, [label = QPointer<ElidedLabel>(summaryLine)](const QString &line) {
            if (label)
                label->setText(line);
        });
    // While a run goes the tray's tooltip holds its totals, as the history
    // keeps them (the pass's line where there is no history).
    QObject::connect(&run, &RushApplyRun::passEnded, &tab,
        [window = &tab, run = QPointer<RushApplyRun>(&run)](const PassSummary &, const QString &line) {
            const QString totals = run ? run->totalsText() : QString();
            showRunTotals(window, totals.isEmpty() ? line : totals);
        });
    QObject::connect(&run, &RushApplyRun::sessionStopped, &tab, [window = &tab](bool signInFailed) {
        // Both tabs' runs stop on the same ended session: the box already
        // open says it for both, rather than a second one over it.
        static bool open = false;
        if (open)
            return;
        open = true;
        // Without a stored password the tray said so as the session ended.
        if (signInFailed)
            announceSignInFailed(window);
        CommonSk::instance()->showPrompt(
            kPromptTitle, signInFailed ? signInAgainFailedPrompt() : signedOutPrompt(), window);
        open = false;
    });
}

ElidedLabel *makeSummaryLine(QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    label->setObjectName(QStringLiteral("runSummary"));
    // Screen readers read the whole line as the run goes (its accessible
    // name); it never takes the focus.
    return label;
}

QHBoxLayout *summaryRow(ElidedLabel *summaryLine, QWidget *scheduleControls)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(summaryLine, 1);
    row->addWidget(scheduleControls, 0);
    return row;
}

QString signedOutPrompt()
{
    return QStringLiteral("<font size=5 color='red'><B>登录已失效,请重新登录后再抢购。</B></font>");
}

QString signInAgainFailedPrompt()
{
    return QStringLiteral("<font size=5 color='red'><B>登录已失效,自动登录失败,请检查账号密码后重新登录。</B></font>");
}

void askToPauseRun(const ProductRows &products, RushApplyRun &run, const QString &question, QWidget *tab)
{
    CommonSk *sk = CommonSk::instance();
    if (products.rowCount() == 0 && !run.isRunning()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>"), tab);
        return;
    }
    const QPointer<RushApplyRun> guard(&run);
    if (sk->askQuestion(kPromptTitle, question, tab) && guard)
        guard->pause();
}
