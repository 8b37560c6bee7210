#include "rush/openingwatcher.h"

#include "browser/httptransfers.h"
#include "browser/pagefetcher.h"
#include "core/clock.h"
#include "site/detailparser.h"
#include "site/sitewords.h"

#include <QTimer>

#include <algorithm>

namespace {

// The longest the watcher sleeps while it watches. Its own waits come from the
// monotonic clock, which a test may move on faster than time passes; a short
// sleep notices that, and costs nothing worth counting.
constexpr int kLongestSleepMs = 25;

} // namespace

OpeningWatcher::OpeningWatcher(int intervalMs, int readsPerSecond, QObject *parent, int maxInFlight)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_timer(new QTimer(this))
    , m_budget(readsPerSecond)
    , m_intervalMs(qMax(1, intervalMs))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    m_timer->setSingleShot(true);
    // The budget's moments are a few ms apart at the fastest rate; a coarse
    // timer would start reads late and lose part of the rate.
    m_timer->setTimerType(Qt::PreciseTimer);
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
    if (link.isEmpty() || m_waitingSince.contains(link))
        return;
    // Due at once, and waiting longer than any page read since.
    m_waitingSince.insert(link, Clock::monotonicMs() - m_intervalMs);
    tick();
}

void OpeningWatcher::unwatch(const QString &link)
{
    if (!m_waitingSince.remove(link))
        return;
    m_dueNow.remove(link);
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.value() == link) {
            m_transfers->cancel(it.key());
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    if (m_waitingSince.isEmpty())
        m_timer->stop();
}

void OpeningWatcher::clear()
{
    m_timer->stop();
    m_waitingSince.clear();
    m_dueNow.clear();
    m_running.clear();
    m_transfers->cancelAll();
}

bool OpeningWatcher::isReading(const QString &link) const
{
    return std::find(m_running.cbegin(), m_running.cend(), link) != m_running.cend();
}

void OpeningWatcher::tick()
{
    const qint64 now = Clock::monotonicMs();
    // A page still being read waits for its answer.
    QList<QPair<qint64, QString>> due;
    for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend(); ++it) {
        if ((m_dueNow.contains(it.key()) || now - it.value() >= m_intervalMs) && !isReading(it.key()))
            due.append({it.value(), it.key()});
    }
    // The longest waiting first.
    std::sort(due.begin(), due.end());
    for (const auto &[since, link] : std::as_const(due)) {
        if (m_running.size() >= m_maxInFlight || !m_budget.tryTake(now))
            break;
        // A read may take a little longer than the interval, never much longer:
        // a stalled page must not keep its turn from coming round.
        const int limitMs = qBound(1000, 3 * m_intervalMs, pagefetcher::kHtmlTimeoutMs);
        m_running.insert(m_transfers->get(link, limitMs, pagefetcher::kMaxHtmlBytes), link);
        m_waitingSince.insert(link, now);
        m_dueNow.remove(link);
    }
    scheduleTick(now);
}

void OpeningWatcher::scheduleTick(qint64 now)
{
    if (m_waitingSince.isEmpty()) {
        m_timer->stop();
        return;
    }
    // With every slot taken, the next answer wakes the watcher.
    qint64 sleepMs = kLongestSleepMs;
    if (m_running.size() < m_maxInFlight) {
        qint64 untilDue = kLongestSleepMs;
        for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend() && untilDue > 0; ++it) {
            if (!isReading(it.key()))
                untilDue = qMin(untilDue, m_dueNow.contains(it.key()) ? 0 : it.value() + m_intervalMs - now);
        }
        sleepMs = qMax(untilDue, m_budget.msUntilNext(now));
    }
    m_timer->start(int(qBound(qint64(1), sleepMs, qint64(kLongestSleepMs))));
}

void OpeningWatcher::onFinished(quint64 transfer, const QByteArray &body)
{
    const QString link = m_running.take(transfer);
    if (link.isEmpty() || !m_waitingSince.contains(link))
        return;
    if (m_running.size() + 1 == m_maxInFlight)
        m_timer->start(0);
    const QString caption = openingCaption(pagefetcher::decodePageBody(body));
    if (caption.isEmpty())
        return;
    // The site may have opened others with it: every page not being read
    // takes its turn next, the longest waiting first.
    for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend(); ++it) {
        if (it.key() != link && !isReading(it.key()))
            m_dueNow.insert(it.key());
    }
    m_timer->start(0);
    Q_EMIT opened(link, caption);
}
