#include "tools/inspect/inspect.h"

#include "browser/httptransfers.h"
#include "browser/pagefetcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <functional>
#include <map>
#include <optional>

namespace inspect {

namespace {

constexpr int kBadUsage = 2;

const char kUsage[] = "usage: vantrel-inspect listing [--keep-waiting] SOURCE... | detail SOURCE";

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
                out += "\\u00" + QByteArray::number(uint(c), 16).rightJustified(2, '0');
            else
                out += QString::fromUcs4(&c, 1).toUtf8();
        }
    }
    out += '"';
}

bool isOption(const QString &argument)
{
    return argument.startsWith(QLatin1String("--"));
}

QString unknownOption(const QString &argument)
{
    return QStringLiteral("vantrel-inspect: unknown option %1; %2").arg(argument, QLatin1String(kUsage));
}

// One JSON object (no newline) with the keys in the order given.
QByteArray jsonObject(std::initializer_list<std::pair<const char *, const QString *>> fields)
{
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        if (out.size() > 1)
            out += ',';
        out += '"' + QByteArray(key) + "\":";
        appendJsonString(out, *value);
    }
    return out + '}';
}

// The page at address as the tool would read it. Anything but a whole body
// with a 2xx status is an error here: an error page or a cut-off one parses
// into products that are not on the site.
bool fetchSource(const QString &address, QString &text, QString &error)
{
    HttpTransfers transfers;
    std::optional<HttpTransfers::Result> result;
    QObject::connect(&transfers, &HttpTransfers::finished, &transfers,
        [&result](quint64, const HttpTransfers::Result &done) { result = done; });
    QElapsedTimer clock;
    clock.start();
    transfers.get(address, pagefetcher::kHtmlTimeoutMs, pagefetcher::kMaxHtmlBytes);
    // The transfer ends with finished() at the latest at its deadline; this
    // command has no window that could re-enter here meanwhile.
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const QString prefix = QStringLiteral("vantrel-inspect: %1: ").arg(address);
    if (result->status == 0) {
        error = prefix
            + (clock.elapsed() < pagefetcher::kHtmlTimeoutMs
                    ? QStringLiteral("no HTTP answer (connection failed)")
                    : QStringLiteral("no HTTP answer within %1 s").arg(pagefetcher::kHtmlTimeoutMs / 1000));
        return false;
    }
    if (result->status < 200 || result->status > 299) {
        error = prefix + QStringLiteral("HTTP %1").arg(result->status);
        return false;
    }
    if (!result->complete) {
        error = prefix
            + QStringLiteral("HTTP %1, page cut off after %2 bytes").arg(result->status).arg(result->body.size());
        return false;
    }
    text = pagefetcher::decodePageBody(result->body);
    return true;
}

// Page texts of the sources, in order. Files are read before any address is
// fetched, so an unreadable file fails the run before anything is fetched; a
// failed fetch fails it before anything is printed.
bool readSources(const QStringList &sources, QStringList &texts, QString &error)
{
    texts.clear();
    for (const QString &source : sources) {
        if (isAddress(source)) {
            texts << QString();
            continue;
        }
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("vantrel-inspect: cannot read %1: %2").arg(source, file.errorString());
            return false;
        }
        // No more than a fetched page may hold: a source such as /dev/zero
        // would otherwise be read until memory runs out.
        texts << pagefetcher::decodePageBody(file.read(pagefetcher::kMaxHtmlBytes));
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (isAddress(sources[i]) && !fetchSource(sources[i], texts[i], error))
            return false;
    }
    return true;
}

int runListing(const QStringList &arguments, QByteArray &out, QString &error)
{
    bool keepWaiting = false;
    QStringList sources;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--keep-waiting")) {
            keepWaiting = true;
        } else if (isOption(argument)) {
            error = unknownOption(argument);
            return kBadUsage;
        } else {
            sources << argument;
        }
    }
    if (sources.isEmpty()) {
        error = QLatin1String(kUsage);
        return kBadUsage;
    }
    QStringList texts;
    if (!readSources(sources, texts, error))
        return kBadUsage;

    // One table across the sources, as successive collected pages fill it.
    QSet<QString> known;
    for (const QString &text : texts) {
        const ListingParseResult result = parseListingText(text, keepWaiting, known);
        for (const ShangPinInfo &info : result.products)
            out += productJson(info) + '\n';
    }
    return 0;
}

int runDetail(const QStringList &arguments, QByteArray &out, QString &error)
{
    for (const QString &argument : arguments) {
        if (isOption(argument)) {
            error = unknownOption(argument);
            return kBadUsage;
        }
    }
    if (arguments.size() != 1) {
        error = QLatin1String(kUsage);
        return kBadUsage;
    }
    QStringList texts;
    if (!readSources(arguments, texts, error))
        return kBadUsage;
    out += detailJson(parseDetailPage(texts.first(), arguments.first())) + '\n';
    return 0;
}

} // namespace

bool isAddress(const QString &source)
{
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QByteArray productJson(const ShangPinInfo &info)
{
    return jsonObject({
        {"title", &info.title},
        {"url", &info.url},
        {"imageurl", &info.imageurl},
        {"order_price", &info.order_price},
        {"remain", &info.remain},
        {"rush_price", &info.rush_price},
        {"state", &info.state},
    });
}

QByteArray detailJson(const ShangPinDetail &detail)
{
    return jsonObject({
        {"geturl", &detail.geturl},
        {"title", &detail.title},
        {"xiandan_price", &detail.xiandan_price},
        {"state", &detail.state},
        {"huansuan_price", &detail.huansuan_price},
        {"imageurl", &detail.imageurl},
    });
}

int run(const QStringList &arguments, QByteArray &out, QString &error)
{
    using Verb = std::function<int(const QStringList &, QByteArray &, QString &)>;
    static const std::map<QString, Verb> verbs = {
        {QStringLiteral("listing"), runListing},
        {QStringLiteral("detail"), runDetail},
    };
    const auto verb = arguments.isEmpty() ? verbs.end() : verbs.find(arguments.first());
    if (verb == verbs.end()) {
        error = QLatin1String(kUsage);
        return kBadUsage;
    }
    return verb->second(arguments.mid(1), out, error);
}

} // namespace inspect
