#pragma once

#include "browser/httptransfers.h"
#include "core/siteclock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;

// Measures the site's clock against the computer's from the Date headers of
// a page of the site: a few anonymous GETs, one at a time, about
// kClockSampleSpacingMs apart, until the header's second has changed between
// two answers (which places the change within the spacing) or
// kMostClockSamples have been asked for. Three answers without a usable
// header end it early: the site tells no time. The computer's clock is
// Clock::now(). A host held by a "slow down" answer is not asked at all.
class SiteClockProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SiteClockProbe)

public:
    static constexpr int kClockSampleSpacingMs = 100;

    explicit SiteClockProbe(QObject *parent = nullptr);

    // Starts measuring against address; one under way starts over.
    void measure(const QString &address);
    void cancel();
    bool isMeasuring() const { return m_transfer != 0 || !m_address.isEmpty(); }
    int requestsMade() const { return int(m_samples.size()); }

Q_SIGNALS:
    // The measurement ended: found tells whether the site's clock could be
    // read, offset what it was found to be.
    void measured(bool found, const ClockOffset &offset);

private:
    void askNext();
    void onFinished(quint64 transfer, const HttpTransfers::Result &result);
    void finish();

    HttpTransfers *m_transfers;
    QTimer *m_spacing;
    QString m_address;
    QList<DateSample> m_samples;
    quint64 m_transfer = 0;
    qint64 m_sentMs = 0;
};
