#include "rush/browserapplydriver.h"

#include "browser/browserdrivers.h"
#include "browser/webbrowserclick.h"

#include <QPointer>
#include <QTimer>

namespace {

class BrowserApplyDriver final : public ApplyDriver
{
public:
    explicit BrowserApplyDriver(const QPointer<WebBrowserClick> &driver)
        : m_driver(driver)
    {
    }

    bool isAvailable() const override { return !m_driver.isNull(); }

    void start(const QString &address, Done done) override
    {
        // Interim: the blocking click, from the event loop.
        QTimer::singleShot(0, [driver = m_driver, address, done = std::move(done)] {
            Result result;
            if (!driver) {
                result.outcome = Outcome::Cancelled;
                done(result);
                return;
            }
            WebBrowserClick::ClickOutcome outcome = WebBrowserClick::ClickOutcome::Clicked;
            driver->startClick(address, result.caption, &outcome);
            result.outcome = outcomeOf(outcome);
            done(result);
        });
    }
    void cancel() override {}

private:
    static Outcome outcomeOf(WebBrowserClick::ClickOutcome outcome)
    {
        switch (outcome) {
        case WebBrowserClick::ClickOutcome::Clicked:
            return Outcome::Clicked;
        case WebBrowserClick::ClickOutcome::RefusedLink:
            return Outcome::RefusedLink;
        case WebBrowserClick::ClickOutcome::NotLoaded:
            return Outcome::NotLoaded;
        case WebBrowserClick::ClickOutcome::SignedOut:
            return Outcome::SignedOut;
        case WebBrowserClick::ClickOutcome::NoButton:
            break;
        }
        return Outcome::NoButton;
    }

    QPointer<WebBrowserClick> m_driver;
};

} // namespace

QList<std::shared_ptr<ApplyDriver>> signedInApplyDrivers()
{
    QList<std::shared_ptr<ApplyDriver>> drivers;
    for (const QPointer<WebBrowserClick> &driver : browserDrivers())
        drivers.append(std::make_shared<BrowserApplyDriver>(driver));
    return drivers;
}
