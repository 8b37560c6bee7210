#include "tools/inspect/inspect.h"

#include "browser/httptransfers.h"
#include "browser/pagefetcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What kind of file mode is, for a refusal.
QString fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// The whole of the regular file at path. Anything else is refused before it
// is opened: a FIFO would block the open until a writer came, and a device
// such as /dev/zero never ends. A file that holds more than a fetched page
// may fails as such a page would, rather than being read in part.
bool readFileSource(const QString &path, QByteArray &bytes, QString &error)
{
    const QString prefix = QStringLiteral("vantrel-inspect: cannot read %1: ").arg(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        error = prefix + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = prefix + fileKind(info.st_mode);
        return false;
    }
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(pagefetcher::kMaxHtmlBytes);
    if (info.st_size > pagefetcher::kMaxHtmlBytes) {
        error = prefix + tooLarge;
        return false;
    }
    // Should another file take the name meanwhile, O_NONBLOCK keeps a FIFO's
    // open from blocking, and the check on the opened file refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = prefix + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat opened = {};
    QFile file;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        error = prefix + fileKind(opened.st_mode);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = prefix + file.errorString();
        return false;
    }
    // One byte more than the limit tells a file that grew since stat().
    bytes = file.read(pagefetcher::kMaxHtmlBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = prefix + file.errorString();
        return false;
    }
    if (bytes.size() > pagefetcher::kMaxHtmlBytes) {
        error = prefix + tooLarge;
        return false;
    }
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
        QByteArray bytes;
        if (!readFileSource(source, bytes, error))
            return false;
        texts << pagefetcher::decodePageBody(bytes);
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

bool writeOutput(std::FILE *stream, const QByteArray &out, QString &error)
{
    // A full disk or a closed reader may only show at the flush: buffered
    // writes succeed until then.
    errno = 0;
    bool written = std::fwrite(out.constData(), 1, size_t(out.size()), stream) == size_t(out.size());
    int failure = written ? 0 : errno;
    if (std::fflush(stream) != 0) {
        if (written)
            failure = errno;
        written = false;
    }
    if (std::ferror(stream))
        written = false;
    // A stream that failed without saying why still failed.
    if (!written && failure == 0)
        failure = EIO;
    if (!written)
        error = QStringLiteral("vantrel-inspect: cannot write the output: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(failure)));
    return written;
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
