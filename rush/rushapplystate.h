#pragma once

#include <QString>

// Whether a rush-apply run (of either tab) is running. A run never returns
// until paused, so a second one started from the other tab would nest inside
// it and hold it unseen; the runs refuse to start while this is set.
bool rushApplyActive();

// Marks a run as active for its lifetime.
class RushApplyActiveScope
{
public:
    RushApplyActiveScope();
    ~RushApplyActiveScope();
    RushApplyActiveScope(const RushApplyActiveScope &) = delete;
    RushApplyActiveScope &operator=(const RushApplyActiveScope &) = delete;
};

// Shown when a run is asked to start while the other tab's run is active.
QString otherRunActiveMessage();
