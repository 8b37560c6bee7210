#include "sitestate.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

namespace demosite {

namespace {

// /stats lists the times of this many anonymous reads, then only counts.
constexpr size_t kMaxReadTimes = 100000;

// What /stats shows for a session: a salted digest, never the cookie value,
// which would let anyone who reads the statistics act as that session.
std::string sessionDigest(const std::string &session)
{
    // Drawn once per process, so a session keeps one digest for the whole run and its applies add
    // up under one key. A restart draws a new salt.
    static const unsigned long long salt = std::random_device{}() * 0x9e3779b97f4a7c15ULL;
    unsigned long long h = 1469598103934665603ULL ^ salt;
    for (const unsigned char c : session) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int k = 15; k >= 0; --k)
        out.push_back(hex[(h >> (k * 4)) & 0xf]);
    return out;
}

std::string newSessionId()
{
    // signIn calls this with its own m_mutex held, but the static device is shared by all
    // SiteState objects, so it needs a lock of its own.
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(mutex);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 8; ++i) {
        // Each draw gives four digits from its low 16 bits, lowest first: 0x1234 adds "4321".
        // Eight draws make 32 characters.
        const unsigned v = device();
        for (int k = 0; k < 4; ++k)
            id.push_back(hex[(v >> (k * 4)) & 0xf]);
    }
    return id;
}

// Blank input comes back empty, which signIn counts as a failure. For "  Ann " b is 2 and e is 4,
// so three characters are kept.
std::string trimmed(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

template <typename Key>
std::string jsonCounts(const std::map<Key, int> &counts)
{
    std::string out = "{";
    bool first = true;
    for (const auto &[key, n] : counts) {
        if (!first)
            out += ",";
        first = false;
        // JSON keys must be strings, so a count of 2 for product 7 is written "7":2.
        if constexpr (std::is_same_v<Key, int>)
            out += jsonString(std::to_string(key));
        else
            out += jsonString(key);
        out += ":" + std::to_string(n);
    }
    return out + "}";
}

} // namespace

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    // As signed values, the bytes of UTF-8 text from 0x80 up would be negative and fall under the
    // 0x20 test. Unsigned, they pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

const char *pathKindName(PathKind kind)
{
    switch (kind) {
    case PathKind::Home:
        return "home";
    case PathKind::List:
        return "list";
    case PathKind::Detail:
        return "detail";
    case PathKind::Image:
        return "image";
    case PathKind::Login:
        return "login";
    case PathKind::Member:
        return "member";
    case PathKind::Apply:
        return "apply";
    case PathKind::Other:
        return "other";
    }
    return "other";
}

PathKind classifyPath(const std::string &path)
{
    auto startsWith = [&path](const char *prefix) { return path.rfind(prefix, 0) == 0; };
    if (path == "/")
        return PathKind::Home;
    if (startsWith("/images/"))
        return PathKind::Image;
    if (startsWith("/goods/"))
        return PathKind::Detail;
    if (path == "/login" || path == "/logout")
        return PathKind::Login;
    if (path == "/member")
        return PathKind::Member;
    if (path == "/apply")
        return PathKind::Apply;
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0 && path.find('/', 1) == std::string::npos)
        return PathKind::List;
    return PathKind::Other;
}

SiteState::SiteState(std::string password, int holdApplySeconds)
    : m_password(std::move(password))
    , m_hold(std::chrono::seconds(holdApplySeconds))
{
}

// One password serves every name that is not blank, and it is compared untrimmed. Each success
// makes a new session, so a user can hold several at once.
std::string SiteState::signIn(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string name = trimmed(user);
    if (name.empty() || password != m_password) {
        ++m_signInsFailed;
        return std::string();
    }
    ++m_signInsOk;
    const std::string id = newSessionId();
    m_sessions[id] = name;
    return id;
}

// Visits and applies stay recorded under the old id. The next sign-in gets a new id, so that user
// starts again from zero visits and no applies. An unknown id changes nothing.
void SiteState::signOut(const std::string &session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(session);
}

int SiteState::signOutAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int ended = int(m_sessions.size());
    m_sessions.clear();
    return ended;
}

bool SiteState::hasSession(const std::string &session) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.count(session) > 0;
}

void SiteState::countSignedOutRedirect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_signedOutRedirects;
}

std::string SiteState::userOf(const std::string &session) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(session);
    return it == m_sessions.end() ? std::string() : it->second;
}

ApplyButton SiteState::visitDetail(const Product &product, const std::string &session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown or ended session counts as anonymous. Anonymous readers share one visit count per
    // product, so their third read in total opens a Sequence product for all of them.
    const std::string visitor = m_sessions.count(session) ? session : std::string();
    const int visits = ++m_visits[{visitor, product.id}];
    if (visitor.empty()) {
        ++m_anonymousReads;
        if (m_anonymousReadAt.size() < kMaxReadTimes)
            m_anonymousReadAt.push_back(millisSinceStart());
    }
    return buttonFor(product, visitor, visits, Clock::now());
}

ApplyButton SiteState::buttonFor(
    const Product &product, const std::string &visitor, int visits, Clock::time_point now) const
{
    // Only the session that applied sees its apply: "抢购中…" while the site
    // holds it, "抢购成功" once taken. Everybody else sees the product's own
    // caption.
    const auto apply = visitor.empty() ? m_takenAt.end() : m_takenAt.find({visitor, product.id});
    const bool applied = apply != m_takenAt.end();
    const bool taken = applied && apply->second <= now;
    const ApplyButton applyNow{taken ? "抢购成功" : applied ? "抢购中…" : "我要抢购", false};
    if (m_openedAt.count(product.id))
        return applyNow;
    switch (product.kind) {
    case ProductKind::Open:
    case ProductKind::Rushing:
        return applyNow;
    case ProductKind::Sequence:
        // Opens at the moment set, else on the third visit: the tool sees the
        // caption change between passes.
        if (m_sequenceOpensAt ? now < *m_sequenceOpensAt : visits <= 2)
            return {"即将上线", false};
        return applyNow;
    case ProductKind::Pending:
    case ProductKind::Chance:
        return {"还有机会", false};
    case ProductKind::Soon:
        return {"即将上线", false};
    case ProductKind::Ended:
        return {"活动结束", false};
    case ProductKind::Disabled:
        return {"活动结束", true};
    }
    return {"我要抢购", false};
}

std::optional<std::string> SiteState::apply(const Product &product, const std::string &session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end()) {
        ++m_appliesRejected;
        return std::nullopt;
    }
    ++m_appliesOk;
    ++m_appliesPerProduct[product.id];
    ++m_appliesPerSession[sessionDigest(session)];
    ++m_appliesPerUser[it->second];
    const Clock::time_point now = Clock::now();
    const auto visits = m_visits.find({session, product.id});
    const int seen = visits == m_visits.end() ? 0 : visits->second;
    // A product that has not opened yet takes no apply, as a real site's
    // does: pressing "即将上线" early wins nothing, and the product is
    // still there to apply for once it opens.
    if (buttonFor(product, session, seen, now).caption == std::string("即将上线")) {
        ++m_earlyApplies;
        return std::string("即将上线");
    }
    // A product opened by /control/open is taken at once, whatever its kind.
    const bool held = product.kind == ProductKind::Rushing && !m_openedAt.count(product.id);
    m_takenAt.emplace(Visit{session, product.id}, held ? now + m_hold : now);
    const bool openedAtAMoment
        = m_openedAt.count(product.id) || (product.kind == ProductKind::Sequence && m_sequenceOpensAt);
    if (openedAtAMoment && !m_firstApplyAt.count(product.id))
        m_firstApplyAt[product.id] = millisSinceStart();
    // The page's answer is what a reload would show, without counting a visit.
    return buttonFor(product, session, seen, now).caption;
}

void SiteState::open(int productId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first opening wins; a repeat must not move the moment that the first apply is compared
    // with.
    if (!m_openedAt.count(productId))
        m_openedAt[productId] = millisSinceStart();
}

void SiteState::openSequenceAt(Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sequenceOpensAt = at;
}

long long SiteState::millisSinceStart() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
}

void SiteState::countRequest(PathKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[kind];
}

std::string SiteState::statsJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out = "{";
    out += "\"signins\":{\"ok\":" + std::to_string(m_signInsOk) + ",\"failed\":" + std::to_string(m_signInsFailed)
        + "},";
    const Clock::time_point now = Clock::now();
    const auto pending
        = std::count_if(m_takenAt.cbegin(), m_takenAt.cend(), [now](const auto &apply) { return apply.second > now; });
    out += "\"applies\":{\"ok\":" + std::to_string(m_appliesOk) + ",\"rejected\":" + std::to_string(m_appliesRejected)
        + ",\"pending\":" + std::to_string(pending) + ",\"per_product\":" + jsonCounts(m_appliesPerProduct)
        + ",\"per_session\":" + jsonCounts(m_appliesPerSession) + ",\"per_user\":" + jsonCounts(m_appliesPerUser)
        + "},";
    out += "\"requests\":{";
    for (int k = 0; k <= static_cast<int>(PathKind::Other); ++k) {
        const auto kind = static_cast<PathKind>(k);
        const auto it = m_requests.find(kind);
        if (k)
            out += ",";
        out += jsonString(pathKindName(kind)) + ":" + std::to_string(it == m_requests.end() ? 0 : it->second);
    }
    out += "},";
    const auto images = m_requests.find(PathKind::Image);
    out += "\"images\":" + std::to_string(images == m_requests.end() ? 0 : images->second);
    out += ",\"sessions\":" + std::to_string(m_sessions.size());
    auto times = [](const std::map<int, long long> &at) {
        std::string json = "{";
        for (const auto &[id, ms] : at)
            json += (json.size() > 1 ? "," : "") + jsonString(std::to_string(id)) + ":" + std::to_string(ms);
        return json + "}";
    };
    out += ",\"opened_ms\":" + times(m_openedAt) + ",\"first_apply_ms\":" + times(m_firstApplyAt);
    out += ",\"early_applies\":" + std::to_string(m_earlyApplies);
    if (m_sequenceOpensAt)
        out += ",\"sequence_opens_ms\":"
            + std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(*m_sequenceOpensAt - m_started).count());
    out += ",\"signed_out_redirects\":" + std::to_string(m_signedOutRedirects);
    std::string readTimes;
    for (const long long ms : m_anonymousReadAt)
        readTimes += (readTimes.empty() ? "" : ",") + std::to_string(ms);
    out += ",\"anonymous_reads\":{\"count\":" + std::to_string(m_anonymousReads) + ",\"ms\":[" + readTimes + "]}";
    std::string throttledTimes;
    for (const long long ms : m_throttledAt)
        throttledTimes += (throttledTimes.empty() ? "" : ",") + std::to_string(ms);
    out += ",\"browser_throttled\":{\"count\":" + std::to_string(m_throttled) + ",\"ms\":[" + throttledTimes + "]}";
    return out + "}";
}

void SiteState::throttleBrowserFromFirstLoad(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_throttlePendingSeconds = seconds;
}

void SiteState::throttleBrowserNow(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_throttlePendingSeconds = 0;
    m_throttleEnd = Clock::now() + std::chrono::seconds(seconds);
}

std::optional<int> SiteState::browserThrottled(const std::string &session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (session.empty() || m_sessions.find(session) == m_sessions.end())
        return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (m_throttlePendingSeconds > 0) {
        m_throttleEnd = now + std::chrono::seconds(std::exchange(m_throttlePendingSeconds, 0));
    }
    if (!m_throttleEnd || now >= *m_throttleEnd)
        return std::nullopt;
    ++m_throttled;
    if (m_throttledAt.size() < kMaxReadTimes)
        m_throttledAt.push_back(millisSinceStart());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_throttleEnd - now).count();
    return static_cast<int>((left + 999) / 1000);
}

void SiteState::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_visits.clear();
    m_takenAt.clear();
    m_appliesPerProduct.clear();
    m_appliesPerSession.clear();
    m_appliesPerUser.clear();
    m_requests.clear();
    m_openedAt.clear();
    m_firstApplyAt.clear();
    m_earlyApplies = 0;
    m_signInsOk = m_signInsFailed = m_appliesOk = m_appliesRejected = 0;
    m_signedOutRedirects = 0;
    m_anonymousReads = 0;
    m_anonymousReadAt.clear();
    m_throttled = 0;
    m_throttledAt.clear();
}

} // namespace demosite
