#pragma once

#include "catalogue.h"
#include "pages.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demosite {

// Kinds of request the site counts in /stats.
enum class PathKind { Home, List, Detail, Image, Login, Member, Apply, Other };
const char *pathKindName(PathKind kind);
PathKind classifyPath(const std::string &path);

// Sessions, visits and counters, shared by the server's worker threads.
class SiteState
{
public:
    // holdApplySeconds: how long an apply to a Rushing product stays pending
    // before the site takes it.
    SiteState(std::string password, int holdApplySeconds);

    // Checks the account; on success returns a new session id, else empty.
    std::string signIn(const std::string &user, const std::string &password);
    void signOut(const std::string &session);
    // Ends every session at once, as a site does when it signs everybody out;
    // returns how many there were.
    int signOutAll();
    bool hasSession(const std::string &session) const;
    // User of a session id, empty when the id is unknown.
    std::string userOf(const std::string &session) const;

    // Counts one visit of the product by the session ("" for anonymous
    // visitors) and returns the apply button the page shows on this visit.
    ApplyButton visitDetail(const Product &product, const std::string &session);

    // Records an apply and returns the caption the product's page now shows
    // the session; none (counted as rejected) without a signed-in session.
    // An apply to a Rushing product is pending for the hold, then taken;
    // any other is taken at once.
    std::optional<std::string> apply(const Product &product, const std::string &session);

    // Opens a product now, whatever its kind: from here on its page shows the
    // open button ("抢购成功" once the visitor applied). The moment, and the
    // first signed-in apply after it, are reported in /stats.
    void open(int productId);

    // Answers the signed-in browser's product pages with 429 for seconds,
    // from the first such page asked for after this call (0: never).
    void throttleBrowserFromFirstLoad(int seconds);
    // Answers them with 429 for seconds from now.
    void throttleBrowserNow(int seconds);
    // Whether a product page asked for by session is answered 429 now: the
    // seconds left of the window, counted in /stats; none outside it.
    std::optional<int> browserThrottled(const std::string &session);

    // From the steady moment at on, the products that open on their third
    // visit (Sequence) are open for everybody instead. The moment and each
    // one's first apply after it are reported in /stats (sequence_opens_ms,
    // first_apply_ms). An apply to a product not open yet, of any kind, is
    // taken by nobody and counted in early_applies.
    void openSequenceAt(std::chrono::steady_clock::time_point at);

    void countRequest(PathKind kind);
    // A product page or apply without a live session sent to the sign-in page.
    void countSignedOutRedirect();
    std::string statsJson() const;
    // Clears counters, visits and applies; sessions stay signed in.
    void reset();

private:
    using Clock = std::chrono::steady_clock;
    using Visit = std::pair<std::string, int>; // session, product id

    long long millisSinceStart() const;
    // The button of the product's page for visitor ("" for anonymous), who
    // has seen the page visits times; the caller holds the lock.
    ApplyButton buttonFor(const Product &product, const std::string &visitor, int visits, Clock::time_point now) const;

    const std::string m_password;
    const Clock::duration m_hold;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_sessions; // id -> user
    std::map<Visit, int> m_visits;
    // When each session's apply to a product is (or was) taken: until then
    // it is pending. A later apply keeps the first one's moment.
    std::map<Visit, Clock::time_point> m_takenAt;
    std::map<int, int> m_appliesPerProduct;
    std::map<std::string, int> m_appliesPerSession;
    std::map<std::string, int> m_appliesPerUser;
    std::map<PathKind, long> m_requests;
    int m_signInsOk = 0;
    int m_signInsFailed = 0;
    int m_appliesOk = 0;
    int m_appliesRejected = 0;
    // Milliseconds since the site started: when each product was opened, and
    // its first signed-in apply after that.
    std::map<int, long long> m_openedAt;
    std::map<int, long long> m_firstApplyAt;
    int m_signedOutRedirects = 0;
    // Product pages read without a session (the tool's anonymous reads):
    // how many, and when (ms since start; only the first kMaxReadTimes).
    long m_anonymousReads = 0;
    std::vector<long long> m_anonymousReadAt;
    // The 429 window of the signed-in browser's product pages: its length
    // while it waits for the first load, then its end.
    int m_throttlePendingSeconds = 0;
    std::optional<Clock::time_point> m_throttleEnd;
    // The 429 answers given: how many, and when (ms since start).
    long m_throttled = 0;
    std::vector<long long> m_throttledAt;
    const Clock::time_point m_started = Clock::now();
    std::optional<Clock::time_point> m_sequenceOpensAt;
    long m_earlyApplies = 0;
};

std::string jsonString(const std::string &text);

} // namespace demosite
