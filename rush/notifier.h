#pragma once

#include "core/clocktimer.h"
#include "rush/notification.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

class HttpTransfers;

// Tells the user's phone what a person watching would want to hear, within
// limits that keep a push key from being blocked and a night of flapping
// from flooding the phone: wins that come within kWinGatherMs go out as one
// message; any other kind at most once in kSameKindGapMs; at most
// kMostPerHour messages an hour in all, the rest counted and told in the
// next one. A send that fails is tried again after 5 s, 30 s and 2 min, then
// given up and logged. Nothing here waits: sends report when done, and every
// wait is a ClockTimer.
class Notifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Notifier)

public:
    enum class Event { Won, PersonNeeded, SiteUnreachable, ReadsHeld };

    // How a send went: sent (a 2xx answer), or the HTTP status, or no
    // answer at all (status 0).
    struct Outcome
    {
        bool sent = false;
        int status = 0;
    };
    using SendDone = std::function<void(const Outcome &outcome)>;
    // Sends message; done later, from the event loop.
    using Send = std::function<void(const notify::Message &message, SendDone done)>;

    static constexpr qint64 kWinGatherMs = 10 * 1000;
    static constexpr qint64 kSameKindGapMs = 30 * 60 * 1000;
    static constexpr int kMostPerHour = 20;
    static constexpr int kTries = 4; // the first and three more

    // send: how a message goes out; by default through the service and
    // address of the settings (sendThroughSettings).
    explicit Notifier(Send send, QObject *parent = nullptr);
    ~Notifier() override;

    // The process's, over the settings' service.
    static Notifier &instance();
    // A send over the service and address of the settings, 10 s at most, no
    // redirect followed, the answer cut at 64 KB.
    static Send sendThroughSettings(QObject *context);

    // Whether messages go out at all, and only wins. The process's follows
    // the settings instead (an address set; notify/winsonly).
    void setEnabled(bool on) { m_enabled = on; }
    void setWinsOnly(bool on) { m_winsOnly = on; }

    // "发送测试通知": one message through service to address, now, outside
    // every limit; answer gets what came of it in the user's words ("已发送",
    // "HTTP 401", "网络错误", or what is wrong with the address).
    static void sendTest(QObject *context, notify::Service service, const QString &address,
        std::function<void(const QString &answer)> answer);

    // The program is closing: the wins gathered go now and a retry waits no
    // longer. idle() follows once nothing is left to send.
    void sendWhatWaits();

    // Something happened on tab ("枚举抢购", "自定义抢购"): for a win,
    // detail is the product.
    void notify(Event event, const QString &tab, const QString &detail = QString());

    // Messages waiting to go out or being sent.
    int pending() const
    {
        return int(m_queue.size()) + (m_sending || m_retry.isActive() ? 1 : 0) + (m_winGather.isActive() ? 1 : 0);
    }
    // Messages the hourly limit kept back since the last one sent.
    int heldBack() const { return m_heldBack; }

Q_SIGNALS:
    // A message was sent, or given up after its tries.
    void delivered(const notify::Message &message);
    void givenUp(const notify::Message &message);
    // Nothing is waiting or being sent any more.
    void idle();

private:
    struct Queued
    {
        notify::Message message;
        int tries = 0;
    };
    void sendWins();
    void enqueue(notify::Message message);
    void sendNext();
    void onSent(const Outcome &outcome);

    Send m_send;
    bool m_enabled = true;
    bool m_followsSettings = false;
    bool m_winsOnly = false;
    ClockTimer m_winGather;
    ClockTimer m_retry;
    QStringList m_wins; // "tab: product", gathered
    QHash<int, qint64> m_lastOfKind; // event -> monotonic ms of its last message
    QList<qint64> m_sentTimes; // of the last hour's messages
    int m_heldBack = 0;
    std::deque<Queued> m_queue;
    bool m_sending = false;
    Queued m_current;
};
