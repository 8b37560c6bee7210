/*
 * Moves each job through m_waiting, m_running and m_parsing: enqueue adds it to the first,
 * startNext begins its transfer, onFinished hands the body to a pool thread and onParsed emits the
 * details. A job that ends in an answer goes through finishOne, which fills the freed slot and
 * emits idle once all three are empty. Jobs dropped by cancel or clear leave without a signal,
 * idle included.
 */
#include "custom/detailloader.h"

#include "browser/pagefetcher.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

DetailLoader::DetailLoader(QObject *parent, int maxInFlight)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_budgetWait(new QTimer(this))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    m_budgetWait->setSingleShot(true);
    m_budgetWait->setTimerType(Qt::PreciseTimer);
    // startNext lends this timer to the page fetcher; its timeout tries the front of the queue
    // again.
    connect(m_budgetWait, &QTimer::timeout, this, &DetailLoader::startNext);
    connect(m_transfers, &HttpTransfers::finished, this, &DetailLoader::onFinished);
}

DetailLoader::~DetailLoader() = default;

void DetailLoader::enqueue(quint64 key, const QString &link)
{
    // Takes the key out of whichever stage holds it, so a key has one job at most and an older
    // page cannot arrive after the newer one.
    cancel(key);
    m_waiting.push_back({key, link});
    startNext();
}

void DetailLoader::cancel(quint64 key)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        it = it->key == key ? m_waiting.erase(it) : it + 1;
    }
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.value().key == key) {
            m_transfers->cancel(it.key());
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_parsing.begin(); it != m_parsing.end();) {
        if (it.value().key == key) {
            // The pool work itself runs on; cutting the connection is what keeps its result from
            // reaching onParsed.
            it.key()->disconnect(this);
            it.key()->deleteLater();
            it = m_parsing.erase(it);
        } else {
            ++it;
        }
    }
}

void DetailLoader::clear()
{
    m_budgetWait->stop();
    m_waiting.clear();
    // Emptied before cancelAll: should that report a transfer as finished, onFinished finds no job
    // and returns.
    m_running.clear();
    m_transfers->cancelAll();
    for (QFutureWatcher<ShangPinDetail> *parse : m_parsing.keys()) {
        parse->disconnect(this);
        parse->deleteLater();
    }
    m_parsing.clear();
}

int DetailLoader::pendingCount() const
{
    return int(m_waiting.size()) + int(m_running.size()) + int(m_parsing.size());
}

void DetailLoader::startNext()
{
    // Parses in hand count against the cap: at most maxInFlight pages are
    // held in memory at once.
    while (int(m_running.size() + m_parsing.size()) < m_maxInFlight && !m_waiting.empty()) {
        const Job &job = m_waiting.front();
        // A refused job stays at the front, which keeps the order: the links behind it wait too.
        if (!pagefetcher::takeStartupRead(job.link, m_budgetWait))
            return;
        const quint64 id
            = m_transfers->get(job.link, pagefetcher::kHtmlTimeoutMs, pagefetcher::kMaxProductPageReadBytes);
        // Stored before pop_front, which ends the life of the job reference.
        m_running.insert(id, job);
        m_waiting.pop_front();
    }
}

void DetailLoader::onFinished(quint64 transfer, const HttpTransfers::Result &result)
{
    const auto it = m_running.find(transfer);
    if (it == m_running.end())
        return;
    const Job job = it.value();
    m_running.erase(it);
    pagefetcher::noteSiteAnswer(job.link, result);
    // An error page says nothing about a product, whatever it holds ("404"
    // would be read as the product's name). Anything else that arrived is
    // read as it stands, as a page that came in part; a page past the cap is
    // not read at all.
    if (result.status >= 400) {
        // A slot may delete this loader during the emit, so no member is touched before self is
        // checked.
        QPointer<DetailLoader> self(this);
        Q_EMIT pageRefused(job.key, result.status);
        if (self)
            finishOne();
        return;
    }
    auto *parse = new QFutureWatcher<ShangPinDetail>(this);
    m_parsing.insert(parse, job);
    connect(parse, &QFutureWatcher<ShangPinDetail>::finished, this, [this, parse] { onParsed(parse); });
    const QByteArray body = result.overLimit ? QByteArray() : result.body;
    // Body and link are captured by value, so the pool thread does not read this object, which may
    // be gone before the parse ends.
    parse->setFuture(QtConcurrent::run(
        [body, link = job.link] { return parseDetailPage(pagefetcher::decodePageBody(body), link); }));
}

void DetailLoader::onParsed(QFutureWatcher<ShangPinDetail> *parse)
{
    const auto it = m_parsing.find(parse);
    parse->deleteLater();
    if (it == m_parsing.end())
        return;
    const Job job = it.value();
    m_parsing.erase(it);
    const QFuture<ShangPinDetail> future = parse->future();
    QPointer<DetailLoader> self(this);
    // A future without a result falls back to the details of an empty page, so the key still gets
    // its answer.
    Q_EMIT detailsReady(job.key, future.resultCount() > 0 ? future.result() : parseDetailPage(QString(), job.link));
    if (self)
        finishOne();
}

void DetailLoader::finishOne()
{
    startNext();
    if (pendingCount() == 0)
        Q_EMIT idle();
}
