#pragma once

struct AppSettings;

// The settings a rush-apply run reads, taken when it starts: a value changed
// between runs takes effect at the next run.
struct RunSettings
{
    bool watch = true; // read "即将上线" pages between visits (main/watch)
    int watchMs = 1000; // how often each (main/watchms)
    int watchRate = 8; // how many reads a second in all (main/watchrate)
    // The first pass begins at once, without the pause a pass begins with: a
    // scheduled start has waited already, to the millisecond.
    bool firstPassAtOnce = false;
};

RunSettings runSettingsFrom(const AppSettings &settings);
