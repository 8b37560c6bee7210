#include "rush/tabrun.h"

#include "common/commonsk.h"
#include "rush/appliednotice.h"
#include "rush/producttable.h"
#include "rush/rushapplyrun.h"

#include <QWidget>

void followRun(RushApplyRun &run, QWidget &tab, std::function<void(bool on)> setButtonsEnabled)
{
    QObject::connect(&run, &RushApplyRun::started, &tab, [setButtonsEnabled] { setButtonsEnabled(false); });
    QObject::connect(&run, &RushApplyRun::stopped, &tab, [setButtonsEnabled] { setButtonsEnabled(true); });
    QObject::connect(&run, &RushApplyRun::firstApplied, &tab,
        [window = &tab](const QString &name) { announceApplied(window, name); });
}

void askToPauseRun(
    const ProductTable &products, const RushApplyRun &run, bool &pauseRequested, const QString &question, QWidget *tab)
{
    CommonSk *sk = CommonSk::instance();
    if (products.rowCount() == 0 && !run.isRunning()) {
        sk->showPrompt(
            kPromptTitle, QStringLiteral("<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>"), tab);
        return;
    }
    if (sk->askQuestion(kPromptTitle, question, tab))
        pauseRequested = true;
}
