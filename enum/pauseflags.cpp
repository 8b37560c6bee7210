/*
 * Keeps two separate pause requests for the whole process, initially clear.
 */
#include "enum/pauseflags.h"

bool enumPauseRequested = false;
bool ziPauseRequested = false;
