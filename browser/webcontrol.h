#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

// A page that never opens a dialog or a window of its own: alerts, confirm and
// prompt boxes are answered at once, file choosers get nothing, pop-ups are
// refused, certificate errors rejected and the page's console stays quiet.
class SilentWebPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(SilentWebPage)

public:
    SilentWebPage(QWebEngineProfile *profile, QObject *parent);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(
        FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(
        const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID) override;
};

// The control's top-level window. The user may minimise, restore and move it,
// but a close request only minimises it: the signed-in session lives inside.
class BrowserWindow final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY(BrowserWindow)

public:
    explicit BrowserWindow(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

// One element of a document, as the driver sees it. textInput: an `input`
// field (its name can be read and its value set); inputButton: an `input` of a
// button kind (submit, button, reset, image).
struct PageElement
{
    QString tag; // lower case
    bool textInput = false;
    bool inputButton = false;
    QString name;
    QString type;
    QString className; // the class attribute as written
};

// The hosted browser control: one window, one off-the-record profile (its own
// cookies, so its own session), and exactly the operations the driver needs.
// Nothing here waits: an operation that must hear back from the page answers
// through its callback, from the event loop, never inside the call. Each such
// call names its caller (context); the answer is dropped once the caller or
// the control is gone, so it never reaches a destroyed object.
class WebControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WebControl)

public:
    static constexpr int kReadyStateLoading = 1;
    static constexpr int kReadyStateComplete = 4;

    using BoolDone = std::function<void(bool ok)>;
    using ElementsDone = std::function<void(const std::optional<QList<PageElement>> &elements)>;
    using TextDone = std::function<void(const std::optional<QString> &text)>;
    // What clickFirstWithClass found: the element's text just before the
    // click, and whether it was clicked.
    struct ClickAnswer
    {
        QString text;
        bool clicked = false;
    };
    using ClickDone = std::function<void(const std::optional<ClickAnswer> &answer)>;
    using ScriptDone = std::function<void(const QVariant &result)>;

    explicit WebControl(QObject *parent = nullptr);
    ~WebControl() override;

    // The window, or null once it has been destroyed.
    BrowserWindow *window() const { return m_window; }
    // Closes the browser now (window and page, with the engine's processes
    // for them). Scripts still under way answer nothing (an invalid value,
    // false, nullopt) from the event loop.
    void release();
    QWebEngineProfile *profile() const { return m_profile; }

    // Starts loading address and returns at once. Only http and https
    // addresses are loaded (see isLoadableProductLink): anything else is
    // refused, false, and the current page stays as it is.
    bool navigate(const QString &address);
    // The empty page, which brings the engine's processes up.
    void navigateBlank();
    // The address of the current document, after any redirect.
    QUrl url() const;
    // kReadyStateComplete once the last navigation has finished (succeeded,
    // failed or stopped), kReadyStateLoading before; loadFinished() says
    // when it turns complete.
    int readyState() const;

    // Every element of the current document in document order (none after a
    // failed load), or nullopt when the document could not be read. Later
    // calls address elements by their position in the latest snapshot.
    void elements(QObject *context, ElementsDone done);
    // Sets the value of a snapshot's input: false when the element is gone.
    void setInputValue(int index, const QString &value, QObject *context, BoolDone done);
    // A click as by the user: submits forms, follows links, runs handlers.
    void click(int index, QObject *context, BoolDone done);
    // Finds the first element, in document order, whose class attribute is
    // exactly className once trimmed, reads its rendered text and clicks it
    // unless that text, trimmed, is unlessText (when not empty): all in one
    // round trip to the page, so that nothing runs between the look and the
    // press. nullopt when the page has no such element (or the last load
    // failed).
    void clickFirstWithClass(const QString &className, const QString &unlessText, QObject *context, ClickDone done);
    // The rendered text of the first element, in document order, whose class
    // list holds classToken (so also "btn-buy btn-buy-disable" for
    // "btn-buy"); nullopt when there is none (or the last load failed).
    void textOfFirstWithClassToken(const QString &classToken, QObject *context, TextDone done);
    // Whether the document of the last elements() snapshot is still the one
    // shown; false once another has replaced it (or it cannot be asked).
    void showsSnapshotDocument(QObject *context, BoolDone done);

    // The last load ended in an error (no connection, refused, cut off) or
    // with an HTTP error status: the document is not the page that was asked
    // for.
    bool lastLoadFailed() const { return m_failed; }
    // Why, in words (see loadErrorText); empty when the last load did not
    // fail or the browser gave no reason (it was closed).
    QString lastLoadFailure() const { return m_failure; }
    // The HTTP status the site answered the last load with, when it answered
    // with an error page (429, 503, 404); 0 for any other end.
    int lastHttpStatus() const { return m_httpStatus; }
    // How many loads have started in the page so far, its own (a submitted
    // form, a script) as well as ours: tells whether one has begun since.
    int loadsStarted() const { return m_loadsStarted; }

    // Images cost time and traffic in a window nobody looks at.
    void setLoadImages(bool on);

Q_SIGNALS:
    // The last navigation has ended: readyState() is complete now.
    void loadFinished();

private:
    void load(const QUrl &url);
    // Runs script in the page; done hears its value, or an invalid one when
    // there is no page, the page goes, or no answer comes within the
    // script timeout.
    void runScript(const QString &script, QObject *context, ScriptDone done);
    // done, from the event loop, while both the control and context live.
    void answerLater(QObject *context, std::function<void()> done);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

    QPointer<BrowserWindow> m_window;
    QPointer<SilentWebPage> m_page;
    QWebEngineProfile *m_profile = nullptr;
    bool m_complete = true;
    // Set by navigate() until the new load has started, so that the end of a
    // load the navigation replaced does not read as the end of the new one.
    bool m_awaitingStart = false;
    QUrl m_target; // the address of the last navigate()
    bool m_failed = false; // the last load failed: the document is not the one asked for
    QString m_failure; // and why
    int m_httpStatus = 0; // the site's error status, when it gave one
    QUrl m_pageLoad; // the load that last reported its start and not yet its end
    int m_loadsStarted = 0;
};

// Creates one control and loads the empty page, so that the engine's
// processes are running before the first sign-in. Returns at once; the
// control goes once the page has loaded, or after the page limit.
void warmUpBrowserEngine();
