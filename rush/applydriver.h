#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// What a rush-apply run needs of a browser: load a product address, find and
// click its apply button, and say what happened. The run knows drivers only
// through this, so that it can be run over a stand-in.
class ApplyDriver
{
public:
    enum class Outcome {
        // The apply button was found and clicked; the caption is the button's.
        Clicked,
        // The page loaded and holds no active apply button.
        NoButton,
        // The page did not load: an error, or no end within the limit.
        NotLoaded,
        // Not a web address: nothing was loaded.
        RefusedLink,
        // The page was the sign-in site's sign-in page: the session has ended.
        SignedOut,
    };

    struct Result
    {
        Outcome outcome = Outcome::NoButton;
        QString caption; // set only when the button was clicked
    };

    virtual ~ApplyDriver() = default;

    // False once the driver has gone (dropped by a new sign-in): the run
    // passes over it.
    virtual bool isAvailable() const = 0;
    // Blocks until the apply is done, events flowing while it waits.
    // stopWaiting is asked during the pause after a click; true ends that
    // pause at once. It must stay callable while the driver lives.
    virtual Result apply(const QString &address, std::function<bool()> stopWaiting) = 0;
};

// The drivers to apply through, in order, asked again for every product: the
// signed-in set can change while a run waits.
using ApplyDriverSource = std::function<QList<std::shared_ptr<ApplyDriver>>()>;
