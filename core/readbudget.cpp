#include "core/readbudget.h"

#include "core/clock.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <numeric>

ReadBudget::ReadBudget(int readsPerSecond)
    : m_rate(qMax(1, readsPerSecond))
{
}

void ReadBudget::setRate(int readsPerSecond)
{
    m_rate = qMax(1, readsPerSecond);
}

qint64 ReadBudget::spacingUs() const
{
    // Rounded up, so that the rate is never exceeded, only missed by under a
    // microsecond a read.
    return (1000000 + m_rate - 1) / m_rate;
}

qint64 ReadBudget::msUntilNext(qint64 nowMs) const
{
    if (!m_taken)
        return 0;
    const qint64 waitUs = m_lastStartMs * 1000 + spacingUs() - nowMs * 1000;
    return waitUs <= 0 ? 0 : (waitUs + 999) / 1000;
}

bool ReadBudget::tryTake(qint64 nowMs)
{
    if (msUntilNext(nowMs) > 0)
        return false;
    m_taken = true;
    m_lastStartMs = nowMs;
    return true;
}

namespace {

constexpr qint64 kLongestBelievableWaitS = 24 * 3600;

std::optional<qint64> clampedWait(qint64 seconds)
{
    if (seconds > kLongestBelievableWaitS)
        return std::nullopt;
    return qMin(qMax<qint64>(0, seconds) * 1000, kMaxSiteHoldMs);
}

} // namespace

std::optional<qint64> parseRetryAfter(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Digits only: a sign, a fraction or a unit makes it no number of seconds.
    if (std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More digits than a day has seconds can only be over a day.
        if (text.size() > 6)
            return std::nullopt;
        return clampedWait(text.toLongLong());
    }
    // The one date form HTTP/1.1 sends: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime when
        = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    when.setTimeSpec(Qt::UTC);
    const qint64 waitMs = now.msecsTo(when);
    if (waitMs <= 0)
        return 0;
    return clampedWait((waitMs + 999) / 1000);
}

namespace {

using Registry = QHash<QString, std::shared_ptr<SiteReadBudget>>;

Registry &registry()
{
    static Registry hosts;
    return hosts;
}

} // namespace

QString siteHostKey(const QString &address)
{
    const QUrl url(address);
    if (url.host().isEmpty())
        return address.toLower();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

SiteReadBudget::SiteReadBudget()
    : m_watch(1)
    , m_startup(kStartupReadsPerSecond)
{
}

SiteReadBudget &SiteReadBudget::forAddress(const QString &address)
{
    std::shared_ptr<SiteReadBudget> &budget = registry()[siteHostKey(address)];
    if (!budget)
        budget.reset(new SiteReadBudget());
    return *budget;
}

bool SiteReadBudget::anyHeld(qint64 nowMs)
{
    const Registry &hosts = registry();
    return std::any_of(hosts.cbegin(), hosts.cend(), [nowMs](const auto &budget) { return budget->isHeld(nowMs); });
}

void SiteReadBudget::forgetAll()
{
    registry().clear();
}

namespace {

// How soon a reader looks again for a read in flight to end.
constexpr qint64 kInFlightPollMs = 25;

} // namespace

int SiteReadBudget::readsInFlight(qint64 nowMs) const
{
    return int(std::count_if(
        m_readStarts.cbegin(), m_readStarts.cend(), [nowMs](qint64 start) { return nowMs - start < kLongestReadMs; }));
}

qint64 SiteReadBudget::slowSiteSpacingMs() const
{
    if (m_answerTimes.isEmpty())
        return 0;
    const qint64 total = std::accumulate(m_answerTimes.cbegin(), m_answerTimes.cend(), qint64(0));
    return total / m_answerTimes.size() / kReadsInFlightWhileApplying;
}

bool SiteReadBudget::tryTake(Share which, qint64 nowMs)
{
    if (msUntilNext(which, nowMs) > 0 || !share(which).tryTake(nowMs))
        return false;
    // Reads that never told their end are forgotten here.
    m_readStarts.erase(std::remove_if(m_readStarts.begin(), m_readStarts.end(),
                           [nowMs](qint64 start) { return nowMs - start >= kLongestReadMs; }),
        m_readStarts.end());
    m_readStarts.append(nowMs);
    m_lastReadStartMs = nowMs;
    return true;
}

void SiteReadBudget::endRead(qint64 startedMs, qint64 nowMs)
{
    const qsizetype at = m_readStarts.indexOf(startedMs);
    if (at < 0)
        return;
    m_readStarts.removeAt(at);
    m_answerTimes.append(qMax<qint64>(0, nowMs - startedMs));
    if (m_answerTimes.size() > kAnswerTimesKept)
        m_answerTimes.removeFirst();
}

qint64 SiteReadBudget::msUntilNext(Share which, qint64 nowMs) const
{
    qint64 waitMs = qMax(isHeld(nowMs) ? m_heldUntilMs - nowMs : 0, share(which).msUntilNext(nowMs));
    if (isApplying(nowMs)) {
        if (readsInFlight(nowMs) >= kReadsInFlightWhileApplying)
            waitMs = qMax(waitMs, kInFlightPollMs);
        if (m_lastReadStartMs >= 0)
            waitMs = qMax(waitMs, m_lastReadStartMs + slowSiteSpacingMs() - nowMs);
    }
    return waitMs;
}

bool SiteReadBudget::tryStartPicture(qint64 nowMs)
{
    if (isHeld(nowMs) || m_picturesLoading >= kPicturesPerHost)
        return false;
    ++m_picturesLoading;
    return true;
}

void SiteReadBudget::noteAnswer(int status, const QByteArray &retryAfter, qint64 nowMs)
{
    if (status >= 200 && status < 300) {
        // Only the doubling starts over: a hold already given stands, as reads
        // begun before it may still come back well.
        m_backoffMs = 0;
        return;
    }
    if (status != 429 && status != 503)
        return;
    qint64 waitMs = 0;
    if (const std::optional<qint64> asked = parseRetryAfter(retryAfter, Clock::now().toUTC())) {
        waitMs = *asked;
    } else if (isHeld(nowMs)) {
        // Reads that were under way when the first refusal came are refused
        // alike; they are one refusal, not many.
        return;
    } else {
        m_backoffMs = m_backoffMs == 0 ? kFirstSiteBackoffMs : qMin(2 * m_backoffMs, kMaxSiteBackoffMs);
        waitMs = m_backoffMs;
    }
    m_heldUntilMs = qMax(m_heldUntilMs, nowMs + waitMs);
}
