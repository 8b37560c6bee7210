#pragma once

#include <QString>

// Why a page did not load, in the words the apply's tooltip and the history
// show. Kept apart from the browser control so that the wording is checked
// without an engine.

// A load the browser reported as failed. errorCode is an HTTP status when
// httpStatus (the site answered with an error page), else the engine's own
// network error number, which is negative ("-102" for a refused connection).
QString loadErrorText(int errorCode, bool httpStatus);

// A load that had not ended after seconds, when the driver gave up on it.
QString loadTimeoutText(int seconds);
