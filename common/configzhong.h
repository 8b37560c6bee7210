#pragma once

#include <QObject>

// Checks that the settings file exists and loads every key into memory.
class ConfigZhong final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ConfigZhong)

public:
    // Ends the process with status -1 after a prompt when the file is missing.
    explicit ConfigZhong(QObject *parent = nullptr);

    void loadConfig();

    // What the user is told when the settings file is missing.
    static QString missingFilePrompt();
};
