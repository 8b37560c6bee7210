/*
 * Counts live scopes, so the answer stays true until the last ends.
 */
#include "rush/rushapplystate.h"

namespace {
int g_active = 0;
}

bool rushApplyActive()
{
    return g_active > 0;
}

RushApplyActiveScope::RushApplyActiveScope()
{
    ++g_active;
}

RushApplyActiveScope::~RushApplyActiveScope()
{
    --g_active;
}
