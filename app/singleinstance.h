#pragma once

#include <QString>

// Marks that an instance runs. Held through an flock on a lock file, which the
// kernel drops however the process ends, so a killed or _exit()ed instance
// never blocks the next start. Only the lock decides: a lock file that no
// process holds (empty, garbage, or left by a crash) is simply taken over.
class SingleInstance final
{
public:
    enum class Result { Acquired, OtherRunning, Failed };

    explicit SingleInstance(const QString &key);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Result acquire();
    QString lockFilePath() const { return m_path; } // empty without a runtime folder

    // What the user is told when the lock can neither be taken nor found held.
    static QString failurePrompt(const QString &lockFilePath);
    // What the user is told when the runtime folder is refused, for reason
    // (appfolders::RuntimeFolder::error).
    static QString refusedFolderPrompt(const QString &reason);

private:
    QString m_path;
    int m_fd = -1;
};
