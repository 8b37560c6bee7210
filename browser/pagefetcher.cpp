#include "browser/pagefetcher.h"

#include "browser/webaddress.h"
#include "core/clock.h"
#include "core/readbudget.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace pagefetcher {

QString decodePageBody(const QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    return QString::fromUtf8(body.constData(), nul < 0 ? body.size() : nul);
}

void noteSiteAnswer(const QString &address, const HttpTransfers::Result &result)
{
    SiteReadBudget::forAddress(address).noteAnswer(result.status, result.retryAfter, Clock::monotonicMs());
}

std::optional<qint64> takeStartupRead(const QString &address, QTimer *retry)
{
    const qint64 now = Clock::monotonicMs();
    if (!isWebAddress(QUrl(address)))
        return now;
    SiteReadBudget &budget = SiteReadBudget::forAddress(address);
    if (budget.tryTake(SiteReadBudget::Share::Startup, now))
        return now;
    // Short steps: a test may move the monotonic clock on, and a long hold is
    // waited out in them.
    retry->start(int(qBound(qint64(1), budget.msUntilNext(SiteReadBudget::Share::Startup, now), qint64(100))));
    return std::nullopt;
}

void endStartupRead(const QString &address, qint64 startedMs)
{
    if (isWebAddress(QUrl(address)))
        SiteReadBudget::forAddress(address).endRead(startedMs, Clock::monotonicMs());
}

bool takePictureSlot(const QString &address, QTimer *retry)
{
    if (!isWebAddress(QUrl(address)))
        return true;
    SiteReadBudget &budget = SiteReadBudget::forAddress(address);
    const qint64 now = Clock::monotonicMs();
    if (budget.tryStartPicture(now))
        return true;
    // A slot frees as another queue's picture ends, which this queue does not
    // hear of: look again shortly, or when the hold is over.
    const qint64 holdMs = budget.isHeld(now) ? budget.heldUntilMs() - now : 0;
    retry->start(int(qBound(qint64(1), holdMs > 0 ? holdMs : 50, qint64(100))));
    return false;
}

void endPictureRead(const QString &address)
{
    if (isWebAddress(QUrl(address)))
        SiteReadBudget::forAddress(address).endPicture();
}

bool hostFree(const QString &address, QTimer *retry)
{
    if (!isWebAddress(QUrl(address)))
        return true;
    const SiteReadBudget &budget = SiteReadBudget::forAddress(address);
    const qint64 now = Clock::monotonicMs();
    if (!budget.isHeld(now))
        return true;
    retry->start(int(qBound(qint64(1), budget.heldUntilMs() - now, qint64(100))));
    return false;
}

namespace {

// One read of readBytes: transfers of its own, so that no connection, cookie
// or cache entry outlives it. It belongs to the caller's context and deletes
// itself once it has answered.
class BodyRead final : public QObject
{
public:
    BodyRead(QObject *context, ReadDone done)
        : QObject(context)
        , m_transfers(new HttpTransfers(this))
        , m_deadline(new QTimer(this))
        , m_done(std::move(done))
    {
        m_deadline->setSingleShot(true);
        connect(m_transfers, &HttpTransfers::finished, this,
            [this](quint64, const HttpTransfers::Result &result) { end(result); });
        // libcurl ends the transfer at its deadline and hands over what
        // arrived; this timer, a little later, only makes sure the read ends
        // even if that result is slow to cross from the transfers' thread.
        connect(m_deadline, &QTimer::timeout, this, [this] {
            m_transfers->cancel(m_id);
            end(HttpTransfers::Result());
        });
    }

    void start(const QString &address, int timeoutMs, qint64 maxBytes)
    {
        m_id = m_transfers->get(address, timeoutMs, maxBytes);
        m_deadline->start(timeoutMs + kDeadlineGraceMs);
    }

    static constexpr int kDeadlineGraceMs = 1000;

private:
    void end(const HttpTransfers::Result &result)
    {
        if (!m_done)
            return;
        m_deadline->stop();
        const ReadDone done = std::exchange(m_done, {});
        // Before the call: done may destroy the context, and this with it.
        deleteLater();
        done(result);
    }

    HttpTransfers *m_transfers;
    QTimer *m_deadline;
    ReadDone m_done;
    quint64 m_id = 0;
};

// Decodes bytes on the thread pool and hands the picture to done on parent's
// thread. The decode works on its own copy of the bytes; a parent destroyed
// meanwhile takes the watcher, and the result, with it, as does deleting the
// watcher returned (after disconnecting it).
QFutureWatcher<QImage> *decodeInBackground(
    const QByteArray &bytes, const QSize &maxSize, QObject *parent, std::function<void(const QImage &)> done)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    auto *watcher = new QFutureWatcher<QImage>(parent);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [watcher, done = std::move(done)] {
        const QFuture<QImage> future = watcher->future();
        watcher->deleteLater();
        done(future.resultCount() > 0 ? future.result() : QImage());
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, bytes, maxSize] {
        promise->start();
        promise->addResult(decodeImage(bytes, maxSize));
        promise->finish();
    });
    return watcher;
}

} // namespace

void readBytes(const QString &address, int timeoutMs, qint64 maxBytes, QObject *context, ReadDone done)
{
    (new BodyRead(context, std::move(done)))->start(address, timeoutMs, maxBytes);
}

PageText pageTextOf(const HttpTransfers::Result &result)
{
    PageText page;
    page.text = decodePageBody(result.body);
    page.failed = (!result.complete && result.body.isEmpty()) || result.status >= 400;
    return page;
}

void readPage(const QString &address, QObject *context, std::function<void(const PageText &)> done)
{
    readBytes(address, kHtmlTimeoutMs, kMaxHtmlBytes, context,
        [done = std::move(done)](const HttpTransfers::Result &result) { done(pageTextOf(result)); });
}

void readImage(const QString &address, QObject *context, std::function<void(const QImage &)> done, const QSize &maxSize,
    int timeoutMs)
{
    // The read answers only while context lives, so the decode can belong to it too.
    readBytes(address, timeoutMs, kMaxImageBytes, context,
        [context, done = std::move(done), maxSize](const HttpTransfers::Result &result) {
            // A cut-off picture may still decode into a half-grey image; show none.
            if (!result.complete) {
                done(QImage());
                return;
            }
            decodeInBackground(result.body, maxSize, context, done);
        });
}

QImage decodeImage(const QByteArray &bytes, const QSize &maxSize)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's claim, read without decoding: a picture whose size cannot
    // be read is not trusted either.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return {};
    if (maxSize.isValid() && (size.width() > maxSize.width() || size.height() > maxSize.height()))
        reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

ImageQueue::ImageQueue(QObject *parent, int maxInFlight, int timeoutMs)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_budgetWait(new QTimer(this))
    , m_maxInFlight(qMax(1, maxInFlight))
    , m_timeoutMs(timeoutMs)
{
    m_budgetWait->setSingleShot(true);
    m_budgetWait->setTimerType(Qt::PreciseTimer);
    connect(m_budgetWait, &QTimer::timeout, this, &ImageQueue::startNext);
    connect(m_transfers, &HttpTransfers::finished, this, &ImageQueue::onFinished);
}

ImageQueue::~ImageQueue()
{
    clear();
}

void ImageQueue::enqueue(quint64 id, const QString &address, const QSize &maxSize)
{
    m_waiting.push_back({id, address, maxSize});
    startNext();
}

void ImageQueue::clear()
{
    m_budgetWait->stop();
    m_waiting.clear();
    for (const Job &job : std::as_const(m_running))
        endPictureRead(job.address);
    m_running.clear();
    m_transfers->cancelAll();
    for (QFutureWatcher<QImage> *watcher : m_decoding.keys()) {
        watcher->disconnect();
        watcher->deleteLater();
    }
    m_decoding.clear();
}

int ImageQueue::pendingCount() const
{
    return int(m_waiting.size()) + int(m_running.size()) + int(m_decoding.size());
}

void ImageQueue::startNext()
{
    while (m_running.size() < m_maxInFlight && !m_waiting.empty()) {
        const Job job = m_waiting.front();
        if (!takePictureSlot(job.address, m_budgetWait))
            return;
        m_waiting.pop_front();
        m_running.insert(m_transfers->get(job.address, m_timeoutMs, kMaxImageBytes), job);
    }
}

void ImageQueue::onFinished(quint64 transfer, const HttpTransfers::Result &result)
{
    const auto it = m_running.constFind(transfer);
    if (it == m_running.constEnd())
        return;
    const Job job = *it;
    m_running.erase(it);
    endPictureRead(job.address);
    noteSiteAnswer(job.address, result);
    if (!result.complete) {
        deliver(job.id, QImage());
        return;
    }
    // A queue cleared or gone meanwhile drops the watcher, and the result with it.
    auto watcher = std::make_shared<QFutureWatcher<QImage> *>(nullptr);
    *watcher = decodeInBackground(result.body, job.maxSize, this,
        [this, watcher](const QImage &image) { deliver(m_decoding.take(*watcher), image); });
    m_decoding.insert(*watcher, job.id);
    startNext();
}

void ImageQueue::deliver(quint64 id, const QImage &image)
{
    QPointer<ImageQueue> self(this);
    Q_EMIT imageReady(id, image);
    if (!self)
        return;
    startNext();
    if (pendingCount() == 0)
        Q_EMIT idle();
}

} // namespace pagefetcher
