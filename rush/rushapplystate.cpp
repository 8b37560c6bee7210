#include "rush/rushapplystate.h"

namespace {
bool g_active = false;
}

bool rushApplyActive()
{
    return g_active;
}

RushApplyActiveScope::RushApplyActiveScope()
{
    g_active = true;
}

RushApplyActiveScope::~RushApplyActiveScope()
{
    g_active = false;
}

QString otherRunActiveMessage()
{
    return QStringLiteral("<font size=5 color='red'><B>另一个抢购正在进行，请先暂停它再开始。</B></font>");
}
