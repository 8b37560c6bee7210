#pragma once

#include <QString>

// The line under a tab's table that tells, at a glance, how the run went:
// rewritten after every pass, and carried by the tray icon's tooltip.
struct PassSummary
{
    int roundNo = 0;
    // Rows of the pass by their product state at its end.
    int applied = 0;
    int comingSoon = 0;
    int ended = 0;
    // Products of the pass whose page did not open, or showed the sign-in page.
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
};

// "第12次 · 已抢购 5 · 即将上线 3 · 活动结束 2 · 打开失败 0 · 未登录 0 · 上一轮 7.4 秒",
// followed by what the user must know about.
QString summaryLine(const PassSummary &summary);

// Shown in the summary line while the site cannot be reached.
QString siteDownText();
// Shown in the summary line once the record could not be written.
QString recordFailedText();
// Shown in the summary line while the site holds back the anonymous reads.
QString throttledText();
