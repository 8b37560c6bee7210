#include "browser/httptransfers.h"

#include "browser/webaddress.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

void initCurlOnce()
{
    // Before the first handle, on the thread that makes every front object,
    // before the worker thread uses any.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
}

QThread *&workerSlot()
{
    static QThread *thread = nullptr;
    return thread;
}

// An object of the worker thread's, to run work there.
QObject *&anchorSlot()
{
    static QObject *anchor = nullptr;
    return anchor;
}

// Every engine alive, so that stopping the worker can end them all.
std::mutex &enginesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<QObject *> &liveEngines()
{
    static std::set<QObject *> engines;
    return engines;
}

// The one thread every transfer runs on, started at first use.
QThread *worker()
{
    QThread *&thread = workerSlot();
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("http-transfers"));
        anchorSlot() = new QObject;
        anchorSlot()->moveToThread(thread);
        thread->start();
        // Transfers still running as the program ends are stopped with the
        // thread; the engines they belong to go with it.
        qAddPostRoutine(&HttpTransfers::stopWorker);
    }
    return thread;
}

} // namespace

// The transfers of one HttpTransfers, on the worker thread: everything that
// touches libcurl runs here.
class HttpTransfers::Engine final : public QObject
{
    Q_OBJECT

public:
    Engine();
    ~Engine() override;

    void start(quint64 id, const Request &request, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader);
    void cancel(quint64 id) { end(id); }
    void cancelAll();

Q_SIGNALS:
    void done(quint64 id, const HttpTransfers::Result &result);

private:
    struct Transfer;
    struct SocketWatch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(void *easy, int socket, int what, void *self, void *socketData);
    static int onTimer(void *multi, long timeoutMs, void *self);
    void watchSocket(int socket, int what);
    void onSocketReady(int socket, bool readable);
    void runTimeouts();
    void takeFinished();
    void failLater(quint64 id);
    Result end(quint64 id);

    void *m_multi = nullptr; // CURLM
    QTimer *m_curlTimer = nullptr;
    // Notifiers are kept per descriptor and only switched off when libcurl is
    // done with a socket: deleting one from inside its own activation is not
    // safe, and a closed descriptor's number comes back for the next socket.
    QHash<int, SocketWatch> m_watches;
    std::map<quint64, std::unique_ptr<Transfer>> m_transfers;
};

HttpTransfers::HttpTransfers(QObject *parent)
    : QObject(parent)
{
    initCurlOnce();
    qRegisterMetaType<HttpTransfers::Result>();
    m_engine = new Engine;
    m_engine->moveToThread(worker());
    // Queued: the result comes from the worker thread, and is dropped with
    // this object if it is gone by then.
    connect(m_engine, &Engine::done, this, [this](quint64 id, const HttpTransfers::Result &result) {
        if (m_live.remove(id))
            Q_EMIT finished(id, result);
    });
}

HttpTransfers::~HttpTransfers()
{
    m_live.clear();
    // On its own thread; its destructor ends every transfer still running.
    if (m_engine) {
        m_engine->disconnect(this);
        m_engine->deleteLater();
    }
}

quint64 HttpTransfers::get(const QString &address, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader)
{
    return begin(Request{address, false, {}, {}}, timeoutMs, maxBodyBytes, cookieHeader);
}

quint64 HttpTransfers::send(const Request &request, int timeoutMs, qint64 maxBodyBytes)
{
    return begin(request, timeoutMs, maxBodyBytes, {});
}

quint64 HttpTransfers::begin(const Request &request, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader)
{
    const quint64 id = m_nextId++;
    m_live.insert(id);
    if (!m_engine) {
        // The program is ending: nothing is read any more.
        QTimer::singleShot(0, this, [this, id] {
            if (m_live.remove(id))
                Q_EMIT finished(id, Result());
        });
        return id;
    }
    QMetaObject::invokeMethod(
        m_engine,
        [engine = m_engine.data(), id, request, timeoutMs, maxBodyBytes, cookieHeader] {
            engine->start(id, request, timeoutMs, maxBodyBytes, cookieHeader);
        },
        Qt::QueuedConnection);
    return id;
}

void HttpTransfers::cancel(quint64 id)
{
    if (!m_live.remove(id) || !m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine.data(), id] { engine->cancel(id); }, Qt::QueuedConnection);
}

void HttpTransfers::cancelAll()
{
    m_live.clear();
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine.data()] { engine->cancelAll(); }, Qt::QueuedConnection);
}

void HttpTransfers::stopWorker()
{
    QThread *&thread = workerSlot();
    if (!thread)
        return;
    // Every transfer still running ends on the worker itself, its connection
    // closed; the objects it would have reported to hear nothing more.
    QMetaObject::invokeMethod(
        anchorSlot(),
        [] {
            std::set<QObject *> engines;
            {
                const std::lock_guard<std::mutex> lock(enginesMutex());
                engines = liveEngines();
            }
            for (QObject *engine : engines)
                delete engine;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    if (thread->wait(kStopWaitMs)) {
        delete anchorSlot();
        delete thread;
    }
    // A thread that did not stop in time is left to the process's end.
    anchorSlot() = nullptr;
    thread = nullptr;
}

struct HttpTransfers::Engine::Transfer
{
    quint64 id = 0;
    CURL *easy = nullptr; // none for an address that is never requested
    QByteArray url; // libcurl keeps a pointer to it for the whole transfer
    QByteArray cookie; // as url
    QByteArray postBody; // as url
    curl_slist *headers = nullptr; // freed with the transfer

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer() { curl_slist_free_all(headers); }
    QByteArray body;
    qint64 maxBodyBytes = 0;
    qint64 headerBytes = 0;
    bool overLimit = false;
    bool bodyOverLimit = false;
    QByteArray retryAfter;
    QByteArray location;
    QByteArray date;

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
        static const QByteArray kLocation("location:");
        static const QByteArray kDate("date:");
        if (line.size() > kRetryAfter.size() && line.left(kRetryAfter.size()).toLower() == kRetryAfter)
            transfer->retryAfter = line.mid(kRetryAfter.size()).trimmed();
        else if (line.size() > kLocation.size() && line.left(kLocation.size()).toLower() == kLocation)
            transfer->location = line.mid(kLocation.size()).trimmed();
        else if (line.size() > kDate.size() && line.left(kDate.size()).toLower() == kDate)
            transfer->date = line.mid(kDate.size()).trimmed();
        return length;
    }
};

HttpTransfers::Engine::Engine()
    : m_curlTimer(new QTimer(this))
{
    {
        const std::lock_guard<std::mutex> lock(enginesMutex());
        liveEngines().insert(this);
    }
    m_multi = curl_multi_init();
    m_curlTimer->setSingleShot(true);
    m_curlTimer->setTimerType(Qt::PreciseTimer);
    connect(m_curlTimer, &QTimer::timeout, this, &Engine::runTimeouts);
    if (m_multi) {
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }
}

HttpTransfers::Engine::~Engine()
{
    {
        const std::lock_guard<std::mutex> lock(enginesMutex());
        liveEngines().erase(this);
    }
    cancelAll();
    if (m_multi)
        curl_multi_cleanup(m_multi); // closes the connections it still caches
    // The notifiers go with their parent, this object.
}

void HttpTransfers::Engine::start(
    quint64 id, const Request &request, int timeoutMs, qint64 maxBodyBytes, const QByteArray &cookieHeader)
{
    const QString &address = request.address;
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
        return;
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
    if (!cookieHeader.isEmpty()) {
        // Only this header: libcurl's cookie engine stays off, so nothing an
        // answer sets is kept or sent again.
        transfer->cookie = cookieHeader;
        curl_easy_setopt(easy, CURLOPT_COOKIE, transfer->cookie.constData());
    }

    if (request.post) {
        transfer->postBody = request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->postBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.constData());
    }
    for (const QByteArray &line : request.headers) {
        // A line that would end the header and start another is not sent.
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            continue;
        transfer->headers = curl_slist_append(transfer->headers, line.constData());
    }
    if (!request.headers.isEmpty()) {
        // libcurl's own "Expect: 100-continue" would only slow a small POST.
        transfer->headers = curl_slist_append(transfer->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    }

    Transfer *raw = transfer.get();
    m_transfers.emplace(id, std::move(transfer));
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        raw->easy = nullptr;
        failLater(id);
    }
    // libcurl asks for a zero timeout through onTimer to start the transfer.
}

void HttpTransfers::Engine::failLater(quint64 id)
{
    QTimer::singleShot(0, this, [this, id] {
        if (m_transfers.count(id) == 0)
            return;
        end(id);
        Q_EMIT done(id, Result());
    });
}

HttpTransfers::Result HttpTransfers::Engine::end(quint64 id)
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
    return {std::move(transfer->body), false, int(status), transfer->bodyOverLimit, std::move(transfer->retryAfter),
        std::move(transfer->location), std::move(transfer->date)};
}

void HttpTransfers::Engine::cancelAll()
{
    while (!m_transfers.empty())
        end(m_transfers.begin()->first);
}

int HttpTransfers::Engine::onSocket(void *, int socket, int what, void *self, void *)
{
    static_cast<Engine *>(self)->watchSocket(socket, what);
    return 0;
}

int HttpTransfers::Engine::onTimer(void *, long timeoutMs, void *self)
{
    auto *transfers = static_cast<Engine *>(self);
    if (timeoutMs < 0)
        transfers->m_curlTimer->stop();
    else
        transfers->m_curlTimer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpTransfers::Engine::watchSocket(int socket, int what)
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

void HttpTransfers::Engine::onSocketReady(int socket, bool readable)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, readable ? CURL_CSELECT_IN : CURL_CSELECT_OUT, &running);
    takeFinished();
}

void HttpTransfers::Engine::runTimeouts()
{
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    takeFinished();
}

void HttpTransfers::Engine::takeFinished()
{
    // The results go to the front object's thread; nothing here re-enters.
    QPointer<Engine> self(this);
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
        Q_EMIT done(id, result);
        if (!self)
            return;
    }
}

#include "httptransfers.moc"
