#include "browser/pagefetcher.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace pagefetcher {

namespace {

QNetworkRequest anonymousRequest(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    // Qt 6 follows redirects unless told otherwise; the body of the redirect
    // itself is what the caller gets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

// A manager that serves several downloads would otherwise send the cookies of
// one answer with the next request to the same host.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Whether the whole body arrived with a success answer. Pictures need this;
// page text takes whatever came.
bool arrivedWhole(const QNetworkReply *reply)
{
    return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

} // namespace

QString decodePageBody(const QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    return QString::fromUtf8(body.constData(), nul < 0 ? body.size() : nul);
}

QByteArray fetchBytes(const QString &address, int timeoutMs, qint64 maxBytes, bool *complete)
{
    if (complete)
        *complete = false;

    // A manager per call: no connection, cookie or cache entry outlives it.
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(anonymousRequest(address));

    QByteArray body;
    bool tooLarge = false;
    auto takeAvailable = [&] {
        body += reply->read(maxBytes + 1 - body.size());
        if (body.size() > maxBytes) {
            tooLarge = true;
            body.truncate(maxBytes);
            loop.quit();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, takeAvailable);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);

    // An address that cannot be requested at all may already have finished.
    if (!reply->isFinished())
        loop.exec();

    if (!tooLarge)
        takeAvailable();
    const bool whole = !tooLarge && arrivedWhole(reply);
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    if (!reply->isFinished())
        reply->abort();
    if (complete)
        *complete = whole;
    return body;
}

QString fetchHtml(const QString &address)
{
    return decodePageBody(fetchBytes(address, kHtmlTimeoutMs, kMaxHtmlBytes));
}

QImage decodeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

QImage fetchImage(const QString &address)
{
    bool complete = false;
    const QByteArray bytes = fetchBytes(address, kImageTimeoutMs, kMaxImageBytes, &complete);
    // A cut-off picture may still decode into a half-grey image; show none.
    if (!complete)
        return {};
    return decodeImage(bytes);
}

ImageQueue::ImageQueue(QObject *parent, int maxInFlight, int timeoutMs)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_maxInFlight(qMax(1, maxInFlight))
    , m_timeoutMs(timeoutMs)
{
    m_manager->setCookieJar(new NoCookieJar(m_manager));
}

ImageQueue::~ImageQueue()
{
    clear();
}

void ImageQueue::enqueue(quint64 id, const QString &address)
{
    m_waiting.push_back({id, address});
    startNext();
}

void ImageQueue::clear()
{
    m_waiting.clear();
    const auto replies = m_running.keys();
    for (QNetworkReply *reply : replies) {
        const Running running = m_running.take(reply);
        delete running.deadline;
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

int ImageQueue::pendingCount() const
{
    return int(m_waiting.size()) + int(m_running.size());
}

void ImageQueue::startNext()
{
    while (m_running.size() < m_maxInFlight && !m_waiting.empty()) {
        const Job job = m_waiting.front();
        m_waiting.pop_front();

        QNetworkReply *reply = m_manager->get(anonymousRequest(job.address));
        auto *deadline = new QTimer(this);
        deadline->setSingleShot(true);
        m_running.insert(reply, {job.id, {}, deadline});

        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply, arrivedWhole(reply)); });
        connect(deadline, &QTimer::timeout, this, [this, reply] { finish(reply, false); });
        deadline->start(m_timeoutMs);
    }
}

void ImageQueue::onReadyRead(QNetworkReply *reply)
{
    auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    it->body += reply->read(kMaxImageBytes + 1 - it->body.size());
    if (it->body.size() > kMaxImageBytes)
        finish(reply, false);
}

void ImageQueue::finish(QNetworkReply *reply, bool ok)
{
    auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    Running running = std::move(*it);
    m_running.erase(it);
    delete running.deadline;
    QObject::disconnect(reply, nullptr, this, nullptr);
    if (ok)
        running.body += reply->read(kMaxImageBytes + 1 - running.body.size());
    if (running.body.size() > kMaxImageBytes)
        ok = false;
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();

    const QImage image = ok ? decodeImage(running.body) : QImage();
    QPointer<ImageQueue> self(this);
    Q_EMIT imageReady(running.id, image);
    if (!self)
        return;
    startNext();
    if (pendingCount() == 0)
        Q_EMIT idle();
}

} // namespace pagefetcher
