#include "rush/openingwatcher.h"

#include "browser/httptransfers.h"
#include "browser/pagefetcher.h"
#include "core/clock.h"
#include "site/detailparser.h"
#include "site/sitewords.h"

#include <QTimer>

#include <algorithm>

OpeningWatcher::OpeningWatcher(int intervalMs, QObject *parent, int maxInFlight)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_timer(new QTimer(this))
    , m_intervalMs(qMax(1, intervalMs))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    // Fine enough that a page is read within a tenth of the interval of its turn.
    m_timer->setInterval(qBound(20, m_intervalMs / 10, 100));
    connect(m_timer, &QTimer::timeout, this, &OpeningWatcher::tick);
    connect(m_transfers, &HttpTransfers::finished, this,
        [this](quint64 id, const HttpTransfers::Result &result) { onFinished(id, result.body); });
}

OpeningWatcher::~OpeningWatcher() = default;

QString OpeningWatcher::openingCaption(const QString &page)
{
    const std::optional<QString> caption = applyButtonCaption(pageFromGallery(page));
    if (!caption)
        return {};
    const QString text = caption->trimmed();
    if (text.isEmpty() || text == sitewords::kComingSoon || text == sitewords::kEnded)
        return {};
    return text;
}

void OpeningWatcher::watch(const QString &link)
{
    if (link.isEmpty() || m_links.contains(link))
        return;
    m_links.insert(link);
    m_nextDue.insert(link, Clock::monotonicMs());
    if (!m_timer->isActive())
        m_timer->start();
    tick();
}

void OpeningWatcher::unwatch(const QString &link)
{
    if (!m_links.remove(link))
        return;
    m_nextDue.remove(link);
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.value() == link) {
            m_transfers->cancel(it.key());
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    if (m_links.isEmpty())
        m_timer->stop();
}

void OpeningWatcher::clear()
{
    m_timer->stop();
    m_links.clear();
    m_nextDue.clear();
    m_running.clear();
    m_transfers->cancelAll();
}

void OpeningWatcher::tick()
{
    const qint64 now = Clock::monotonicMs();
    QList<QPair<qint64, QString>> due;
    for (auto it = m_nextDue.cbegin(); it != m_nextDue.cend(); ++it) {
        if (it.value() <= now)
            due.append({it.value(), it.key()});
    }
    // The longest waiting first; a page still being read waits for its answer.
    std::sort(due.begin(), due.end());
    const QList<QString> reading = m_running.values();
    for (const auto &[when, link] : due) {
        if (m_running.size() >= m_maxInFlight)
            break;
        if (reading.contains(link))
            continue;
        // A read may take a little longer than the interval, never much longer:
        // a stalled page must not keep its turn from coming round.
        const int limitMs = qBound(1000, 3 * m_intervalMs, pagefetcher::kHtmlTimeoutMs);
        m_running.insert(m_transfers->get(link, limitMs, pagefetcher::kMaxHtmlBytes), link);
        m_nextDue.insert(link, now + m_intervalMs);
    }
}

void OpeningWatcher::onFinished(quint64 transfer, const QByteArray &body)
{
    const QString link = m_running.take(transfer);
    if (link.isEmpty() || !m_links.contains(link))
        return;
    const QString caption = openingCaption(pagefetcher::decodePageBody(body));
    if (!caption.isEmpty())
        Q_EMIT opened(link, caption);
}
