#pragma once

#include "browser/httptransfers.h"

#include <QDateTime>
#include <QString>

// Messages to the user's phone through a push service: the request each
// service wants, and which addresses may be used.
namespace notify {

// The services, in the order of the settings dialog's list (notify/kind).
enum class Service {
    Json, // "通用 (JSON)": POST {"title","text","time","kind"}
    Ntfy, // "ntfy": POST the text, the title in the Title header
    Bark, // "Bark": GET <address>/<title>/<text>
    ServerChan, // "Server酱": POST the form fields title and desp
};
QString serviceName(Service service);
Service serviceFromIndex(int index); // an index out of range is the first

struct Message
{
    QString title;
    QString text;
    QDateTime time;
    QString kind; // "won", "signin", "unreachable", "throttled", "test"
};

// Why address cannot take messages, or empty when it can: http or https
// only, and https for any host but 127.0.0.1 and localhost (the address
// holds the user's key).
QString addressProblem(const QString &address);
// The address as the debug log may show it: its host alone.
QString loggedAddress(const QString &address);

HttpTransfers::Request requestFor(Service service, const QString &address, const Message &message);

} // namespace notify
