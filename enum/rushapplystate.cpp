/*
 * Reports a run as active while its scope object lives.
 */
#include "enum/rushapplystate.h"

namespace {
// A flag, not a count: any scope's end clears it.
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
