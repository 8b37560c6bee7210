#include "custom/detailloader.h"

#include "browser/httptransfers.h"
#include "browser/pagefetcher.h"

DetailLoader::DetailLoader(QObject *parent, int maxInFlight)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    connect(m_transfers, &HttpTransfers::finished, this,
        [this](quint64 id, const HttpTransfers::Result &result) { onFinished(id, result.body, result.status); });
}

DetailLoader::~DetailLoader() = default;

void DetailLoader::enqueue(quint64 key, const QString &link)
{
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
}

void DetailLoader::clear()
{
    m_waiting.clear();
    m_running.clear();
    m_transfers->cancelAll();
}

int DetailLoader::pendingCount() const
{
    return int(m_waiting.size()) + int(m_running.size());
}

void DetailLoader::startNext()
{
    while (int(m_running.size()) < m_maxInFlight && !m_waiting.empty()) {
        Job job = m_waiting.front();
        m_waiting.pop_front();
        const quint64 id = m_transfers->get(job.link, pagefetcher::kHtmlTimeoutMs, pagefetcher::kMaxHtmlBytes);
        m_running.insert(id, job);
    }
}

void DetailLoader::onFinished(quint64 transfer, const QByteArray &body, int httpStatus)
{
    const auto it = m_running.find(transfer);
    if (it == m_running.end())
        return;
    const Job job = it.value();
    m_running.erase(it);
    // An error page says nothing about a product, whatever it holds ("404"
    // would be read as the product's name). Anything else that arrived is
    // read as it stands, as a page that came in part.
    if (httpStatus >= 400)
        Q_EMIT pageRefused(job.key, httpStatus);
    else
        Q_EMIT detailsReady(job.key, parseDetailPage(pagefetcher::decodePageBody(body), job.link));
    startNext();
    if (pendingCount() == 0)
        Q_EMIT idle();
}
