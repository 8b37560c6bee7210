#include "rush/notifier.h"

#include "browser/httptransfers.h"
#include "core/clock.h"
#include "core/settingsstore.h"

#include <QDebug>
#include <QPointer>

namespace {

constexpr qint64 kHourMs = 60 * 60 * 1000;
constexpr qint64 kRetryWaitsMs[] = {5000, 30000, 120000};
constexpr int kSendTimeoutMs = 10000;
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

notify::Message messageOf(Notifier::Event event, const QString &tab, const QString &detail)
{
    notify::Message message;
    message.time = Clock::now();
    switch (event) {
    case Notifier::Event::Won:
        message.title = QStringLiteral("抢购成功");
        message.kind = QStringLiteral("won");
        break;
    case Notifier::Event::PersonNeeded:
        message.title = QStringLiteral("需要登录");
        message.text
            = tab + QStringLiteral(": ") + (detail.isEmpty() ? QStringLiteral("登录已失效,抢购已停止") : detail);
        message.kind = QStringLiteral("signin");
        break;
    case Notifier::Event::SiteUnreachable:
        message.title = QStringLiteral("网站无法访问");
        message.text = tab + QStringLiteral(": 网站已超过5分钟无法访问");
        message.kind = QStringLiteral("unreachable");
        break;
    case Notifier::Event::ReadsHeld:
        message.title = QStringLiteral("网站限流");
        message.text = tab + QStringLiteral(": 网站限流已超过5分钟");
        message.kind = QStringLiteral("throttled");
        break;
    }
    return message;
}

} // namespace

Notifier::Notifier(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
    connect(&m_winGather, &ClockTimer::timeout, this, &Notifier::sendWins);
    connect(&m_retry, &ClockTimer::timeout, this, [this] {
        m_sending = true;
        m_send(m_current.message, [self = QPointer<Notifier>(this)](const Outcome &outcome) {
            if (self)
                self->onSent(outcome);
        });
    });
}

Notifier::~Notifier() = default;

Notifier &Notifier::instance()
{
    static Notifier *notifier = [] {
        auto *made = new Notifier({});
        made->m_send = sendThroughSettings(made);
        made->m_followsSettings = true;
        return made;
    }();
    return *notifier;
}

Notifier::Send Notifier::sendThroughSettings(QObject *context)
{
    auto *transfers = new HttpTransfers(context);
    auto waiting = std::make_shared<QHash<quint64, SendDone>>();
    QObject::connect(
        transfers, &HttpTransfers::finished, context, [waiting](quint64 id, const HttpTransfers::Result &result) {
            const SendDone done = waiting->take(id);
            if (done)
                done({result.status >= 200 && result.status < 300, result.status});
        });
    return [transfers, waiting](const notify::Message &message, SendDone done) {
        const AppSettings &settings = appSettings();
        if (!notify::addressProblem(settings.notifyAddress).isEmpty()) {
            QTimer::singleShot(0, transfers, [done] { done({}); });
            return;
        }
        const quint64 id = transfers->send(
            notify::requestFor(notify::serviceFromIndex(settings.notifyKind), settings.notifyAddress, message),
            kSendTimeoutMs, kMaxAnswerBytes);
        waiting->insert(id, std::move(done));
    };
}

void Notifier::notify(Event event, const QString &tab, const QString &detail)
{
    if (m_followsSettings) {
        m_enabled = !appSettings().notifyAddress.trimmed().isEmpty();
        m_winsOnly = appSettings().notifyWinsOnly == 1;
    }
    if (!m_enabled || (m_winsOnly && event != Event::Won))
        return;
    if (event == Event::Won) {
        m_wins << tab + QStringLiteral(": ") + detail;
        if (!m_winGather.isActive())
            m_winGather.start(kWinGatherMs);
        return;
    }
    const qint64 now = Clock::monotonicMs();
    const auto last = m_lastOfKind.constFind(int(event));
    if (last != m_lastOfKind.cend() && now - last.value() < kSameKindGapMs)
        return;
    m_lastOfKind.insert(int(event), now);
    enqueue(messageOf(event, tab, detail));
}

void Notifier::sendTest(QObject *context, notify::Service service, const QString &address,
    std::function<void(const QString &answer)> answer)
{
    const QString problem = notify::addressProblem(address);
    if (!problem.isEmpty())
        return answer(problem);
    notify::Message message;
    message.title = QStringLiteral("测试通知");
    message.text = QStringLiteral("Vantrel 的通知已设置好。");
    message.time = Clock::now();
    message.kind = QStringLiteral("test");
    auto *transfers = new HttpTransfers(context);
    QObject::connect(transfers, &HttpTransfers::finished, transfers,
        [transfers, answer](quint64, const HttpTransfers::Result &result) {
            transfers->deleteLater();
            if (result.status >= 200 && result.status < 300)
                answer(QStringLiteral("已发送"));
            else if (result.status > 0)
                answer(QStringLiteral("HTTP %1").arg(result.status));
            else
                answer(QStringLiteral("网络错误,未能连接"));
        });
    transfers->send(notify::requestFor(service, address, message), kSendTimeoutMs, kMaxAnswerBytes);
}

void Notifier::sendWhatWaits()
{
    if (m_winGather.isActive()) {
        m_winGather.stop();
        sendWins();
    }
    if (m_retry.isActive()) {
        m_retry.stop();
        m_retry.start(0);
    }
}

void Notifier::sendWins()
{
    if (m_wins.isEmpty())
        return;
    notify::Message message = messageOf(Event::Won, QString(), QString());
    message.text = m_wins.join(QLatin1Char('\n'));
    m_wins.clear();
    enqueue(std::move(message));
}

void Notifier::enqueue(notify::Message message)
{
    const qint64 now = Clock::monotonicMs();
    m_sentTimes.erase(
        std::remove_if(m_sentTimes.begin(), m_sentTimes.end(), [now](qint64 at) { return now - at >= kHourMs; }),
        m_sentTimes.end());
    if (m_sentTimes.size() >= kMostPerHour) {
        ++m_heldBack;
        qDebug() << "notify_held_back" << message.kind << m_heldBack;
        return;
    }
    m_sentTimes.append(now);
    if (m_heldBack > 0) {
        message.text += QStringLiteral("\n(另有 %1 条通知因数量限制未发送)").arg(m_heldBack);
        m_heldBack = 0;
    }
    m_queue.push_back({std::move(message), 0});
    sendNext();
}

void Notifier::sendNext()
{
    if (m_sending || m_queue.empty() || m_retry.isActive())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_sending = true;
    m_send(m_current.message, [self = QPointer<Notifier>(this)](const Outcome &outcome) {
        if (self)
            self->onSent(outcome);
    });
}

void Notifier::onSent(const Outcome &outcome)
{
    m_sending = false;
    ++m_current.tries;
    if (outcome.sent) {
        qDebug() << "notify_sent" << m_current.message.kind << notify::loggedAddress(appSettings().notifyAddress);
        Q_EMIT delivered(m_current.message);
    } else if (m_current.tries < kTries) {
        qDebug() << "notify_failed" << m_current.message.kind << outcome.status << m_current.tries;
        m_retry.start(kRetryWaitsMs[m_current.tries - 1]);
        return;
    } else {
        qDebug() << "notify_given_up" << m_current.message.kind << notify::loggedAddress(appSettings().notifyAddress);
        Q_EMIT givenUp(m_current.message);
    }
    sendNext();
    if (pending() == 0)
        Q_EMIT idle();
}
