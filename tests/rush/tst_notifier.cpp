// Messages to the user's phone: each service's request as a fixture server
// receives it, the addresses refused, and the limits and retries on the
// moved clock.

#include "rush/notifier.h"

#include "core/clock.h"
#include "core/settingsstore.h"

#include "support/fixtureserver.h"
#include "support/movedclock.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <mutex>

namespace {

// A message with quotes, a line break, an ampersand, a slash and an emoji.
notify::Message awkward()
{
    notify::Message message;
    message.title = QStringLiteral("抢购成功 \"1\"");
    message.text = QStringLiteral("枚举抢购: 连衣裙 A&B/C+D\n第二行 \U0001F389");
    message.time = QDateTime(QDate(2027, 1, 5), QTime(10, 0, 1));
    message.kind = QStringLiteral("won");
    return message;
}

struct Received
{
    std::mutex mutex;
    std::string method;
    std::string target;
    std::string body;
    std::string contentType;
    std::string title;
};

// Sends through the default sender as the settings say, and waits.
std::optional<Notifier::Outcome> sendOnce(const notify::Message &message)
{
    QObject context;
    const Notifier::Send send = Notifier::sendThroughSettings(&context);
    std::optional<Notifier::Outcome> outcome;
    send(message, [&outcome](const Notifier::Outcome &done) { outcome = done; });
    if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 15000))
        return std::nullopt;
    return outcome;
}

// A stand-in service on the moved clock: answers each send after a moment,
// as told; keeps every message.
struct FakeService
{
    QList<notify::Message> sent;
    std::function<bool(int)> succeeds = [](int) { return true; }; // by the attempt's number, from 0

    Notifier::Send send()
    {
        return [this](const notify::Message &message, Notifier::SendDone done) {
            const int attempt = int(sent.size());
            sent << message;
            const bool ok = succeeds(attempt);
            QTimer::singleShot(0, [done, ok] { done({ok, ok ? 200 : 503}); });
        };
    }
};

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void requestAsSent_data();
    void requestAsSent();
    void addresses_data();
    void addresses();
    void testButtonsThreeAnswers();
    void winsWithinTenSecondsAreOneMessage();
    void aFlappingSiteIsToldOnceInHalfAnHour();
    void anHourHoldsTwentyAndTellsTheRest();
    void aFailedSendIsTriedThreeTimesMore();
    void winsOnly();
    void closingSendsWhatWaits();
};

void TestNotifier::requestAsSent_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("path"); // the address's path
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("titleHeader");

    const notify::Message m = awkward();
    QTest::newRow("通用 (JSON)") << int(notify::Service::Json) << "/hook" << QByteArray("POST") << QByteArray("/hook")
                                 << QByteArray("application/json; charset=utf-8")
                                 << QJsonDocument(QJsonObject{{QStringLiteral("title"), m.title},
                                                      {QStringLiteral("text"), m.text},
                                                      {QStringLiteral("time"), QStringLiteral("2027-01-05 10:00:01")},
                                                      {QStringLiteral("kind"), QStringLiteral("won")}})
                                        .toJson(QJsonDocument::Compact)
                                 << QByteArray();
    QTest::newRow("ntfy") << int(notify::Service::Ntfy) << "/mytopic" << QByteArray("POST") << QByteArray("/mytopic")
                          << QByteArray("text/plain; charset=utf-8") << m.text.toUtf8()
                          << QByteArray("=?UTF-8?B?" + m.title.toUtf8().toBase64() + "?=");
    QTest::newRow("Bark") << int(notify::Service::Bark) << "/key123/" << QByteArray("GET")
                          << QByteArray("/key123/") + QUrl::toPercentEncoding(m.title) + "/"
            + QUrl::toPercentEncoding(m.text)
                          << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("Server酱") << int(notify::Service::ServerChan) << "/SCT1.send" << QByteArray("POST")
                              << QByteArray("/SCT1.send")
                              << QByteArray("application/x-www-form-urlencoded; charset=utf-8")
                              << QByteArray("title=") + QUrl::toPercentEncoding(m.title)
            + "&desp=" + QUrl::toPercentEncoding(m.text)
                              << QByteArray();
}

void TestNotifier::requestAsSent()
{
    QFETCH(int, service);
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, titleHeader);

    FixtureServer server;
    auto received = std::make_shared<Received>();
    const FixtureHandler keep = [received](const FixtureRequest &req, FixtureResponse &res) {
        const std::lock_guard<std::mutex> lock(received->mutex);
        received->method = req.method;
        received->target = req.path;
        received->body = req.body;
        received->contentType = req.header("Content-Type");
        received->title = req.header("Title");
        res.setContent("{\"ok\":true}", "application/json");
    };
    // Any path, line breaks and all.
    server.get(R"(/[\s\S]*)", keep);
    server.post(R"(/[\s\S]*)", keep);
    QVERIFY(server.start());
    appSettings().notifyAddress = server.url(path);
    appSettings().notifyKind = service;

    const std::optional<Notifier::Outcome> outcome = sendOnce(awkward());
    QVERIFY(outcome && outcome->sent);
    const std::lock_guard<std::mutex> lock(received->mutex);
    QCOMPARE(QByteArray::fromStdString(received->method), method);
    // The request line as it came, percent-encoding and all.
    QCOMPARE(server.requests().value(0).section(QLatin1Char(' '), 0, 1), QString::fromLatin1(method + ' ' + target));
    QCOMPARE(QByteArray::fromStdString(received->contentType), contentType);
    QCOMPARE(QByteArray::fromStdString(received->body), body);
    QCOMPARE(QByteArray::fromStdString(received->title), titleHeader);
}

void TestNotifier::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem");

    const QString https = QStringLiteral("通知地址应使用 https");
    const QString scheme = QStringLiteral("通知地址应以 http:// 或 https:// 开头");
    QTest::newRow("https anywhere") << "https://ntfy.example.com/topic" << QString();
    QTest::newRow("http on this machine") << "http://127.0.0.1:8080/hook" << QString();
    QTest::newRow("http on localhost") << "http://localhost/hook" << QString();
    QTest::newRow("http elsewhere") << "http://push.example.com/key" << https;
    QTest::newRow("another scheme") << "ftp://push.example.com/key" << scheme;
    QTest::newRow("a file") << "file:///etc/passwd" << scheme;
    QTest::newRow("no address") << "  " << QStringLiteral("未填写通知地址");
}

void TestNotifier::addresses()
{
    QFETCH(QString, address);
    QFETCH(QString, problem);
    QCOMPARE(notify::addressProblem(address), problem);
    // The log names the host alone, never the key in the path.
    QVERIFY(
        !notify::loggedAddress(QStringLiteral("https://api.day.app/SECRETKEY/")).contains(QStringLiteral("SECRET")));
}

void TestNotifier::testButtonsThreeAnswers()
{
    // Sent; an HTTP status; no answer at all.
    FixtureServer server;
    server.post("/ok", [](const FixtureRequest &, FixtureResponse &res) { res.setContent("ok", "text/plain"); });
    server.post("/refused", [](const FixtureRequest &, FixtureResponse &res) {
        res.status = 401;
        res.setContent("bad key", "text/plain");
    });
    server.post("/moved", [](const FixtureRequest &, FixtureResponse &res) { res.redirect("/ok"); });
    QVERIFY(server.start());
    appSettings().notifyKind = int(notify::Service::Json);

    appSettings().notifyAddress = server.url(QStringLiteral("/ok"));
    std::optional<Notifier::Outcome> outcome = sendOnce(awkward());
    QVERIFY(outcome && outcome->sent);
    appSettings().notifyAddress = server.url(QStringLiteral("/refused"));
    outcome = sendOnce(awkward());
    QVERIFY(outcome && !outcome->sent);
    QCOMPARE(outcome->status, 401);
    // A redirect is not followed, and is no success.
    appSettings().notifyAddress = server.url(QStringLiteral("/moved"));
    outcome = sendOnce(awkward());
    QVERIFY(outcome && !outcome->sent);
    QCOMPARE(outcome->status, 302);
    appSettings().notifyAddress = QStringLiteral("http://127.0.0.1:1/nothing");
    outcome = sendOnce(awkward());
    QVERIFY(outcome && !outcome->sent);
    QCOMPARE(outcome->status, 0);
    QCOMPARE(server.count(QStringLiteral("POST /ok")), 1);
}

void TestNotifier::winsWithinTenSecondsAreOneMessage()
{
    FakeService service;
    Notifier notifier(service.send());
    for (int n = 0; n < 30; ++n) {
        notifier.notify(Notifier::Event::Won, QStringLiteral("枚举抢购"), QStringLiteral("商品%1").arg(n));
        Clock::advanceMonotonicMs(200); // 6 s in all
        settleEvents();
    }
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent.first().title, QStringLiteral("抢购成功"));
    QCOMPARE(service.sent.first().text.count(QLatin1Char('\n')), 29);
    QVERIFY(service.sent.first().text.startsWith(QStringLiteral("枚举抢购: 商品0\n")));
}

void TestNotifier::aFlappingSiteIsToldOnceInHalfAnHour()
{
    FakeService service;
    Notifier notifier(service.send());
    // Down and up every 6 minutes for an hour and a half.
    for (int n = 0; n < 15; ++n) {
        notifier.notify(Notifier::Event::SiteUnreachable, QStringLiteral("枚举抢购"));
        Clock::advanceMonotonicMs(6 * 60 * 1000);
        settleEvents();
    }
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 3);
    // Another kind is its own.
    notifier.notify(Notifier::Event::PersonNeeded, QStringLiteral("自定义抢购"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 4);
    QCOMPARE(service.sent.last().text, QStringLiteral("自定义抢购: 登录已失效,抢购已停止"));
}

void TestNotifier::anHourHoldsTwentyAndTellsTheRest()
{
    FakeService service;
    Notifier notifier(service.send());
    // A win every 15 s for 10 minutes: 40 gathered messages.
    for (int n = 0; n < 40; ++n) {
        notifier.notify(Notifier::Event::Won, QStringLiteral("枚举抢购"), QStringLiteral("商品%1").arg(n));
        QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
        Clock::advanceMonotonicMs(15000 - Notifier::kWinGatherMs);
    }
    QCOMPARE(service.sent.size(), Notifier::kMostPerHour);
    QCOMPARE(notifier.heldBack(), 20);
    // An hour after the first: the next one tells of those held back.
    Clock::advanceMonotonicMs(60 * 60 * 1000);
    notifier.notify(Notifier::Event::ReadsHeld, QStringLiteral("枚举抢购"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), Notifier::kMostPerHour + 1);
    QVERIFY(service.sent.last().text.endsWith(QStringLiteral("(另有 20 条通知因数量限制未发送)")));
    QCOMPARE(notifier.heldBack(), 0);
}

void TestNotifier::aFailedSendIsTriedThreeTimesMore()
{
    FakeService service;
    service.succeeds = [](int attempt) { return attempt >= 8; };
    Notifier notifier(service.send());
    QSignalSpy givenUp(&notifier, &Notifier::givenUp);
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    const qint64 from = Clock::monotonicMs();
    notifier.notify(Notifier::Event::PersonNeeded, QStringLiteral("枚举抢购"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    // 5 s, 30 s and 2 min apart, then given up.
    QCOMPARE(service.sent.size(), 4);
    QCOMPARE(givenUp.size(), 1);
    const qint64 spent = Clock::monotonicMs() - from;
    QVERIFY2(spent >= 155000 && spent < 160000, qPrintable(QString::number(spent)));
    // The next message goes out on its own tries.
    notifier.notify(Notifier::Event::SiteUnreachable, QStringLiteral("枚举抢购"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 8);
    QCOMPARE(delivered.size(), 0);
    QCOMPARE(givenUp.size(), 2);
}

void TestNotifier::winsOnly()
{
    FakeService service;
    Notifier notifier(service.send());
    notifier.setWinsOnly(true);
    notifier.notify(Notifier::Event::SiteUnreachable, QStringLiteral("枚举抢购"));
    notifier.notify(Notifier::Event::Won, QStringLiteral("枚举抢购"), QStringLiteral("商品"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent.first().kind, QStringLiteral("won"));
    notifier.setEnabled(false);
    notifier.notify(Notifier::Event::Won, QStringLiteral("枚举抢购"), QStringLiteral("商品"));
    QVERIFY(driveUntil([&] { return notifier.pending() == 0; }));
    QCOMPARE(service.sent.size(), 1);
}

void TestNotifier::closingSendsWhatWaits()
{
    // Wins still being gathered and a send waiting for its retry go at once.
    FakeService service;
    service.succeeds = [](int attempt) { return attempt != 0; };
    Notifier notifier(service.send());
    QSignalSpy idle(&notifier, &Notifier::idle);
    notifier.notify(Notifier::Event::PersonNeeded, QStringLiteral("枚举抢购"));
    settleEvents();
    QCOMPARE(service.sent.size(), 1); // failed, its retry 5 s away
    notifier.notify(Notifier::Event::Won, QStringLiteral("枚举抢购"), QStringLiteral("商品"));
    notifier.sendWhatWaits();
    QVERIFY(QTest::qWaitFor([&] { return !idle.isEmpty(); }, 2000));
    QCOMPARE(service.sent.size(), 3);
    QCOMPARE(service.sent.at(1).kind, QStringLiteral("signin"));
    QCOMPARE(service.sent.at(2).kind, QStringLiteral("won"));
    QCOMPARE(notifier.pending(), 0);
}

VANTREL_GUILESS_TEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
