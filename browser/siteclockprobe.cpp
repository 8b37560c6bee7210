#include "browser/siteclockprobe.h"

#include "browser/pagefetcher.h"
#include "core/clock.h"
#include "core/readbudget.h"

#include <QTimer>

namespace {

// A page's head is all a sample needs; a small cap keeps the measurement
// cheap whatever the page is.
constexpr qint64 kSampleBodyBytes = 64 * 1024;
constexpr int kSampleTimeoutMs = 3000;
constexpr int kMostSamplesWithoutDate = 3;

qint64 wallMs()
{
    return Clock::now().toMSecsSinceEpoch();
}

bool secondChanged(const QList<DateSample> &samples)
{
    for (qsizetype n = 1; n < samples.size(); ++n) {
        const std::optional<qint64> before = parseHttpDate(samples[n - 1].date);
        const std::optional<qint64> after = parseHttpDate(samples[n].date);
        if (before && after && *before != *after)
            return true;
    }
    return false;
}

} // namespace

SiteClockProbe::SiteClockProbe(QObject *parent)
    : QObject(parent)
    , m_transfers(new HttpTransfers(this))
    , m_spacing(new QTimer(this))
{
    m_spacing->setSingleShot(true);
    m_spacing->setTimerType(Qt::PreciseTimer);
    connect(m_spacing, &QTimer::timeout, this, &SiteClockProbe::askNext);
    connect(m_transfers, &HttpTransfers::finished, this, &SiteClockProbe::onFinished);
}

void SiteClockProbe::measure(const QString &address)
{
    cancel();
    m_address = address;
    // From the event loop, as every answer comes.
    m_spacing->start(0);
}

void SiteClockProbe::cancel()
{
    m_spacing->stop();
    if (m_transfer != 0)
        m_transfers->cancel(m_transfer);
    m_transfer = 0;
    m_address.clear();
    m_samples.clear();
}

void SiteClockProbe::askNext()
{
    if (m_address.isEmpty())
        return;
    if (SiteReadBudget::forAddress(m_address).isHeld(Clock::monotonicMs()))
        return finish();
    m_sentMs = wallMs();
    m_transfer = m_transfers->get(m_address, kSampleTimeoutMs, kSampleBodyBytes);
}

void SiteClockProbe::onFinished(quint64 transfer, const HttpTransfers::Result &result)
{
    if (transfer != m_transfer)
        return;
    m_transfer = 0;
    pagefetcher::noteSiteAnswer(m_address, result);
    m_samples.append({m_sentMs, wallMs(), result.status > 0 ? result.date : QByteArray()});

    int withoutDate = 0;
    for (const DateSample &sample : std::as_const(m_samples))
        withoutDate += parseHttpDate(sample.date) ? 0 : 1;
    if (m_samples.size() >= kMostClockSamples || withoutDate >= kMostSamplesWithoutDate
        || (m_samples.size() >= 2 && secondChanged(m_samples)))
        return finish();
    // About the spacing after the last request left, and never before its
    // answer came.
    m_spacing->start(int(qMax<qint64>(0, m_sentMs + kClockSampleSpacingMs - wallMs())));
}

void SiteClockProbe::finish()
{
    const std::optional<ClockOffset> offset = estimateClockOffset(m_samples);
    m_address.clear();
    m_spacing->stop();
    Q_EMIT measured(offset.has_value(), offset.value_or(ClockOffset()));
}
