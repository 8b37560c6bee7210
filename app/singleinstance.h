#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Marks that an instance runs. Held through a lock file whose flock the kernel
// drops however the process ends, so a killed or _exit()ed instance never
// blocks the next start.
class SingleInstance final
{
public:
    enum class Result { Acquired, OtherRunning, Failed };

    explicit SingleInstance(const QString &key);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Result acquire();
    QString lockFilePath() const { return m_path; }

    // What the user is told when the lock can neither be taken nor found held.
    static QString failurePrompt(const QString &lockFilePath);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
