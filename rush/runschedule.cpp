/*
 * Starts a tab's run either at once or at a typed moment of the site's clock. startOrArm() takes
 * one of the two ways; when arming, it parks the run in m_armedRun and hands the time to
 * ScheduledStart, whose signals drive the rest: lineChanged feeds the line, aboutToStart leads to
 * checkSession(), due takes the parked run and starts it. disarm() clears the same state without a
 * start. The session check works beside the countdown and nothing in it disarms the schedule.
 */
#include "rush/runschedule.h"

#include "browser/browserdrivers.h"
#include "browser/siteclockprobe.h"
#include "browser/webbrowserclick.h"
#include "common/commonsk.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "kit/elidedlabel.h"
#include "rush/notifier.h"
#include "rush/runsettings.h"
#include "rush/rushapplyrun.h"
#include "rush/scheduledstart.h"
#include "rush/sessionkeeper.h"
#include "rush/tabrun.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

RunSchedule::RunSchedule(QWidget *tab, ElidedLabel *line, const QString &tabName, std::function<QString()> linkToCheck)
    : QObject(tab)
    , m_tab(tab)
    , m_tabName(tabName)
    , m_line(line)
    , m_controls(new QWidget(tab))
    , m_box(new QCheckBox(QStringLiteral("定时"), m_controls))
    , m_time(new QLineEdit(m_controls))
    , m_probe(new SiteClockProbe(this))
    , m_linkToCheck(std::move(linkToCheck))
    , m_keeper(&SessionKeeper::instance())
{
    m_box->setObjectName(QStringLiteral("scheduleBox"));
    m_time->setObjectName(QStringLiteral("scheduleTime"));
    m_time->setPlaceholderText(QStringLiteral("时:分:秒"));
    // Eight characters are exactly a full time such as 20:00:00.
    m_time->setMaxLength(8);
    m_time->setFixedWidth(72);
    m_time->setAccessibleName(QStringLiteral("定时开始时间"));
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_box);
    row->addWidget(m_time);
    row->addStretch(1);

    m_start = new ScheduledStart(
        [this](std::function<void(std::optional<ClockOffset>)> done) {
            // One measurement at a time: a new one drops the one before.
            m_probe->disconnect(this);
            // The single-shot connection dies with its first answer, so each done is called at
            // most once; a measurement that found no clock hands over nullopt.
            connect(
                m_probe, &SiteClockProbe::measured, this,
                [done](bool found, const ClockOffset &offset) {
                    done(found ? std::optional<ClockOffset>(offset) : std::nullopt);
                },
                Qt::SingleShotConnection);
            m_probe->measure(appSettings().allGoodsUrl);
        },
        this);
    connect(m_start, &ScheduledStart::lineChanged, this, [this](const QString &text) {
        if (m_line && !text.isEmpty())
            m_line->setText(text);
    });
    connect(m_start, &ScheduledStart::aboutToStart, this, &RunSchedule::checkSession);
    connect(m_start, &ScheduledStart::due, this, [this] {
        // Sent before the run starts, so listeners hear that the waiting is over before the run's
        // own started() reaches them.
        Q_EMIT armedChanged(false);
        // Emptied before the start, so the schedule no longer holds a run that is under way. A run
        // destroyed while armed reads as null here and nothing starts.
        if (const QPointer<RushApplyRun> run = std::exchange(m_armedRun, nullptr))
            start(run, true);
    });
}

void RunSchedule::start(RushApplyRun *run, bool scheduled)
{
    // Read at the start, not at arming: a setting changed during the countdown still counts.
    RunSettings settings = runSettingsFrom(appSettings());
    // For the enumerated run this turns the 250 ms pause before the first pass into 0; the custom
    // run has no such pause.
    settings.firstPassAtOnce = scheduled;
    if (run && !run->isRunning())
        run->run(settings);
}

void RunSchedule::startOrArm(RushApplyRun &run)
{
    if (!m_box->isChecked())
        return start(&run, false);
    const std::optional<QTime> at = ScheduledStart::parseTime(m_time->text());
    if (!at) {
        CommonSk::instance()->showPrompt(
            kPromptTitle, QStringLiteral("<font size=5 color='red'><B>时间格式应为 时:分:秒</B></font>"), m_tab);
        return;
    }
    // Set before arm(), so that due finds its run however soon it comes.
    m_armedRun = &run;
    m_start->arm(*at, appSettings().startLeadMs);
    Q_EMIT armedChanged(true);
}

void RunSchedule::checkSession()
{
    const QString link = m_linkToCheck ? m_linkToCheck() : QString();
    WebBrowserClick *driver = nullptr;
    for (const QPointer<WebBrowserClick> &listed : browserDrivers()) {
        // Keeps the first driver still alive; later ones are passed over.
        if (listed && !driver)
            driver = listed;
    }
    // Without a page or a browser the check is skipped silently and the countdown goes on.
    if (link.isEmpty() || !driver)
        return;
    // A driver busy with the other tab's run is proving the session already.
    driver->startLook(link, [self = QPointer<RunSchedule>(this)](const WebBrowserClick::ApplyReport &report) {
        if (!self || !self->m_keeper)
            return;
        SessionKeeper &keeper = *self->m_keeper;
        // The page loaded and was no sign-in page, which is proof enough that the session lives,
        // button or not.
        if (report.outcome == WebBrowserClick::ClickOutcome::NoButton) {
            keeper.pageLoadedSignedIn();
            return;
        }
        // Other outcomes, such as a page that did not load, say nothing about the session.
        if (report.outcome != WebBrowserClick::ClickOutcome::SignedOut)
            return;
        qDebug() << "schedule_check_signed_out";
        Q_EMIT self->sessionFoundEnded();
        keeper.sessionEnded([self](SessionKeeper::Verdict verdict) {
            // After Resume nobody needs to act, so neither phone nor screen is troubled.
            if (!self || verdict == SessionKeeper::Verdict::Resume)
                return;
            // Told now, while there is still time to sign in by hand, on
            // the phone too.
            Notifier::instance().notify(Notifier::Event::PersonNeeded, self->m_tabName,
                QStringLiteral("定时抢购前检查到登录已失效,请重新登录"));
            CommonSk::instance()->showPrompt(kPromptTitle,
                verdict == SessionKeeper::Verdict::StopSignInFailed ? signInAgainFailedPrompt() : signedOutPrompt(),
                self->m_tab);
        });
    });
}

bool RunSchedule::isArmed() const
{
    return m_start->isArmed();
}

void RunSchedule::disarm()
{
    // Leaves the line alone and sends no signal when nothing was armed.
    if (!m_start->isArmed())
        return;
    m_start->disarm();
    m_probe->cancel();
    m_armedRun = nullptr;
    if (m_line)
        m_line->setText(QStringLiteral("定时已取消 %1").arg(Clock::now().toString(QStringLiteral("HH:mm"))));
    Q_EMIT armedChanged(false);
}
