#include "demosite.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <algorithm>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QByteArray readLine(QProcess &process, const QDeadlineTimer &deadline)
{
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return QByteArray();
        // Waiting in slices of at most 200 ms lets the loop notice soon that the process has
        // ended. The lower bound of 1 matters because Qt takes -1 as waiting without limit.
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200))));
    }
    return process.readLine().trimmed();
}

} // namespace

QByteArray DemoSite::Answer::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // HTTP header names ignore case. The first match wins, and an absent header looks the same
        // as an empty one.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

DemoSite::DemoSite()
    : DemoSite(Options())
{
}

DemoSite::DemoSite(const Options &options)
    : m_options(options)
{
}

DemoSite::~DemoSite()
{
    stop();
}

QString DemoSite::binaryPath()
{
#ifdef VANTREL_DEMO_SITE_BINARY
    return QStringLiteral(VANTREL_DEMO_SITE_BINARY);
#else
    return QString();
#endif
}

bool DemoSite::start(int timeoutMs)
{
    stop();
    m_error.clear();
    const QString program = binaryPath();
    if (program.isEmpty()) {
        m_error = QStringLiteral("the demo site was not built (VANTREL_BUILD_TOOLS is off)");
        return false;
    }
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pages"),
        QString::number(m_options.pages), QStringLiteral("--per-page"), QString::number(m_options.perPage),
        QStringLiteral("--password"), m_options.password, QStringLiteral("--image-kb"),
        QString::number(m_options.imageKb)};
    if (m_options.delayMs > 0)
        args << QStringLiteral("--delay-ms") << QString::number(m_options.delayMs);
    if (!m_options.stallPrefix.isEmpty())
        args << QStringLiteral("--stall-prefix") << m_options.stallPrefix;
    if (!m_options.slowPrefix.isEmpty())
        args << QStringLiteral("--slow-prefix") << m_options.slowPrefix << QStringLiteral("--slow-ms")
             << QString::number(m_options.slowMs);
    if (m_options.requireSession)
        args << QStringLiteral("--require-session") << QStringLiteral("1");
    if (m_options.signInNoSession)
        args << QStringLiteral("--signin-no-session") << QStringLiteral("1");
    if (m_options.holdApplySeconds >= 0)
        args << QStringLiteral("--hold-apply") << QString::number(m_options.holdApplySeconds);
    if (m_options.throttleBrowserSeconds > 0)
        args << QStringLiteral("--throttle-browser") << QString::number(m_options.throttleBrowserSeconds);
    args << m_options.extraArguments;

    // The site's notes on standard error go to ours; its first stdout line is the address.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes or aborts never reaches the destructor. The site
    // then stops with it: left running, it would hold CTest's output pipe open
    // and the run would wait for the test's time-out.
    const pid_t testPid = getpid();
    m_process.setChildProcessModifier([testPid] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != testPid) // the test ended before the line above
            _exit(1);
    });
    m_process.start(program, args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    const QByteArray line = readLine(m_process, QDeadlineTimer(timeoutMs));
    static const QByteArray prefix("listening on http://127.0.0.1:");
    bool ok = false;
    if (line.startsWith(prefix) && line.endsWith('/'))
        m_port = line.mid(prefix.size(), line.size() - prefix.size() - 1).toInt(&ok);
    if (!ok || m_port <= 0) {
        m_error = QStringLiteral("the demo site did not report its address (got \"%1\")").arg(QString::fromUtf8(line));
        stop();
        return false;
    }
    return true;
}

// Returns true only when the site ended by itself on request with exit code 0. A site that was not
// running, crashed or had to be killed gives false, so a test can check for an orderly shutdown.
bool DemoSite::stop()
{
    // Cleared before the wait, so isRunning() and request() treat the site as gone even if ending
    // it takes the full 5 and 2 seconds.
    m_port = 0;
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool DemoSite::isRunning() const
{
    return m_process.state() == QProcess::Running && m_port > 0;
}

QUrl DemoSite::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl DemoSite::loginUrl() const
{
    return url(QStringLiteral("login"));
}

QUrl DemoSite::url(const QString &pathAndQuery) const
{
    // Relative and root-based paths give the same result, since the base address is the root of
    // the site.
    return baseUrl().resolved(QUrl(pathAndQuery));
}

QUrl DemoSite::listPageUrl(int category, int sort, int page, bool pendingForm) const
{
    // The last number follows the list-page address form: 4 with the pending option, 99 without
    // it.
    return url(QStringLiteral("%1_%2_%3_%4.html").arg(category).arg(sort).arg(page).arg(pendingForm ? 4 : 99));
}

QUrl DemoSite::productUrl(int productId) const
{
    return url(QStringLiteral("goods/%1.html").arg(productId));
}

DemoSite::Answer DemoSite::request(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body,
    const QList<QByteArray> &extraHeaders, int timeoutMs) const
{
    Answer answer;
    if (m_port <= 0)
        return answer;
    // One deadline covers connecting and reading together, so slow steps do not add up beyond
    // timeoutMs. As above, the remaining time never drops below 1, which keeps -1 from meaning no
    // limit.
    const QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&deadline] { return static_cast<int>(qMax<qint64>(1, deadline.remainingTime())); };
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
    if (!socket.waitForConnected(remaining()))
        return answer;
    // A Host among the extra headers replaces the site's own.
    const bool ownHost = std::none_of(extraHeaders.cbegin(), extraHeaders.cend(),
        [](const QByteArray &h) { return h.toLower().startsWith("host:"); });
    QByteArray head = method + ' ' + pathAndQuery + " HTTP/1.0\r\n"
        + (ownHost ? "Host: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n" : QByteArray()) + "Connection: close\r\n";
    for (const QByteArray &h : extraHeaders)
        head += h + "\r\n";
    // A POST announces its length even when the body is empty, as the control calls here do, so
    // that the receiver knows nothing follows.
    if (!body.isEmpty() || method == "POST")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(head + "\r\n" + body);
    QByteArray raw;
    // HTTP/1.0 with Connection: close: the answer ends when the site closes.
    while (!deadline.hasExpired()) {
        // Bytes already buffered are read without waiting. Otherwise a false result means that the
        // site closed or time ran out, and whatever is left is collected before leaving.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining())) {
            raw += socket.readAll();
            break;
        }
        raw += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    raw += socket.readAll();
    const int headEnd = raw.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers, no status is set, so callers comparing with
    // 200 or 302 see a failure.
    if (headEnd < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    // HTTP/1.0 200 OK splits at the blanks and the second part is the status. value() gives an
    // empty text for a missing part, which toInt() turns into 0.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    answer.status = status.value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Only the first colon separates, so values such as addresses keep theirs. Trimming also
        // removes the carriage return left by splitting at the newline.
        if (colon > 0)
            answer.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

QJsonObject DemoSite::stats(int timeoutMs) const
{
    const Answer answer = request("GET", "/stats", QByteArray(), {}, timeoutMs);
    if (answer.status != 200)
        return QJsonObject();
    // Text that is not a JSON object gives an empty object, the same result as a failed request.
    return QJsonDocument::fromJson(answer.body).object();
}

bool DemoSite::resetStats(int timeoutMs) const
{
    return request("POST", "/stats/reset", QByteArray(), {}, timeoutMs).status == 200;
}

QByteArray DemoSite::signIn(const QString &user, const QString &password) const
{
    // Percent-encoding keeps an ampersand or equals sign in a name or password from being read as
    // a field boundary.
    const QByteArray form
        = "username=" + QUrl::toPercentEncoding(user) + "&password=" + QUrl::toPercentEncoding(password);
    const Answer answer
        = request("POST", "/login", form, {QByteArrayLiteral("Content-Type: application/x-www-form-urlencoded")});
    // A correct sign-in is recognised by its redirect to the member page; any other answer gives
    // an empty cookie.
    if (answer.status != 302 || !answer.header("Location").endsWith("/member"))
        return QByteArray();
    const QByteArray cookie = answer.header("Set-Cookie");
    // Drops attributes such as the path, leaving name=value, the form a Cookie header needs in
    // later requests.
    return cookie.left(cookie.indexOf(';'));
}

bool DemoSite::openProduct(int productId) const
{
    // The id travels in the query and the body stays empty. The result tells only whether the site
    // answered with 200.
    return request("POST", "/control/open?id=" + QByteArray::number(productId)).status == 200;
}

bool DemoSite::expireSessions() const
{
    return request("POST", "/control/expire").status == 200;
}

bool DemoSite::throttleBrowser(int seconds) const
{
    return request("POST", "/control/throttle-browser?seconds=" + QByteArray::number(seconds)).status == 200;
}
