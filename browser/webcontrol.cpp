#include "browser/webcontrol.h"

#include "browser/loadfailure.h"
#include "browser/webaddress.h"
#include "core/clocktimer.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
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

// The warm-up's page limit: 70 polls of 250 ms, as a driver's load.
constexpr int kWarmUpPollMs = 250;
constexpr int kWarmUpPolls = 70;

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
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebControl::onLoadingChanged);
}

void WebControl::release()
{
    // The page must go before its profile; the window takes the page with it.
    delete m_window.data();
    delete m_page.data();
    m_complete = true;
    m_failed = true;
    m_failure.clear();
    m_httpStatus = 0;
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

void WebControl::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    const QWebEngineLoadingInfo::LoadStatus status = info.status();
    const QUrl url = info.url();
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
        m_failure.clear();
        m_httpStatus = 0;
    } else if (ours) {
        m_awaitingStart = false;
        m_complete = true;
        m_failed = status == QWebEngineLoadingInfo::LoadFailedStatus;
        // A site's error page is reported as a failed load with its status
        // for the code; anything else by the engine's network error.
        const bool siteAnswered = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
        m_failure = m_failed ? loadErrorText(info.errorCode(), siteAnswered) : QString();
        m_httpStatus = m_failed && siteAnswered ? info.errorCode() : 0;
        Q_EMIT loadFinished();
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

void WebControl::answerLater(QObject *context, std::function<void()> done)
{
    QTimer::singleShot(0, this, [caller = QPointer<QObject>(context), done = std::move(done)] {
        if (caller)
            done();
    });
}

void WebControl::runScript(const QString &script, QObject *context, ScriptDone done)
{
    // One timer per script carries its answer to the caller: started at 0
    // when the page answers or goes, else it ends the wait at the timeout. A
    // child of the control, it goes with it, and so does the answer.
    struct Answer
    {
        QVariant value;
        bool ended = false;
    };
    auto answer = std::make_shared<Answer>();
    auto *timer = new ClockTimer(this);
    connect(timer, &ClockTimer::timeout, this,
        [timer, answer, caller = QPointer<QObject>(context), done = std::move(done)] {
            answer->ended = true;
            timer->deleteLater();
            if (caller)
                done(answer->value);
        });
    if (!m_page) {
        timer->start(0);
        return;
    }
    connect(m_page, &QObject::destroyed, timer, [timer] { timer->start(0); });
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
        [answer, timer = QPointer<ClockTimer>(timer)](const QVariant &value) {
            if (answer->ended || !timer)
                return;
            answer->value = value;
            timer->start(0);
        });
    timer->start(kScriptTimeoutMs);
}

void WebControl::elements(QObject *context, ElementsDone done)
{
    // Without an error page a failed load leaves the previous document in
    // place; it must not be mistaken for the page that was asked for.
    if (m_failed) {
        answerLater(context, [done = std::move(done)] { done(QList<PageElement>()); });
        return;
    }
    runScript(QString::fromLatin1(kSnapshotScript), context, [done = std::move(done)](const QVariant &result) {
        if (result.typeId() != QMetaType::QVariantList)
            return done(std::nullopt);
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
        done(list);
    });
}

void WebControl::showsSnapshotDocument(QObject *context, BoolDone done)
{
    // Every document has a window of its own: the snapshot goes with the
    // document it was taken of.
    runScript(QStringLiteral("window.__snapshot !== undefined"), context,
        [done = std::move(done)](const QVariant &result) { done(result.toBool()); });
}

void WebControl::setInputValue(int index, const QString &value, QObject *context, BoolDone done)
{
    runScript(elementScript(index, QStringLiteral("el.value = %1; return true;").arg(jsLiteral(value))), context,
        [done = std::move(done)](const QVariant &result) { done(result.toBool()); });
}

void WebControl::clickFirstWithClass(
    const QString &className, const QString &unlessText, QObject *context, ClickDone done)
{
    if (m_failed) {
        answerLater(context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // The walk, the caption and the click in one round trip: in document order
    // the first element whose class, trimmed, is exactly className.
    const QString script = QStringLiteral("(function () { var cls = %1; var unless = %2;"
                                          " var all = document.getElementsByTagName('*');"
                                          " for (var i = 0; i < all.length; ++i) { var el = all[i];"
                                          " if (String(el.getAttribute('class') || '').trim() !== cls) continue;"
                                          " var text = String(el.innerText);"
                                          " if (unless && text.trim() === unless) return [text, false];"
                                          " el.click(); return [text, true]; }"
                                          " return null; })()")
                               .arg(jsLiteral(className), jsLiteral(unlessText));
    runScript(script, context, [done = std::move(done)](const QVariant &result) {
        const QVariantList fields = result.toList();
        if (result.typeId() != QMetaType::QVariantList || fields.size() != 2)
            return done(std::nullopt);
        done(ClickAnswer{fields.at(0).toString(), fields.at(1).toBool()});
    });
}

void WebControl::textOfFirstWithClassToken(const QString &classToken, QObject *context, TextDone done)
{
    if (m_failed) {
        answerLater(context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // getElementsByClassName matches a token of the class list, in document
    // order.
    const QString script = QStringLiteral("(function () { var el = document.getElementsByClassName(%1)[0];"
                                          " return el ? String(el.innerText) : null; })()")
                               .arg(jsLiteral(classToken));
    runScript(script, context, [done = std::move(done)](const QVariant &text) {
        if (text.typeId() != QMetaType::QString)
            return done(std::nullopt);
        done(text.toString());
    });
}

void WebControl::click(int index, QObject *context, BoolDone done)
{
    runScript(elementScript(index, QStringLiteral("el.click(); return true;")), context,
        [done = std::move(done)](const QVariant &result) { done(result.toBool()); });
}

void WebControl::setLoadImages(bool on)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, on);
}

void warmUpBrowserEngine()
{
    // A view starts no engine process until it loads something; the blank
    // page brings up what the first sign-in would otherwise wait for. Nothing
    // uses the control again: once loaded its processes would only hold memory.
    auto *control = new WebControl;
    auto *poll = new ClockTimer(control);
    auto polls = std::make_shared<int>(0);
    const auto check = [control, poll, polls] {
        if (*polls < 0)
            return; // already on its way out
        if (control->readyState() != WebControl::kReadyStateComplete) {
            ++*polls;
            qDebug() << "waitfinish_second_xx" << *polls;
            if (*polls <= kWarmUpPolls) {
                poll->start(kWarmUpPollMs);
                return;
            }
            qDebug() << "quit_wait";
        }
        *polls = -1;
        poll->stop();
        control->deleteLater();
    };
    QObject::connect(poll, &ClockTimer::timeout, control, check);
    QObject::connect(control, &WebControl::loadFinished, control, check);
    // Without a parent it would outlive the engine, which is torn down at
    // exit with its pages expected gone.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, control, [control] { delete control; });
    control->navigateBlank();
    check();
}
