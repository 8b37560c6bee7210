#include "browser/webcontrol.h"

#include "browser/webaddress.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <memory>

namespace {

// A page script that never answers (renderer gone, page torn down) must not
// hold the caller for ever.
constexpr int kScriptTimeoutMs = 5000;

// Scripts run in the application's own world: the page's scripts can neither
// see the snapshot nor replace the functions it uses.
const char kSnapshotScript[] = R"JS(
(function () {
  var buttonTypes = ['submit', 'button', 'reset', 'image'];
  var all = document.getElementsByTagName('*');
  var kept = [];
  var out = [];
  for (var i = 0; i < all.length; ++i) {
    var el = all[i];
    var tag = String(el.tagName).toLowerCase();
    var isInput = tag === 'input';
    var type = isInput ? String(el.type) : (el.getAttribute('type') || '');
    var name = isInput ? String(el.name) : (el.getAttribute('name') || '');
    kept.push(el);
    out.push([tag, isInput, isInput && buttonTypes.indexOf(type) >= 0, name, type,
              el.getAttribute('class') || '']);
  }
  window.__snapshot = kept;
  return out;
})()
)JS";

QString jsLiteral(const QString &text)
{
    // A one-element JSON array is a valid JavaScript expression; [0] takes the
    // string out with every quote and line break escaped.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
}

QString elementScript(int index, const QString &body)
{
    return QStringLiteral("(function () { var el = (window.__snapshot || [])[%1];"
                          " if (!el || !el.isConnected) return null; %2 })()")
        .arg(index)
        .arg(body);
}

} // namespace

SilentWebPage::SilentWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::certificateError, this,
        [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [](const QUrl &, QAuthenticator *auth) { *auth = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [](const QUrl &, QAuthenticator *auth, const QString &) { *auth = QAuthenticator(); });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl &origin, Feature feature) { setFeaturePermission(origin, feature, PermissionDeniedByUser); });
}

QWebEnginePage *SilentWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

QStringList SilentWebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    return {};
}

void SilentWebPage::javaScriptAlert(const QUrl &, const QString &)
{
}

bool SilentWebPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return true;
}

bool SilentWebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

void SilentWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
}

BrowserWindow::BrowserWindow(QWidget *parent)
    : QWebEngineView(parent)
{
}

void BrowserWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    showMinimized();
}

WebControl::WebControl(QObject *parent)
    : QObject(parent)
{
    m_profile = new QWebEngineProfile(this); // off the record: cookies in memory only
    m_window = new BrowserWindow;
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_page = new SilentWebPage(m_profile, m_window);
    QWebEngineSettings *settings = m_page->settings();
    // A failed load then ends at once instead of loading an error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    m_window->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo &info) { onLoadingChanged(info.status(), info.url()); });
}

void WebControl::release()
{
    // The page must go before its profile; the window takes the page with it.
    delete m_window.data();
    delete m_page.data();
    m_complete = true;
    m_failed = true;
}

WebControl::~WebControl()
{
    // The page must go before its profile; the window takes the page with it.
    delete m_window.data();
    delete m_page.data();
}

namespace {
// Same page, whatever its query: the reports of a navigation carry the address
// as the engine normalised it.
bool samePage(const QUrl &a, const QUrl &b)
{
    const auto strip = QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash | QUrl::NormalizePathSegments
        | QUrl::RemoveUserInfo;
    return a.adjusted(strip) == b.adjusted(strip);
}
} // namespace

void WebControl::onLoadingChanged(int status, const QUrl &url)
{
    const bool started = status == QWebEngineLoadingInfo::LoadStartedStatus;
    // While a navigation of ours waits for its start, the reports of one the
    // page began itself (a form the last call submitted) may still arrive;
    // they must not count as ours, or the old document would read as the new.
    // A navigation that replaced one still loading joins its loading session
    // and reports only its end, under the address it was redirected to: an
    // end that is not the replaced load's own is ours.
    const bool ours = !m_awaitingStart || samePage(url, m_target)
        || (!started && !m_pageLoad.isEmpty() && !samePage(url, m_pageLoad));
    if (started) {
        ++m_loadsStarted;
        m_pageLoad = url;
    } else {
        m_pageLoad.clear();
    }
    if (started) {
        if (!ours)
            return;
        m_awaitingStart = false;
        m_complete = false;
        m_failed = false;
    } else if (ours) {
        m_awaitingStart = false;
        m_complete = true;
        m_failed = status == QWebEngineLoadingInfo::LoadFailedStatus;
    }
}

bool WebControl::navigate(const QString &address)
{
    // The check sees exactly the address that would be loaded: a javascript:
    // address would run in the signed-in page, a file: or data: one would
    // show what it holds with the session's rights.
    const QUrl url = QUrl::fromUserInput(address);
    if (!m_page || !isWebAddress(url))
        return false;
    load(url);
    return true;
}

void WebControl::navigateBlank()
{
    if (m_page)
        load(QUrl(QStringLiteral("about:blank")));
}

void WebControl::load(const QUrl &url)
{
    m_target = url;
    m_awaitingStart = true;
    m_complete = false;
    m_page->load(m_target);
}

QUrl WebControl::url() const
{
    return m_page ? m_page->url() : QUrl();
}

int WebControl::readyState() const
{
    return m_complete ? kReadyStateComplete : kReadyStateLoading;
}

bool WebControl::waitForComplete(int ms)
{
    if (m_complete)
        return true;
    if (!m_page) {
        processEventsFor(ms);
        return false;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    connect(m_page, &QWebEnginePage::loadingChanged, &loop, [this, &loop] {
        if (m_complete)
            loop.quit();
    });
    connect(m_page, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return m_complete;
}

QVariant WebControl::runScript(const QString &script)
{
    if (!m_page)
        return {};
    auto result = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [result, loopGuard](const QVariant &value) {
        *result = value;
        if (loopGuard)
            loopGuard->quit();
    });
    QTimer::singleShot(kScriptTimeoutMs, &loop, &QEventLoop::quit);
    connect(m_page, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return result->value_or(QVariant());
}

std::optional<QList<PageElement>> WebControl::elements()
{
    // Without an error page a failed load leaves the previous document in
    // place; it must not be mistaken for the page that was asked for.
    if (m_failed)
        return QList<PageElement>();
    const QVariant result = runScript(QString::fromLatin1(kSnapshotScript));
    if (result.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList rows = result.toList();
    QList<PageElement> list;
    list.reserve(rows.size());
    for (const QVariant &row : rows) {
        const QVariantList fields = row.toList();
        PageElement element;
        if (fields.size() == 6) {
            element.tag = fields.at(0).toString();
            element.textInput = fields.at(1).toBool();
            element.inputButton = fields.at(2).toBool();
            element.name = fields.at(3).toString();
            element.type = fields.at(4).toString();
            element.className = fields.at(5).toString();
        }
        list.append(element); // keep positions aligned with the page's snapshot
    }
    return list;
}

bool WebControl::showsSnapshotDocument()
{
    // Every document has a window of its own: the snapshot goes with the
    // document it was taken of.
    return runScript(QStringLiteral("window.__snapshot !== undefined")).toBool();
}

bool WebControl::setInputValue(int index, const QString &value)
{
    return runScript(elementScript(index, QStringLiteral("el.value = %1; return true;").arg(jsLiteral(value))))
        .toBool();
}

std::optional<QString> WebControl::clickFirstWithClass(const QString &className)
{
    if (m_failed)
        return std::nullopt;
    // The walk, the caption and the click in one round trip: in document order
    // the first element whose class, trimmed, is exactly className.
    const QString script = QStringLiteral("(function () { var cls = %1; var all = document.getElementsByTagName('*');"
                                          " for (var i = 0; i < all.length; ++i) { var el = all[i];"
                                          " if (String(el.getAttribute('class') || '').trim() !== cls) continue;"
                                          " var text = String(el.innerText); el.click(); return text; }"
                                          " return null; })()")
                               .arg(jsLiteral(className));
    const QVariant text = runScript(script);
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    return text.toString();
}

bool WebControl::click(int index)
{
    return runScript(elementScript(index, QStringLiteral("el.click(); return true;"))).toBool();
}

void WebControl::setLoadImages(bool on)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, on);
}

namespace {
bool g_quitting = false;
}

bool processEventsFor(int ms)
{
    // Precise: a coarse timer may end up to 5 % late, on every product of a pass.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Once the application has been told to quit, every new local loop
    // returns -1 at once; a caller looping on waits would spin for ever.
    if (loop.exec() == -1)
        g_quitting = true;
    return !g_quitting;
}

bool processEventsUnlessStopped(int ms, const std::function<bool()> &stop)
{
    constexpr int kStepMs = 100;
    for (int left = ms; left > 0; left -= kStepMs) {
        if (stop && stop())
            return false;
        if (!processEventsFor(qMin(left, kStepMs)))
            return false;
    }
    return !(stop && stop());
}

bool applicationQuitting()
{
    return g_quitting;
}

void warmUpBrowserEngine()
{
    // A view starts no engine process until it loads something; the blank
    // page brings up what the first sign-in would otherwise wait for.
    auto *control = new WebControl;
    QPointer<WebControl> guard(control);
    control->navigateBlank();
    int count = 0;
    while (guard && control->readyState() != WebControl::kReadyStateComplete) {
        ++count;
        qDebug() << "waitfinish_second_xx" << count;
        if (count > 70) {
            qDebug() << "quit_wait";
            break;
        }
        control->waitForComplete(250);
    }
    // Nothing uses it again; its processes would only hold memory.
    if (guard)
        control->deleteLater();
}
