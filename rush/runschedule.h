#pragma once

#include <QObject>

#include <functional>

class ElidedLabel;
class QCheckBox;
class QLineEdit;
class QWidget;
class ScheduledStart;
class SiteClockProbe;

// The "定时" box and its time beside a tab's "抢购": with the box ticked,
// "抢购" arms the tab's run for that moment of the site's clock instead of
// starting it, the line under the table counts down, and "暂停" disarms it.
// The site's clock is read from the list host (weburl/allgoodsurl), the lead
// from main/startleadms.
class RunSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RunSchedule)

public:
    RunSchedule(QWidget *tab, ElidedLabel *line);

    // The box and the time field, for the tab to lay out.
    QWidget *controls() const { return m_controls; }

    // "抢购", past the tab's own checks: start(false) now, or, with "定时"
    // ticked, start(true) at the moment typed (a time that does not parse is
    // refused with a prompt and nothing starts).
    void startOrArm(std::function<void(bool scheduled)> start);
    bool isArmed() const;
    // "暂停" while armed: nothing will start; the line says so.
    void disarm();

Q_SIGNALS:
    void armedChanged(bool armed);

private:
    QWidget *m_tab;
    ElidedLabel *m_line;
    QWidget *m_controls;
    QCheckBox *m_box;
    QLineEdit *m_time;
    SiteClockProbe *m_probe;
    ScheduledStart *m_start;
    std::function<void(bool)> m_onDue;
};
