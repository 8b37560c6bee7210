#include "rush/openingwatcher.h"

#include "browser/pagefetcher.h"
#include "browser/sitesession.h"
#include "core/clock.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"
#include "site/detailparser.h"
#include "site/sitewords.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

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
    , m_readsPerSecond(qMax(1, readsPerSecond))
    , m_intervalMs(qMax(1, intervalMs))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    m_timer->setSingleShot(true);
    // The budget's moments are a few ms apart at the fastest rate; a coarse
    // timer would start reads late and lose part of the rate.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &OpeningWatcher::tick);
    connect(m_transfers, &HttpTransfers::finished, this,
        [this](quint64 id, const HttpTransfers::Result &result) { onFinished(id, result); });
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

void OpeningWatcher::readFirst(const QStringList &links)
{
    QStringList first;
    for (const QString &link : links) {
        // A page being read now is read as it opens, if it does.
        if (m_waitingSince.contains(link) && !isReading(link) && !first.contains(link))
            first << link;
    }
    for (const QString &link : std::as_const(m_first)) {
        if (!first.contains(link))
            first << link;
    }
    m_first = first;
    for (const QString &link : std::as_const(m_first))
        m_dueNow.insert(link);
    m_timer->start(0);
}

void OpeningWatcher::unwatch(const QString &link)
{
    if (!m_waitingSince.remove(link))
        return;
    m_dueNow.remove(link);
    m_first.removeAll(link);
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.value() == link) {
            m_transfers->cancel(it.key());
            endRead(it.key(), link);
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    dropParses(link);
    if (m_waitingSince.isEmpty())
        m_timer->stop();
}

void OpeningWatcher::clear()
{
    m_timer->stop();
    m_waitingSince.clear();
    m_dueNow.clear();
    m_first.clear();
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        endRead(it.key(), it.value());
    m_running.clear();
    m_transfers->cancelAll();
    dropParses(QString());
}

void OpeningWatcher::dropParses(const QString &link)
{
    // The parse itself runs on to its end on its own copy of the page; only
    // its result is lost with the watcher.
    for (auto it = m_parsing.begin(); it != m_parsing.end();) {
        if (link.isNull() || it.value() == link) {
            it.key()->disconnect(this);
            it.key()->deleteLater();
            it = m_parsing.erase(it);
        } else {
            ++it;
        }
    }
}

void OpeningWatcher::endRead(quint64 transfer, const QString &link)
{
    const auto started = m_startedMs.find(transfer);
    if (started == m_startedMs.end())
        return;
    SiteReadBudget::forAddress(link).endRead(started.value(), Clock::monotonicMs());
    m_startedMs.erase(started);
}

bool OpeningWatcher::isReading(const QString &link) const
{
    return std::find(m_running.cbegin(), m_running.cend(), link) != m_running.cend()
        || std::find(m_parsing.cbegin(), m_parsing.cend(), link) != m_parsing.cend();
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
    // The pages asked for first, then the longest waiting.
    std::sort(due.begin(), due.end());
    QStringList order;
    for (const QString &link : std::as_const(m_first)) {
        if (!isReading(link))
            order << link;
    }
    for (const auto &[since, link] : std::as_const(due)) {
        if (!m_first.contains(link))
            order << link;
    }
    for (const QString &link : std::as_const(order)) {
        if (inFlight() >= m_maxInFlight)
            break;
        // A host that shows its pages only to a signed-in visitor is not
        // read while there is no session.
        const std::optional<QByteArray> cookies = readCookies(link);
        if (!cookies)
            continue;
        // Pages of another host may still be read when this one's budget is spent.
        SiteReadBudget &budget = SiteReadBudget::forAddress(link);
        budget.setWatchRate(m_readsPerSecond);
        if (!budget.tryTake(SiteReadBudget::Share::Watch, now))
            continue;
        // A read may take a little longer than the interval, never much longer:
        // a stalled page must not keep its turn from coming round.
        const int limitMs = qBound(1000, 3 * m_intervalMs, pagefetcher::kHtmlTimeoutMs);
        const quint64 transfer = m_transfers->get(link, limitMs, pagefetcher::kMaxProductPageReadBytes, *cookies);
        m_running.insert(transfer, link);
        m_startedMs.insert(transfer, now);
        m_waitingSince.insert(link, now);
        m_dueNow.remove(link);
        m_first.removeOne(link);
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
    if (inFlight() < m_maxInFlight) {
        // The soonest moment any page not being read is both due and within
        // its host's budget.
        for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend() && sleepMs > 0; ++it) {
            if (isReading(it.key()) || SiteSession::instance().accessFor(it.key()) == SiteSession::Access::NeedsSignIn)
                continue;
            const qint64 untilDue = m_dueNow.contains(it.key()) ? 0 : it.value() + m_intervalMs - now;
            const qint64 untilBudget
                = SiteReadBudget::forAddress(it.key()).msUntilNext(SiteReadBudget::Share::Watch, now);
            sleepMs = qMin(sleepMs, qMax(untilDue, untilBudget));
        }
    }
    m_timer->start(int(qBound(qint64(1), sleepMs, qint64(kLongestSleepMs))));
}

void OpeningWatcher::onFinished(quint64 transfer, const HttpTransfers::Result &result)
{
    const QString link = m_running.take(transfer);
    if (link.isEmpty())
        return;
    endRead(transfer, link);
    pagefetcher::noteSiteAnswer(link, result);
    if (!m_waitingSince.contains(link))
        return;
    // The sign-in page tells nothing of the product; the host's next reads
    // carry the session, or wait for one.
    if (landsOnSignInPage(QUrl(link), result, appSettings().loginUrl)) {
        SiteSession::instance().markNeedsSession(link);
        m_timer->start(0);
        return;
    }
    // A page past the cap or an error page is a failed read: it changes nothing.
    if (result.overLimit || result.status >= 400) {
        m_timer->start(0);
        return;
    }
    auto *parse = new QFutureWatcher<QString>(this);
    m_parsing.insert(parse, link);
    connect(parse, &QFutureWatcher<QString>::finished, this, [this, parse] { onParsed(parse); });
    // Only the page's own bytes go to the pool; the caption comes back.
    parse->setFuture(
        QtConcurrent::run([body = result.body] { return openingCaption(pagefetcher::decodePageBody(body)); }));
}

void OpeningWatcher::onParsed(QFutureWatcher<QString> *parse)
{
    const QString link = m_parsing.take(parse);
    parse->deleteLater();
    if (link.isEmpty() || !m_waitingSince.contains(link))
        return;
    // A slot came free.
    m_timer->start(0);
    const QFuture<QString> future = parse->future();
    const QString caption = future.resultCount() > 0 ? future.result() : QString();
    if (caption.isEmpty())
        return;
    // The site may have opened others with it: every page not being read
    // takes its turn next, the longest waiting first.
    for (auto it = m_waitingSince.cbegin(); it != m_waitingSince.cend(); ++it) {
        if (it.key() != link && !isReading(it.key()))
            m_dueNow.insert(it.key());
    }
    Q_EMIT opened(link, caption);
}
