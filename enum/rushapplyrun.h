#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class EnumQiangPage;
class QWidget;

// The enumerated rush-apply run: pass after pass over the page's checked
// rows, one apply per product through every signed-in driver, until the user
// pauses. Everything waits on the GUI thread, so the table can change under
// the run at every step: rows are looked up again after each wait and a row
// that no longer holds the product's link is never written.
class EnumRushApply final
{
public:
    explicit EnumRushApply(EnumQiangPage *page);
    Q_DISABLE_COPY(EnumRushApply)

    // Returns when the run stops: on the pause request, or when the page or
    // the application goes away.
    void run();
    int roundNo() const { return m_roundNo; }

    // What happens when a product's state first turns "已抢购" in a run; by
    // default a tray message (where the desktop has a tray) and the task-bar
    // alert of the window. Tests put their own here.
    using AppliedNotifier = std::function<void(QWidget *window, const QString &productName)>;
    static void setAppliedNotifier(AppliedNotifier notifier);

private:
    bool preconditionsHold();
    void applyToRow(int index, int row, const QString &link);
    void stop();

    QPointer<EnumQiangPage> m_page;
    int m_roundNo = 0;
    QStringList m_notified; // links already announced in this run
};
