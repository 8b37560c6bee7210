#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// What a rush-apply run needs of a browser: load a product address, find and
// click its apply button, and say what happened. The run knows drivers only
// through this, so that it can be run over a stand-in.
//
// An apply reports when it is done: start() returns at once and the result
// arrives later through done, from the event loop. Nothing waits on the
// caller's stack meanwhile.
class ApplyDriver
{
public:
    enum class Outcome {
        // The apply button was found and clicked; caption is what it read
        // before the click, captionAfter what it read once the wait after the
        // click was over (empty when the wait was cut short or the page then
        // showed no button).
        Clicked,
        // The apply button already read the site's word for an apply it took
        // ("抢购成功"): nothing was clicked. caption holds it.
        AlreadyWon,
        // The page loaded and holds no active apply button.
        NoButton,
        // The page did not load: an error, or no end within the limit;
        // failure says which, in words.
        NotLoaded,
        // Not a web address: nothing was loaded.
        RefusedLink,
        // The page was the sign-in site's sign-in page: the session has ended.
        SignedOut,
        // Ended by cancel() before the button was clicked, or the driver went
        // away (a new sign-in dropped it): nothing to tell about the product.
        Cancelled,
    };

    struct Result
    {
        Outcome outcome = Outcome::NoButton;
        QString caption; // Clicked, AlreadyWon
        QString captionAfter; // Clicked
        // NotLoaded: why, as the user reads it ("超时(17秒)", "HTTP 503",
        // "连接被拒绝"); empty when the driver cannot tell.
        QString failure;
        // NotLoaded: the HTTP status the site answered with (429 and 503 ask
        // for a pause); 0 when it gave none.
        int httpStatus = 0;
    };
    using Done = std::function<void(const Result &result)>;

    virtual ~ApplyDriver() = default;

    // False once the driver has gone (dropped by a new sign-in): the run
    // passes over it.
    virtual bool isAvailable() const = 0;
    // Starts the apply and returns at once. done is called exactly once,
    // later, from the event loop (never inside start), or inside cancel().
    // One apply at a time: a start while one is under way is refused, its
    // done called from the event loop with NotLoaded.
    virtual void start(const QString &address, Done done) = 0;
    // Ends the apply under way at once, calling its done before returning:
    // with the click's result when the button was already clicked (the wait
    // after the click is cut short), else Cancelled. Nothing under way:
    // nothing happens.
    virtual void cancel() = 0;
};

// The drivers to apply through, in order, asked again for every product: the
// signed-in set can change while a run waits.
using ApplyDriverSource = std::function<QList<std::shared_ptr<ApplyDriver>>()>;
