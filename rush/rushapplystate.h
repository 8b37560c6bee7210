#pragma once

// Whether a rush-apply run (of either tab) is running: the stored link list
// is not read again under a run, and closing the window asks first.
bool rushApplyActive();

// Marks a run as active for its lifetime; runs of both tabs may be active
// at once.
class RushApplyActiveScope
{
public:
    RushApplyActiveScope();
    ~RushApplyActiveScope();
    RushApplyActiveScope(const RushApplyActiveScope &) = delete;
    RushApplyActiveScope &operator=(const RushApplyActiveScope &) = delete;
};
