/*
 * Turns a message into the HTTP request that the chosen notification service expects, and judges
 * the address the user typed for it. Nothing is sent here: requestFor only fills in a request. It
 * does not check the address itself, so addressProblem has to be asked first; an empty answer
 * there means the address can be used.
 */
#include "rush/notification.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace notify {

namespace {

QByteArray utf8Header(const QString &text)
{
    // Header values are ASCII; ntfy, like mail, reads an RFC 2047 word.
    const QByteArray bytes = text.toUtf8();
    // Bytes of non-ASCII characters fall outside this range whether char is signed or not. Control
    // characters do too, so a line break in a title is encoded instead of splitting the header:
    // "é" becomes "=?UTF-8?B?w6k=?=".
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (ascii)
        return bytes;
    return "=?UTF-8?B?" + bytes.toBase64() + "?=";
}

QString stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

QString serviceName(Service service)
{
    switch (service) {
    case Service::Json:
        return QStringLiteral("通用 (JSON)");
    case Service::Ntfy:
        return QStringLiteral("ntfy");
    case Service::Bark:
        return QStringLiteral("Bark");
    case Service::ServerChan:
        return QStringLiteral("Server酱");
    }
    return QString();
}

Service serviceFromIndex(int index)
{
    // The upper bound relies on ServerChan being the last service; one added after it would read
    // as Json until the bound moves.
    return index >= 0 && index <= int(Service::ServerChan) ? Service(index) : Service::Json;
}

QString addressProblem(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty())
        return QStringLiteral("未填写通知地址");
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QStringLiteral("通知地址应以 http:// 或 https:// 开头");
    const QString host = url.host().toLower();
    if (url.scheme() == QLatin1String("http") && host != QLatin1String("127.0.0.1")
        && host != QLatin1String("localhost"))
        return QStringLiteral("通知地址应使用 https");
    return QString();
}

QString loggedAddress(const QString &address)
{
    // Only the host is returned, so the path and query, where a service may expect a key, stay out
    // of the log. Text without a scheme gives an empty string.
    return QUrl(address.trimmed()).host();
}

HttpTransfers::Request requestFor(Service service, const QString &address, const Message &message)
{
    HttpTransfers::Request request;
    const QString base = address.trimmed();
    switch (service) {
    // The braces give body its own scope; without them the later case labels would jump past its
    // initialisation.
    case Service::Json: {
        const QJsonObject body{{QStringLiteral("title"), message.title}, {QStringLiteral("text"), message.text},
            {QStringLiteral("time"), stamp(message.time)}, {QStringLiteral("kind"), message.kind}};
        request.address = base;
        request.post = true;
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.headers = {"Content-Type: application/json; charset=utf-8"};
        break;
    }
    case Service::Ntfy:
        request.address = base;
        request.post = true;
        request.body = message.text.toUtf8();
        request.headers = {"Content-Type: text/plain; charset=utf-8", "Title: " + utf8Header(message.title)};
        break;
    case Service::Bark:
        // Each part one path segment, whatever it holds ("/" included).
        request.address = withoutTrailingSlash(base) + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(message.title)) + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(message.text));
        break;
    case Service::ServerChan:
        request.address = base;
        request.post = true;
        // Encoding keeps "&" and "=" inside a value from being read as field separators: "A&B" is
        // sent as "A%26B".
        request.body
            = "title=" + QUrl::toPercentEncoding(message.title) + "&desp=" + QUrl::toPercentEncoding(message.text);
        request.headers = {"Content-Type: application/x-www-form-urlencoded; charset=utf-8"};
        break;
    }
    return request;
}

} // namespace notify
