#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// Runs the demo trial site (tools/demo-site) for one test or benchmark: starts
// the built server on a free loopback port, waits for its listening line and
// stops it again in the destructor.
//
//     DemoSite site;
//     QVERIFY2(site.start(), qPrintable(site.errorString()));
//     settings.loginUrl = site.loginUrl();
class DemoSite final
{
public:
    struct Options
    {
        int pages = 5; // list pages per category and sort
        int perPage = 20; // products per list page
        int delayMs = 0; // delay of every answer
        QString stallPrefix; // paths that never answer
        QString slowPrefix; // paths delayed by slowMs
        int slowMs = 0;
        QString password = QStringLiteral("demo");
        int imageKb = 8;
        // Product pages and applies without a live session redirect to the
        // sign-in page.
        bool requireSession = false;
        // A good sign-in answers as a success but starts no session.
        bool signInNoSession = false;
        // Seconds an apply to a rushing product stays pending before the
        // site takes it; below 0: the site's own default.
        int holdApplySeconds = -1;
        // Seconds of 429 to signed-in product pages from the first one.
        int throttleBrowserSeconds = 0;
        QStringList extraArguments;
    };

    // A plain answer of the site, read without an event loop.
    struct Answer
    {
        int status = 0; // 0 when no answer arrived
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const; // first match, case-insensitive
    };

    DemoSite();
    explicit DemoSite(const Options &options);
    ~DemoSite();
    Q_DISABLE_COPY(DemoSite)

    // Starts the server; false (see errorString) when it did not report its
    // address within timeoutMs.
    bool start(int timeoutMs = 10000);
    // Stops the server; true when it ended by itself on SIGTERM with status 0.
    bool stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QUrl baseUrl() const; // "http://127.0.0.1:<port>/": the listing root (weburl/allgoodsurl)
    QUrl loginUrl() const; // the sign-in page (weburl/loginurl)
    QUrl url(const QString &pathAndQuery) const; // path relative to the root, e.g. "0_0_1_99.html"
    QString password() const { return m_options.password; }
    int port() const { return m_port; }

    // List page address as the collector builds it.
    QUrl listPageUrl(int category, int sort, int page, bool pendingForm = false) const;
    QUrl productUrl(int productId) const;

    // /stats as JSON (empty object when the site does not answer).
    QJsonObject stats(int timeoutMs = 5000) const;
    bool resetStats(int timeoutMs = 5000) const;

    // One blocking HTTP/1.0 exchange with the site, for fixtures and checks.
    // pathAndQuery starts with "/"; extraHeaders are full lines without CRLF.
    Answer request(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body = QByteArray(),
        const QList<QByteArray> &extraHeaders = {}, int timeoutMs = 5000) const;
    // Opens a product now (POST /control/open); false when the site refused.
    bool openProduct(int productId) const;
    // Ends every session (POST /control/expire); false when the site refused.
    bool expireSessions() const;
    // Answers signed-in product pages 429 for seconds from now
    // (POST /control/throttle-browser); false when the site refused.
    bool throttleBrowser(int seconds) const;
    // Signs in and returns the session cookie ("tnsid=..."), empty on failure.
    QByteArray signIn(const QString &user, const QString &password) const;

    static QString binaryPath();

private:
    Options m_options;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
