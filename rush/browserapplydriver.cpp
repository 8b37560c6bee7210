#include "rush/browserapplydriver.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace {

class BrowserApplyDriver final : public ApplyDriver
{
    struct Apply;

public:
    explicit BrowserApplyDriver(const QPointer<WebBrowserClick> &driver)
        : m_driver(driver)
    {
        // A driver destroyed without being retired reports nothing itself.
        if (m_driver) {
            QObject::connect(m_driver, &QObject::destroyed, &m_context, [this] {
                if (const std::shared_ptr<Apply> apply = m_apply)
                    end(apply, {Outcome::Cancelled, QString()});
            });
        }
    }

    ~BrowserApplyDriver() override
    {
        // Nobody hears of the apply any more; the browser is freed for the
        // next one.
        if (const std::shared_ptr<Apply> apply = std::exchange(m_apply, nullptr)) {
            apply->done = {};
            if (apply->accepted && !apply->ended && m_driver)
                m_driver->cancelApply();
        }
    }

    bool isAvailable() const override { return m_driver && !m_driver->isRetired(); }

    void start(const QString &address, Done done) override
    {
        auto apply = std::make_shared<Apply>();
        apply->done = std::move(done);
        if (m_apply && !m_apply->ended) {
            // This one's apply is still under way: the new one is refused.
            return endLater(apply, Outcome::NotLoaded);
        }
        m_apply = apply;
        if (!isAvailable())
            return endLater(apply, Outcome::Cancelled);
        if (m_driver->isSigningIn()) {
            // The user signs in again ("登录" during a run): the apply waits
            // for the sign-in, then goes through the freshly signed-in browser.
            apply->waiting = QObject::connect(m_driver, &WebBrowserClick::signInFinished, &m_context,
                [this, weak = std::weak_ptr<Apply>(apply), address] {
                    const std::shared_ptr<Apply> waiting = weak.lock();
                    if (!waiting || waiting->ended)
                        return;
                    QObject::disconnect(waiting->waiting);
                    // From the event loop: the sign-in is still reporting.
                    QMetaObject::invokeMethod(
                        &m_context,
                        [this, weak, address] {
                            if (const std::shared_ptr<Apply> again = weak.lock(); again && !again->ended)
                                startInBrowser(again, address);
                        },
                        Qt::QueuedConnection);
                });
            return;
        }
        startInBrowser(apply, address);
    }

private:
    void startInBrowser(const std::shared_ptr<Apply> &apply, const QString &address)
    {
        if (!isAvailable())
            return endLater(apply, Outcome::Cancelled);
        const std::weak_ptr<Apply> weak = apply;
        apply->accepted = m_driver->startApply(address, [weak](const WebBrowserClick::ApplyReport &report) {
            if (const std::shared_ptr<Apply> ended = weak.lock())
                end(ended, resultOf(report));
        });
        // Another run's apply, or a sign-in, holds the browser.
        if (!apply->accepted)
            endLater(apply, Outcome::NotLoaded);
    }

public:
    void cancel() override
    {
        const std::shared_ptr<Apply> apply = m_apply;
        if (!apply || apply->ended)
            return;
        QObject::disconnect(apply->waiting);
        // The browser reports inside cancelApply(), the click's result if it
        // clicked.
        if (apply->accepted && m_driver)
            m_driver->cancelApply();
        end(apply, {Outcome::Cancelled, QString()});
    }

private:
    struct Apply
    {
        Done done;
        bool accepted = false; // running in the browser driver
        bool ended = false;
        QMetaObject::Connection waiting; // for a sign-in to end first
    };

    // Once per apply: the first end counts.
    static void end(const std::shared_ptr<Apply> &apply, const Result &result)
    {
        if (apply->ended)
            return;
        apply->ended = true;
        if (const Done done = std::exchange(apply->done, {}))
            done(result);
    }

    // From the event loop, never inside start().
    void endLater(const std::shared_ptr<Apply> &apply, Outcome outcome)
    {
        QMetaObject::invokeMethod(
            &m_context,
            [apply, outcome] {
                end(apply, {outcome, QString()});
            },
            Qt::QueuedConnection);
    }

    static Result resultOf(const WebBrowserClick::ApplyReport &report)
    {
        Result result;
        result.outcome = outcomeOf(report.outcome);
        // The browser fills each field only for the outcomes it belongs to.
        result.caption = report.caption;
        result.captionAfter = report.captionAfter;
        result.failure = report.failure;
        result.httpStatus = report.httpStatus;
        return result;
    }

    static Outcome outcomeOf(WebBrowserClick::ClickOutcome outcome)
    {
        switch (outcome) {
        case WebBrowserClick::ClickOutcome::Clicked:
            return Outcome::Clicked;
        case WebBrowserClick::ClickOutcome::AlreadyWon:
            return Outcome::AlreadyWon;
        case WebBrowserClick::ClickOutcome::RefusedLink:
            return Outcome::RefusedLink;
        case WebBrowserClick::ClickOutcome::NotLoaded:
            return Outcome::NotLoaded;
        case WebBrowserClick::ClickOutcome::SignedOut:
            return Outcome::SignedOut;
        case WebBrowserClick::ClickOutcome::Cancelled:
            return Outcome::Cancelled;
        case WebBrowserClick::ClickOutcome::NoButton:
            break;
        }
        return Outcome::NoButton;
    }

    QPointer<WebBrowserClick> m_driver;
    std::shared_ptr<Apply> m_apply; // the last apply started; under way until ended
    // Carries the reports made from the event loop and hears of the driver's
    // end; goes with this object, and so do they.
    QObject m_context;
};

} // namespace

QList<std::shared_ptr<ApplyDriver>> signedInApplyDrivers()
{
    QList<std::shared_ptr<ApplyDriver>> drivers;
    for (const QPointer<WebBrowserClick> &driver : browserDrivers())
        drivers.append(std::make_shared<BrowserApplyDriver>(driver));
    return drivers;
}
