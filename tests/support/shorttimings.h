#pragma once

#include "browser/webbrowserclick.h"
#include "signin/cloginweb.h"

// Sign-in pauses short enough not to hold a test up, and a page-load limit
// well above what any fixture page takes. The program's own values are kept
// by one test each: the driver's sign-in and stalled page in
// tst_webbrowserclick, the panel's settling pause in tst_cloginweb.
inline WebBrowserClick::Timings shortDriverTimings()
{
    WebBrowserClick::Timings timings;
    timings.beforeButtonMs = 20;
    timings.betweenSubmitsMs = 50;
    timings.loadLimitMs = 5000;
    return timings;
}

inline CLoginWeb::Timings shortSignInTimings()
{
    CLoginWeb::Timings timings;
    timings.driver = shortDriverTimings();
    timings.settleAfterSignInMs = 20;
    return timings;
}
