#pragma once

#include <QColor>
#include <QString>
#include <QTime>

#include <optional>

// What the page's apply button said, turned into the two cells a rush-apply
// run writes: the apply status (with the pass number) and the product state.

enum class RunKind {
    Enumerated, // the collected products' run
    Custom, // the user's own links' run
};

struct StatusCell
{
    QString text;
    QColor color;
    bool bold = true;
    // Shown on hover under the text: what the page showed, why it failed.
    QString toolTip;

    bool operator==(const StatusCell &other) const
    {
        return text == other.text && color == other.color && bold == other.bold && toolTip == other.toolTip;
    }
};

// The colours of the status cells: red for what a run wrote and for ticked
// rows, blue for a product state as the site listed it and for a row waiting.
inline const QColor kStatusRed(255, 0, 0);
inline const QColor kStatusBlue(0, 0, 204);
// A status a stopped run left: nothing is under way any more.
inline const QColor kStatusGrey(128, 128, 128);

struct ApplyStatusUpdate
{
    StatusCell applyStatus;
    StatusCell productState;
};

// A page without an active button leaves the caption empty; the run reads
// that as "还有机会", the site's own word for "not decided yet".
QString effectiveButtonText(const QString &buttonText);

// The cells for a caption (already through effectiveButtonText), or nothing
// when the cells stay as they are. optionValue is the run's "开启待追加" value.
std::optional<ApplyStatusUpdate> applyStatusFor(
    const QString &buttonText, int optionValue, int roundNo, RunKind kind = RunKind::Enumerated);

// The apply status of a row that no run has visited yet.
StatusCell waitingStatus();
// A product state as the site gave it, before any run wrote the cell.
StatusCell listedState(const QString &state);

// The apply status of a product whose link is not a web address: the
// browser refused to load it.
StatusCell refusedLinkStatus();
// The apply status of a custom link whose page answered with an HTTP error.
StatusCell linkErrorStatus(int httpStatus);
// The apply status of a custom link whose page could not be read for now
// (the site asked to slow down, no answer came): it is read again.
StatusCell readAgainStatus();
// The apply status of a custom link whose site shows its page only to a
// signed-in visitor, while there is no session: read after the next sign-in.
StatusCell needsSignInStatus();
// Whether a custom row that has no name sits out a run: its page said the
// link is gone ("链接无效(HTTP 404)"), or its first read is still under way
// ("待申请"). A row waiting to be read again ("待读取"), or one a run has
// visited since, is visited like any other: the browser may well read it.
bool namelessRowSitsOut(const QString &applyStatus);
// The apply status of a product whose page did not load in this pass;
// reason (the driver's words) goes into the tooltip.
StatusCell notLoadedStatus(int roundNo, const QString &reason = QString());
// The apply status of a product whose page the site refused with "slow
// down" (429, 503): the run waits before it loads from the site again;
// reason (the driver's words) and the time of the next try go into the
// tooltip.
StatusCell throttledStatus(int roundNo, const QString &reason, const QTime &nextTry);
// The apply status of a product whose page sent the browser to sign in.
StatusCell signedOutStatus(int roundNo);

// The apply status of a product the site confirmed as won ("抢购成功"):
// the run clicks it no more.
StatusCell wonStatus(int roundNo);
// The apply status a stopped run leaves where a cell said a run was under way.
StatusCell pausedStatus(int roundNo);
// Whether an apply status says a run is under way ("正在抢购(第3次)",
// "正在申请…", "即将上线(检测…)", "继续抢购…"): a stopped run replaces those.
bool isUnderWayStatus(const QString &text);

// How a click went, from the captions before and after it: the site took it
// ("抢购成功"), holds it ("抢购中…", or nothing could be read after it), or
// answered with anything else (refused).
enum class ClickVerdict { Confirmed, Clicked, Refused };
ClickVerdict clickVerdict(const QString &captionAfter);
// The tooltip of a product's status after a visit: the captions the page
// showed before and, when it was clicked, after the click.
QString captionsToolTip(const QString &before, const QString &after, bool clicked);

// The product state that marks a successful apply.
QString appliedStateText();

// The address loaded for one apply: the link with "?time=" and the time as
// hh:mm:ss followed by the second once more, unpadded (09:05:07 gives
// 09:05:077). Appended even when the link already has a query; a new
// address each second keeps caches from answering in the site's place.
QString applyAddress(const QString &link, const QTime &time);
