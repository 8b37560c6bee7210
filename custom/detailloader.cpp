#include "custom/detailloader.h"

#include "browser/pagefetcher.h"
#include "browser/sitesession.h"
#include "browser/webaddress.h"
#include "core/clock.h"
#include "core/clocktimer.h"
#include "core/readbudget.h"
#include "core/settingsstore.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// What one read of a product page tells.
enum class ReadOutcome {
    Page, // read it (a page past the cap is read as an empty one)
    Gone, // the site says there is no such page
    Later, // nothing about the product: read again
};

ReadOutcome readOutcome(const HttpTransfers::Result &result)
{
    // No status line: no connection, or none that answered in time.
    if (result.status == 0)
        return ReadOutcome::Later;
    if (result.status == 429 || result.status >= 500)
        return ReadOutcome::Later;
    if (result.status >= 400)
        return ReadOutcome::Gone;
    // A body cut short by the connection or the deadline, not by the cap.
    if (!result.complete && !result.overLimit)
        return ReadOutcome::Later;
    return ReadOutcome::Page;
}

qint64 retryWaitMs(int failures)
{
    qint64 waitMs = kFirstSiteBackoffMs;
    for (int n = 1; n < failures && waitMs < kMaxSiteBackoffMs; ++n)
        waitMs *= 2;
    return qMin(waitMs, kMaxSiteBackoffMs);
}

} // namespace

DetailLoader::DetailLoader(QObject *parent, int maxInFlight)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_budgetWait(new QTimer(this))
    , m_retryWait(new ClockTimer(this))
    , m_maxInFlight(qMax(1, maxInFlight))
{
    m_budgetWait->setSingleShot(true);
    m_budgetWait->setTimerType(Qt::PreciseTimer);
    connect(m_budgetWait, &QTimer::timeout, this, &DetailLoader::startNext);
    connect(m_retryWait, &ClockTimer::timeout, this, &DetailLoader::takeDue);
    connect(m_transfers, &HttpTransfers::finished, this, &DetailLoader::onFinished);
    connect(&SiteSession::instance(), &SiteSession::signedInChanged, this, [this](bool on) {
        if (!on || m_awaitingSession.empty())
            return;
        // In the order they waited, behind what was asked for meanwhile.
        for (Job &job : m_awaitingSession)
            m_waiting.push_back(std::move(job));
        m_awaitingSession.clear();
        startNext();
    });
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
    m_deferred.erase(std::remove_if(m_deferred.begin(), m_deferred.end(),
                         [key](const Deferred &deferred) { return deferred.job.key == key; }),
        m_deferred.end());
    m_awaitingSession.erase(std::remove_if(m_awaitingSession.begin(), m_awaitingSession.end(),
                                [key](const Job &job) { return job.key == key; }),
        m_awaitingSession.end());
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.value().key == key) {
            m_transfers->cancel(it.key());
            pagefetcher::endStartupRead(it.value().link, it.value().startedMs);
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_parsing.begin(); it != m_parsing.end();) {
        if (it.value().key == key) {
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
    m_retryWait->stop();
    m_waiting.clear();
    m_deferred.clear();
    m_awaitingSession.clear();
    for (const Job &job : std::as_const(m_running))
        pagefetcher::endStartupRead(job.link, job.startedMs);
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
    bool movedAside = false;
    // Parses in hand count against the cap: at most maxInFlight pages are
    // held in memory at once.
    while (int(m_running.size() + m_parsing.size()) < m_maxInFlight && !m_waiting.empty()) {
        Job job = m_waiting.front();
        const std::optional<QByteArray> cookies = readCookies(job.link);
        if (!cookies) {
            // Not read at all: the site would only show its sign-in page.
            m_waiting.pop_front();
            const quint64 key = job.key;
            m_awaitingSession.push_back(std::move(job));
            QPointer<DetailLoader> self(this);
            Q_EMIT needsSignIn(key);
            if (!self)
                return;
            movedAside = true;
            continue;
        }
        const std::optional<qint64> started = pagefetcher::takeStartupRead(job.link, m_budgetWait);
        if (!started)
            return;
        job.startedMs = *started;
        const quint64 id
            = m_transfers->get(job.link, pagefetcher::kHtmlTimeoutMs, pagefetcher::kMaxProductPageReadBytes, *cookies);
        m_running.insert(id, job);
        m_waiting.pop_front();
    }
    if (movedAside && pendingCount() == 0)
        Q_EMIT idle();
}

void DetailLoader::onFinished(quint64 transfer, const HttpTransfers::Result &result)
{
    const auto it = m_running.find(transfer);
    if (it == m_running.end())
        return;
    const Job job = it.value();
    m_running.erase(it);
    pagefetcher::endStartupRead(job.link, job.startedMs);
    pagefetcher::noteSiteAnswer(job.link, result);
    // The sign-in page says nothing about the product. With no session the
    // page waits for one; with one, the session may be ending as the run
    // will find, so it is read again as any failed read is.
    if (landsOnSignInPage(QUrl(job.link), result, appSettings().loginUrl)) {
        SiteSession &session = SiteSession::instance();
        const bool hadSession = session.accessFor(job.link) == SiteSession::Access::WithSession;
        session.markNeedsSession(job.link);
        if (hadSession && session.isSignedIn())
            return defer(job, result.status);
        return awaitSession(job);
    }
    // An error page says nothing about a product, whatever it holds ("404"
    // would be read as the product's name); a page past the cap is not read
    // at all. A link that is no web address was never asked for: read again,
    // it would fail alike.
    switch (readOutcome(result)) {
    case ReadOutcome::Gone: {
        QPointer<DetailLoader> self(this);
        Q_EMIT pageRefused(job.key, result.status);
        if (self)
            finishOne();
        return;
    }
    case ReadOutcome::Later:
        if (isWebAddress(QUrl(job.link)))
            return defer(job, result.status);
        break;
    case ReadOutcome::Page:
        break;
    }
    auto *parse = new QFutureWatcher<ShangPinDetail>(this);
    m_parsing.insert(parse, job);
    connect(parse, &QFutureWatcher<ShangPinDetail>::finished, this, [this, parse] { onParsed(parse); });
    const QByteArray body = result.overLimit ? QByteArray() : result.body;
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

void DetailLoader::defer(Job job, int httpStatus)
{
    ++job.failures;
    const qint64 now = Clock::monotonicMs();
    const SiteReadBudget &budget = SiteReadBudget::forAddress(job.link);
    // A host the site holds (429, 503) is read again as the hold ends, when
    // the site asked; whatever else failed waits by itself, longer each time.
    const qint64 dueMs = budget.isHeld(now) ? budget.heldUntilMs() : now + retryWaitMs(job.failures);
    qDebug() << "detail_read_deferred" << job.link << httpStatus << (dueMs - now);
    const quint64 key = job.key;
    m_deferred.push_back({dueMs, std::move(job)});
    const auto earliest = std::min_element(
        m_deferred.cbegin(), m_deferred.cend(), [](const Deferred &a, const Deferred &b) { return a.dueMs < b.dueMs; });
    m_retryWait->start(qMax(qint64(0), earliest->dueMs - now));
    QPointer<DetailLoader> self(this);
    Q_EMIT readDeferred(key, httpStatus);
    if (self)
        finishOne();
}

void DetailLoader::awaitSession(Job job)
{
    qDebug() << "detail_read_needs_signin" << job.link;
    const quint64 key = job.key;
    m_awaitingSession.push_back(std::move(job));
    QPointer<DetailLoader> self(this);
    Q_EMIT needsSignIn(key);
    if (self)
        finishOne();
}

void DetailLoader::takeDue()
{
    const qint64 now = Clock::monotonicMs();
    qint64 nextDueMs = -1;
    // In the order they failed, behind the links asked for meanwhile.
    for (auto it = m_deferred.begin(); it != m_deferred.end();) {
        if (it->dueMs <= now) {
            m_waiting.push_back(std::move(it->job));
            it = m_deferred.erase(it);
            continue;
        }
        nextDueMs = nextDueMs < 0 ? it->dueMs : qMin(nextDueMs, it->dueMs);
        ++it;
    }
    if (nextDueMs >= 0)
        m_retryWait->start(nextDueMs - now);
    startNext();
}

void DetailLoader::finishOne()
{
    startNext();
    if (pendingCount() == 0)
        Q_EMIT idle();
}
