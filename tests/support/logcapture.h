#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every log line while it lives: the lines a feature must write, or
// must never write (a secret). Warnings still reach the handler that was in
// place, so the running test still fails on the unexpected ones. One at a
// time.
class LogCapture final
{
    Q_DISABLE_COPY_MOVE(LogCapture)

public:
    LogCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::capture);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

    bool mentions(const QString &text) const
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines() << message;
        if (type != QtDebugMsg && type != QtInfoMsg && previous())
            previous()(type, context, message);
    }
};
