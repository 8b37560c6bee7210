#pragma once

#include "rush/applydriver.h"

// The drivers of the signed-in browser session (browserDrivers()), as a
// rush-apply run sees them. A driver that went away reads as unavailable.
QList<std::shared_ptr<ApplyDriver>> signedInApplyDrivers();
