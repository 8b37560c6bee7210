/*
 * Copies the stored settings a run needs; any watch value but 1 means off.
 */
#include "rush/runsettings.h"

#include "core/settingsstore.h"

RunSettings runSettingsFrom(const AppSettings &settings)
{
    RunSettings run;
    run.watch = settings.watch == 1;
    run.watchMs = settings.watchMs;
    run.watchRate = settings.watchRate;
    return run;
}
