#include "browser/httptransfers.h"

#include "browser/webaddress.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

namespace {

void initCurlOnce()
{
    // Before the first handle, on the thread that makes every handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
}

} // namespace

struct HttpTransfers::Transfer
{
    quint64 id = 0;
    CURL *easy = nullptr; // none for an address that is never requested
    QByteArray url; // libcurl keeps a pointer to it for the whole transfer
    QByteArray body;
    qint64 maxBodyBytes = 0;
    qint64 headerBytes = 0;
    bool overLimit = false;
    bool bodyOverLimit = false;
    QByteArray retryAfter;

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        const size_t length = size * count;
        const qint64 room = transfer->maxBodyBytes - transfer->body.size();
        if (qint64(length) > room) {
            transfer->body.append(data, qsizetype(room));
            transfer->overLimit = true;
            transfer->bodyOverLimit = true;
            return CURL_WRITEFUNC_ERROR; // ends the transfer
        }
        transfer->body.append(data, qsizetype(length));
        return length;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        const size_t length = size * count;
        transfer->headerBytes += qint64(length);
        if (transfer->headerBytes > kMaxHeaderBytes) {
            transfer->overLimit = true;
            return 0; // ends the transfer
        }
        static const QByteArray kRetryAfter("retry-after:");
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(length));
        if (line.size() > kRetryAfter.size() && line.left(kRetryAfter.size()).toLower() == kRetryAfter)
            transfer->retryAfter = line.mid(kRetryAfter.size()).trimmed();
        return length;
    }
};

HttpTransfers::HttpTransfers(QObject *parent)
    : QObject(parent)
    , m_curlTimer(new QTimer(this))
{
    initCurlOnce();
    m_multi = curl_multi_init();
    m_curlTimer->setSingleShot(true);
    m_curlTimer->setTimerType(Qt::PreciseTimer);
    connect(m_curlTimer, &QTimer::timeout, this, &HttpTransfers::runTimeouts);
    if (m_multi) {
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpTransfers::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpTransfers::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }
}

HttpTransfers::~HttpTransfers()
{
    cancelAll();
    if (m_multi)
        curl_multi_cleanup(m_multi); // closes the connections it still caches
    // The notifiers go with their parent, this object.
}

quint64 HttpTransfers::get(const QString &address, int timeoutMs, qint64 maxBodyBytes)
{
    const quint64 id = m_nextId++;
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->maxBodyBytes = qMax<qint64>(0, maxBodyBytes);

    // The address as Qt reads it, in the form Qt would have sent: text cut
    // from a page may hold blanks or other characters libcurl rejects.
    const QUrl url(address);
    CURL *easy = (m_multi && isWebAddress(url)) ? curl_easy_init() : nullptr;
    if (!easy) {
        // file:, data:, ftp:, a bare path or nothing at all: never opened.
        m_transfers.emplace(id, std::move(transfer));
        failLater(id);
        return id;
    }
    transfer->url = url.toEncoded();
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(qMax(1, timeoutMs)));
    // The page must come from the address itself, as it did before: no proxy
    // from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // Every encoding libcurl can decode; the body cap counts decoded bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer must not wait for a name lookup still running in
    // libcurl's resolver thread: the lookup is left to finish on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

    Transfer *raw = transfer.get();
    m_transfers.emplace(id, std::move(transfer));
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        raw->easy = nullptr;
        failLater(id);
    }
    // libcurl asks for a zero timeout through onTimer to start the transfer.
    return id;
}

void HttpTransfers::failLater(quint64 id)
{
    QTimer::singleShot(0, this, [this, id] {
        if (m_transfers.count(id) == 0)
            return;
        end(id);
        Q_EMIT finished(id, Result());
    });
}

HttpTransfers::Result HttpTransfers::end(quint64 id)
{
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return {};
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    m_transfers.erase(it);
    long status = 0;
    if (transfer->easy) {
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
    return {std::move(transfer->body), false, int(status), transfer->bodyOverLimit, std::move(transfer->retryAfter)};
}

HttpTransfers::Result HttpTransfers::cancel(quint64 id)
{
    return end(id);
}

void HttpTransfers::cancelAll()
{
    while (!m_transfers.empty())
        end(m_transfers.begin()->first);
}

int HttpTransfers::onSocket(void *, int socket, int what, void *self, void *)
{
    static_cast<HttpTransfers *>(self)->watchSocket(socket, what);
    return 0;
}

int HttpTransfers::onTimer(void *, long timeoutMs, void *self)
{
    auto *transfers = static_cast<HttpTransfers *>(self);
    if (timeoutMs < 0)
        transfers->m_curlTimer->stop();
    else
        transfers->m_curlTimer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpTransfers::watchSocket(int socket, int what)
{
    const bool remove = what == CURL_POLL_REMOVE;
    if (remove && !m_watches.contains(socket))
        return;
    SocketWatch &watch = m_watches[socket];
    if (!watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, socket] { onSocketReady(socket, true); });
        connect(watch.write, &QSocketNotifier::activated, this, [this, socket] { onSocketReady(socket, false); });
    }
    watch.read->setEnabled(!remove && (what & CURL_POLL_IN));
    watch.write->setEnabled(!remove && (what & CURL_POLL_OUT));
}

void HttpTransfers::onSocketReady(int socket, bool readable)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, readable ? CURL_CSELECT_IN : CURL_CSELECT_OUT, &running);
    takeFinished();
}

void HttpTransfers::runTimeouts()
{
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    takeFinished();
}

void HttpTransfers::takeFinished()
{
    // A receiver may start or cancel transfers, wait in a nested event loop
    // (which reaches this function again) or destroy this object.
    QPointer<HttpTransfers> self(this);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer *transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (!transfer)
            continue;
        const quint64 id = transfer->id;
        const bool complete = code == CURLE_OK && !transfer->overLimit && status >= 200 && status < 400;
        Result result = end(id);
        result.complete = complete;
        Q_EMIT finished(id, result);
        if (!self)
            return;
    }
}
