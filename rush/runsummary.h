#pragma once

#include <QString>
#include <QTime>

// The line under a tab's table that tells, at a glance, how the run went:
// rewritten after every pass, and carried by the tray icon's tooltip.
struct PassSummary
{
    int roundNo = 0;
    // The products of the pass, each counted once under its last outcome:
    // the product state its page reported, or that it did not open or
    // showed the sign-in page. Products won earlier in the run count as
    // applied without a visit.
    int applied = 0;
    int comingSoon = 0;
    int ended = 0;
    int notLoaded = 0;
    int signedOut = 0;
    qint64 passMs = 0;
    // Every product of the pass failed to open: the next pass waits.
    bool siteDown = false;
    // The record of applied products could not be written.
    bool recordFailed = false;
    // The site asked for fewer reads (429, 503): the anonymous reads of its
    // pages and pictures wait.
    bool throttled = false;
    // The history of the run could not be kept.
    bool historyFailed = false;
    int other = 0; // any other state ("我要抢购", "还有机会", …)
    // How far the pass got: done < total for a pass the run stopped in.
    int done = 0;
    int total = 0;
};

// The products counted, which add up to done.
int countedProducts(const PassSummary &summary);

// "第12次 · 已抢购 5 · 即将上线 3 · 活动结束 2 · 打开失败 0 · 未登录 0 · 上一轮 7.4 秒",
// followed by what the user must know about. "其他 N" follows 未登录 when
// some products are in no other count. A pass stopped before its end reads
// "第12次 27/50 · …" and gives no time.
QString summaryLine(const PassSummary &summary);
// While a pass goes: "第20次进行中 · 27/50", followed by what the user must
// know about.
QString progressLine(const PassSummary &soFar);
// Why and when a run stopped, ending the line: "已暂停 11:16",
// "已停止:登录已失效 03:12".
QString stoppedText(const QString &reason, const QTime &time);

// Shown in the summary line while the site cannot be reached.
QString siteDownText();
// Shown in the summary line once the record could not be written.
QString recordFailedText();
// Shown in the summary line while the site holds back the anonymous reads.
QString throttledText();
