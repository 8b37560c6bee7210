// vantrel-demo-site: a stand-in for the trial site, for trying the tool and for
// the integration tests and benchmarks. Serves list pages, product pages,
// pictures, a sign-in form and an apply endpoint, and reports what arrived at
// /stats. Listens on loopback only.

#include "catalogue.h"
#include "pages.h"
#include "pngimage.h"
#include "sitestate.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace demosite;

namespace {

struct Options
{
    std::string host = "127.0.0.1";
    int port = 0;
    int pages = 5;
    int perPage = 20;
    int delayMs = 0;
    std::string stallPrefix;
    std::string slowPrefix;
    int slowMs = 0;
    std::string password = "demo";
    int imageKb = 8;
    // Product pages and applies of a request without a live session go to
    // the sign-in page, as the real site's do once a session has ended.
    int requireSession = 0;
    // The sign-in form answers a good password as a success but starts no
    // session, as a site does whose sign-in wants one step more (a picture
    // check) before it counts.
    int signInNoSession = 0;
    // How long the site holds an apply to a Rushing product before it takes
    // it: the page says "抢购中…" to that session meanwhile.
    int holdApplySeconds = 3;
    // Seconds of 429 to the signed-in browser's product pages, from the
    // first one asked for.
    int throttleBrowserSeconds = 0;
    // How far the site's clock (its Date headers, --open-at) runs from the
    // real one.
    int clockOffsetMs = 0;
    // The moment, on the site's clock today, at which the products that
    // otherwise open on their third visit open; -1: none.
    int openAtSecondOfDay = -1;
};

const char *const kUsage = "usage: vantrel-demo-site [options]\n"
                           "  --port N           port to listen on (0, the default: any free port)\n"
                           "  --host H           loopback address to listen on (default 127.0.0.1)\n"
                           "  --pages N          list pages per category and sort (default 5)\n"
                           "  --per-page N       products per list page (default 20)\n"
                           "  --delay-ms N       delay every answer by N ms\n"
                           "  --slow-prefix P    with --slow-ms: delay only requests whose path starts with P\n"
                           "  --slow-ms N        delay of the --slow-prefix requests\n"
                           "  --stall-prefix P   requests whose path starts with P never answer (until shutdown)\n"
                           "  --password P       password every demo account accepts (default \"demo\")\n"
                           "  --image-kb N       approximate thumbnail size in KiB (default 8)\n"
                           "  --require-session 1  product pages and applies without a live session\n"
                           "                     redirect to /login (default 0: anonymous pages are served)\n"
                           "  --signin-no-session 1  a good sign-in answers as a success but starts no session\n"
                           "  --hold-apply N     an apply to a rushing product is pending N seconds before it is\n"
                           "                     taken (default 3; 0: at once); other products take it at once\n"
                           "  --throttle-browser N  answer the product pages of signed-in sessions 429 (with\n"
                           "                     Retry-After) for N seconds from the first one asked for\n"
                           "  --clock-offset-ms N  the site's clock (its Date headers) runs N ms off the real one\n"
                           "  --open-at HH:MM:SS products ending in 4 open at that moment of the site's clock today\n"
                           "                     instead of on their third visit\n"
                           "The first line on standard output is \"listening on http://HOST:PORT/\".\n"
                           "/stats answers JSON counters; POST /stats/reset clears them.\n"
                           "POST /control/open?id=N opens product N now (its opening and first apply show in /stats).\n"
                           "POST /control/expire ends every session.\n"
                           "POST /control/throttle-browser?seconds=N answers signed-in product pages 429 for N s.\n";

// "HH:MM:SS" as seconds of the day.
bool parseTimeOfDay(const std::string &text, int &seconds)
{
    int h = 0;
    int m = 0;
    int sec = 0;
    char end = 0;
    if (text.size() != 8 || std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &end) != 3 || h < 0 || h > 23
        || m < 0 || m > 59 || sec < 0 || sec > 59)
        return false;
    seconds = h * 3600 + m * 60 + sec;
    return true;
}

// The site's clock: the real one, offsetMs off.
std::chrono::system_clock::time_point siteNow(int offsetMs)
{
    return std::chrono::system_clock::now() + std::chrono::milliseconds(offsetMs);
}

// A Date header's value for a moment, in HTTP's one fixed form.
std::string httpDate(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
        months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buf;
}

// The steady moment at which the site's clock reads secondOfDay today (its
// local time).
std::chrono::steady_clock::time_point siteMomentToday(int secondOfDay, int offsetMs)
{
    const auto site = siteNow(offsetMs);
    const std::time_t t = std::chrono::system_clock::to_time_t(site);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = secondOfDay / 3600;
    local.tm_min = secondOfDay / 60 % 60;
    local.tm_sec = secondOfDay % 60;
    local.tm_isdst = -1;
    const auto target = std::chrono::system_clock::from_time_t(std::mktime(&local));
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(target - site);
}

// Judges the text alone and looks up no names: other than "localhost", a host name is refused even
// if it would resolve to a loopback address.
bool isLoopback(const std::string &host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool parseInt(const std::string &text, int min, int max, int &out)
{
    // A sign only where the range has room below zero.
    const bool negative = min < 0 && !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 9)
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    const int v = negative ? -std::atoi(digits.c_str()) : std::atoi(digits.c_str());
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

bool parseOptions(int argc, char **argv, Options &o, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (name == "--help" || name == "-h") {
            error.clear();
            return false;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "missing value for " + name;
            return false;
        }
        bool ok = true;
        if (name == "--port")
            ok = parseInt(value, 0, 65535, o.port);
        else if (name == "--host")
            o.host = value;
        else if (name == "--pages")
            ok = parseInt(value, 1, 100000, o.pages);
        else if (name == "--per-page")
            ok = parseInt(value, 1, 10000, o.perPage);
        else if (name == "--delay-ms")
            ok = parseInt(value, 0, 600000, o.delayMs);
        else if (name == "--slow-ms")
            ok = parseInt(value, 0, 600000, o.slowMs);
        else if (name == "--slow-prefix")
            o.slowPrefix = value;
        else if (name == "--stall-prefix")
            o.stallPrefix = value;
        else if (name == "--password")
            o.password = value;
        else if (name == "--image-kb")
            ok = parseInt(value, 1, 4096, o.imageKb);
        else if (name == "--require-session")
            ok = parseInt(value, 0, 1, o.requireSession);
        else if (name == "--signin-no-session")
            ok = parseInt(value, 0, 1, o.signInNoSession);
        else if (name == "--hold-apply")
            ok = parseInt(value, 0, 86400, o.holdApplySeconds);
        else if (name == "--throttle-browser")
            ok = parseInt(value, 0, 86400, o.throttleBrowserSeconds);
        else if (name == "--clock-offset-ms")
            ok = parseInt(value, -43200000, 43200000, o.clockOffsetMs);
        else if (name == "--open-at")
            ok = parseTimeOfDay(value, o.openAtSecondOfDay);
        else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (!isLoopback(o.host)) {
        error = "refusing to listen on " + o.host + ": only loopback addresses are allowed";
        return false;
    }
    if (static_cast<long>(o.pages) * o.perPage > 99999) {
        error = "--pages times --per-page must stay below 100000";
        return false;
    }
    return true;
}

// Waits that end early when the server shuts down, so stalled and delayed
// workers never keep the process alive.
class StopSignal
{
public:
    // The flag is set under the mutex, so a waiter that has just tested it and is about to sleep
    // cannot miss the wake-up. It is never cleared: later waits return at once, and calling this
    // twice is harmless.
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_cv.notify_all();
    }
    void waitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate ignores spurious wake-ups, which would otherwise cut a delay short.
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; });
    }
    void waitForever()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_stopped; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Guarded by m_mutex.
    bool m_stopped = false;
};

// Returns the first cookie of that name, or an empty string if there is none, which callers cannot
// tell from a cookie with an empty value. In "a=1; tnsid=xyz" the second part loses its leading
// space before the comparison and gives "xyz".
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    const std::string cookies = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        std::string part = cookies.substr(pos, end - pos);
        const auto first = part.find_first_not_of(' ');
        part = first == std::string::npos ? std::string() : part.substr(first);
        // The "=" belongs to the comparison, so a longer name that starts the same way, such as
        // "tnsid2", does not match.
        if (part.compare(0, name.size() + 1, name + "=") == 0)
            return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return std::string();
}

// Sign-in, sign-out and all session checks share this name.
const char *const kSessionCookie = "tnsid";
const char *const kHtml = "text/html; charset=utf-8";

// An empty prefix matches nothing rather than everything, which keeps unset prefix options
// inactive: --slow-ms without --slow-prefix delays no request.
bool startsWith(const std::string &text, const std::string &prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Returns 0 for unusable text. That is no product's id, so callers can pass it straight to
// Catalogue::product and get none. The routes match digits of any length; more than nine end up
// here as 0.
int productIdFrom(const std::string &text)
{
    int id = 0;
    return parseInt(text, 1, 999999999, id) ? id : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        if (!error.empty())
            std::cerr << "vantrel-demo-site: " << error << "\n";
        std::cerr << kUsage;
        return error.empty() ? 0 : 2;
    }

    // SIGTERM/SIGINT go to one thread that stops the server; every other
    // thread (the server's workers included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const Catalogue catalogue(options.pages, options.perPage);
    SiteState state(options.password, options.holdApplySeconds);
    state.throttleBrowserFromFirstLoad(options.throttleBrowserSeconds);
    if (options.openAtSecondOfDay >= 0)
        state.openSequenceAt(siteMomentToday(options.openAtSecondOfDay, options.clockOffsetMs));
    StopSignal stopSignal;
    const int imageBytes = options.imageKb * 1024;

    httplib::Server server;
    // Stalled requests and browsers' idle keep-alive connections each hold a
    // worker; a small pool would make the whole site look stalled.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_keep_alive_timeout(2);

    const std::string bindHost = options.host == "localhost" ? "127.0.0.1" : options.host;
    const std::string fallbackHost = bindHost.find(':') != std::string::npos ? "[" + bindHost + "]" : bindHost;

    // Links are built from the address the site listens on: a Host header is
    // whatever the client chose to send.
    auto siteBase = [&fallbackHost](const httplib::Request &, int port) {
        return "http://" + fallbackHost + ":" + std::to_string(port) + "/";
    };
    int boundPort = 0;

    server.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &) {
        // The control endpoints stay prompt whatever the slow-answer options say.
        if (startsWith(req.path, "/stats") || startsWith(req.path, "/control/"))
            return httplib::Server::HandlerResponse::Unhandled;
        state.countRequest(classifyPath(req.path));
        if (startsWith(req.path, options.stallPrefix))
            stopSignal.waitForever();
        if (options.delayMs > 0)
            stopSignal.waitFor(options.delayMs);
        if (options.slowMs > 0 && startsWith(req.path, options.slowPrefix))
            stopSignal.waitFor(options.slowMs);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Every answer says the time on the site's clock, as web servers do.
    server.set_post_routing_handler([&](const httplib::Request &, httplib::Response &res) {
        res.set_header("Date", httpDate(siteNow(options.clockOffsetMs)));
    });

    server.Get("/", [&](const httplib::Request &req, httplib::Response &res) {
        res.set_content(homePage(siteBase(req, boundPort)), kHtml);
    });

    server.Get(R"(/(\d+_\d+_\d+_\d+\.html))", [&](const httplib::Request &req, httplib::Response &res) {
        const auto address = parseListAddress(req.matches[1]);
        if (!address) {
            res.status = 404;
            res.set_content(notFoundPage(), kHtml);
            return;
        }
        const int pages = catalogue.pageCount(address->category, address->sort, address->form);
        res.set_content(listPage(siteBase(req, boundPort), *address, pages, catalogue.page(*address)), kHtml);
    });

    server.Get(R"(/goods/(\d+)\.html)", [&](const httplib::Request &req, httplib::Response &res) {
        const auto product = catalogue.product(productIdFrom(req.matches[1]));
        if (!product) {
            res.status = 404;
            res.set_content(notFoundPage(), kHtml);
            return;
        }
        // A site that tells a visitor to slow down, with the seconds to wait.
        if (const auto left = state.browserThrottled(cookieValue(req, kSessionCookie))) {
            res.status = 429;
            res.set_header("Retry-After", std::to_string(*left));
            res.set_header("Cache-Control", "no-store");
            res.set_content(tooManyRequestsPage(), kHtml);
            return;
        }
        if (options.requireSession && !state.hasSession(cookieValue(req, kSessionCookie))) {
            state.countSignedOutRedirect();
            res.set_redirect("/login", 302);
            return;
        }
        const auto button = state.visitDetail(*product, cookieValue(req, kSessionCookie));
        res.set_header("Cache-Control", "no-store");
        res.set_content(detailPage(siteBase(req, boundPort), *product, button), kHtml);
    });

    server.Get(R"(/images/thumb/(\d+)\.png)", [&](const httplib::Request &req, httplib::Response &res) {
        const int id = productIdFrom(req.matches[1]);
        if (!catalogue.product(id)) {
            res.status = 404;
            return;
        }
        res.set_content(productPng(id, 0, imageBytes), "image/png");
    });

    server.Get(R"(/images/goods/(\d+)-([1-3])\.png)", [&](const httplib::Request &req, httplib::Response &res) {
        const int id = productIdFrom(req.matches[1]);
        if (!catalogue.product(id)) {
            res.status = 404;
            return;
        }
        res.set_content(productPng(id, std::stoi(req.matches[2]), imageBytes * 2), "image/png");
    });

    server.Get("/login", [&](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(loginPage(req.has_param("error")), kHtml);
    });

    server.Post("/login", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string session = state.signIn(req.get_param_value("username"), req.get_param_value("password"));
        if (session.empty()) {
            res.set_redirect("/login?error=1", 302);
            return;
        }
        // The same answer as a good sign-in, with a cookie that names no
        // live session.
        if (options.signInNoSession)
            state.signOut(session);
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Lax");
        res.set_redirect("/member", 302);
    });

    server.Get("/logout", [&](const httplib::Request &req, httplib::Response &res) {
        state.signOut(cookieValue(req, kSessionCookie));
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0");
        res.set_redirect("/login", 302);
    });

    server.Get("/member", [&](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(memberPage(state.userOf(cookieValue(req, kSessionCookie))), kHtml);
    });

    server.Post("/apply", [&](const httplib::Request &req, httplib::Response &res) {
        const auto product = catalogue.product(productIdFrom(req.get_param_value("id")));
        if (!product) {
            res.status = 404;
            res.set_content(R"({"ok":false,"message":"商品不存在"})", "application/json; charset=utf-8");
            return;
        }
        if (options.requireSession && !state.hasSession(cookieValue(req, kSessionCookie))) {
            state.countSignedOutRedirect();
            res.set_redirect("/login", 302);
            return;
        }
        const auto caption = state.apply(*product, cookieValue(req, kSessionCookie));
        if (!caption) {
            res.status = 403;
            res.set_content(R"({"ok":false,"message":"请先登录"})", "application/json; charset=utf-8");
            return;
        }
        // The caption is the button's for this session now, which the page
        // puts on its button.
        res.set_content(R"({"ok":true,"message":"申请已提交","caption":)" + jsonString(*caption) + "}",
            "application/json; charset=utf-8");
    });

    server.Get("/stats", [&](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(state.statsJson(), "application/json; charset=utf-8");
    });

    // Opens a product at a moment the caller chooses (tests, benchmarks).
    server.Post("/control/open", [&](const httplib::Request &req, httplib::Response &res) {
        const int id = productIdFrom(req.get_param_value("id"));
        if (!catalogue.product(id)) {
            res.status = 404;
            res.set_content(R"({"ok":false})", "application/json; charset=utf-8");
            return;
        }
        state.open(id);
        res.set_content(R"({"ok":true})", "application/json; charset=utf-8");
    });

    // Ends every session, as the real site does at night or on a password
    // change: the next signed-in page load lands on the sign-in page.
    server.Post("/control/expire", [&](const httplib::Request &, httplib::Response &res) {
        const int ended = state.signOutAll();
        res.set_content("{\"ok\":true,\"ended\":" + std::to_string(ended) + "}", "application/json; charset=utf-8");
    });

    server.Post("/control/throttle-browser", [&](const httplib::Request &req, httplib::Response &res) {
        int seconds = 0;
        if (!parseInt(req.get_param_value("seconds"), 0, 86400, seconds)) {
            res.status = 400;
            res.set_content(R"({"ok":false})", "application/json; charset=utf-8");
            return;
        }
        state.throttleBrowserNow(seconds);
        res.set_content(R"({"ok":true})", "application/json; charset=utf-8");
    });

    server.Post("/stats/reset", [&](const httplib::Request &, httplib::Response &res) {
        state.reset();
        res.set_content(R"({"ok":true})", "application/json; charset=utf-8");
    });

    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty() && res.status == 404)
            res.set_content(notFoundPage(), kHtml);
    });

    if (options.port == 0) {
        boundPort = server.bind_to_any_port(bindHost);
    } else if (server.bind_to_port(bindHost, options.port)) {
        boundPort = options.port;
    }
    if (boundPort <= 0) {
        std::cerr << "vantrel-demo-site: cannot listen on " << fallbackHost << ":" << options.port << "\n";
        return 1;
    }

    std::atomic<bool> signalled{false};
    std::thread signalThread([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        stopSignal.stop();
        server.stop();
    });

    std::cout << "listening on http://" << fallbackHost << ":" << boundPort << "/" << std::endl;

    const bool ok = server.listen_after_bind();
    // listen_after_bind also returns when the socket fails; release the
    // signal thread in that case so the process can end.
    stopSignal.stop();
    if (!signalled)
        pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    return ok ? 0 : 1;
}
