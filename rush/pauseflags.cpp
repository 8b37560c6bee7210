/*
 * Storage for the two pause flags, independent and both false at startup.
 */
#include "rush/pauseflags.h"

bool enumPauseRequested = false;
bool ziPauseRequested = false;
