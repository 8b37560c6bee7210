#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ElidedLabel;
class QCheckBox;
class QLineEdit;
class QWidget;
class RushApplyRun;
class ScheduledStart;
class SessionKeeper;
class SiteClockProbe;

// The "定时" box and its time beside a tab's "抢购": with the box ticked,
// "抢购" arms the tab's run for that moment of the site's clock instead of
// starting it, the line under the table counts down, and "暂停" disarms it.
// The site's clock is read from the list host (weburl/allgoodsurl), the lead
// from main/startleadms. A minute before the start the signed-in browser
// loads the tab's first product page, pressing nothing: a session that has
// ended is mended then, as a run mends it, rather than at the opening.
class RunSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RunSchedule)

public:
    // linkToCheck: the product page the check a minute before loads (empty:
    // none to check).
    RunSchedule(QWidget *tab, ElidedLabel *line, const QString &tabName, std::function<QString()> linkToCheck);

    // The box and the time field, for the tab to lay out.
    QWidget *controls() const { return m_controls; }

    // "抢购", past the tab's own checks: run starts now, or, with "定时"
    // ticked, at the moment typed, its first pass without a pause (a time
    // that does not parse is refused with a prompt and nothing starts).
    void startOrArm(RushApplyRun &run);
    bool isArmed() const;
    // The keeper that mends an ended session (by default the process's); the
    // tab's run should use the same.
    void setSessionKeeper(SessionKeeper *keeper) { m_keeper = keeper; }
    // "暂停" while armed: nothing will start; the line says so.
    void disarm();

Q_SIGNALS:
    void armedChanged(bool armed);
    // The check a minute before found the session ended (and asked for it
    // to be mended).
    void sessionFoundEnded();

private:
    static void start(RushApplyRun *run, bool scheduled);
    void checkSession();

    QWidget *m_tab;
    QString m_tabName; // as messages to the phone name it
    ElidedLabel *m_line;
    QWidget *m_controls;
    QCheckBox *m_box;
    QLineEdit *m_time;
    SiteClockProbe *m_probe;
    ScheduledStart *m_start;
    QPointer<RushApplyRun> m_armedRun; // started when the moment comes
    std::function<QString()> m_linkToCheck;
    QPointer<SessionKeeper> m_keeper;
};
