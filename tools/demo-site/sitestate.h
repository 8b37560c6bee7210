#pragma once

#include "catalogue.h"
#include "pages.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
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
    explicit SiteState(std::string password);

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

    // Records an apply; false (counted as rejected) without a signed-in session.
    bool apply(int productId, const std::string &session);

    // Opens a product now, whatever its kind: from here on its page shows the
    // open button ("抢购成功" once the visitor applied). The moment, and the
    // first signed-in apply after it, are reported in /stats.
    void open(int productId);

    void countRequest(PathKind kind);
    // A product page or apply without a live session sent to the sign-in page.
    void countSignedOutRedirect();
    std::string statsJson() const;
    // Clears counters, visits and applies; sessions stay signed in.
    void reset();

private:
    long long millisSinceStart() const;

    const std::string m_password;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_sessions; // id -> user
    std::map<std::pair<std::string, int>, int> m_visits;
    std::set<std::pair<std::string, int>> m_applied;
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
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

std::string jsonString(const std::string &text);

} // namespace demosite
