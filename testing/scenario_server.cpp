/*
 * Registers a fixed set of routes whose behaviour a client picks through the URL: a status, a
 * delay, a chain of redirects, cookies, or an echo of the request. The handlers are lambdas bound
 * to six HTTP methods each, with a catch-all behind them. Apart from the /slow counters, which are
 * atomic because handlers run in parallel, no handler keeps state between requests.
 */
#include "testing/scenario_server.h"

#include <chrono>
#include <thread>

namespace tolvo::testkit {
namespace {

// "/status/404" with the prefix "/status/" gives 404. The path must start with the prefix and
// continue with a digit, which the \d+ route patterns ensure.
int numberAfter(const std::string& path, const std::string& prefix) {
    return std::stoi(path.substr(prefix.size()));
}

}  // namespace

ScenarioServer::ScenarioServer() {
    auto& s = http();
    // A sleeping handler occupies its worker thread, so the pool's size limits how many /slow and
    // /delay requests can overlap.
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.set_tcp_nodelay(true);
    const auto status = [](const httplib::Request& req, httplib::Response& res) {
        const int code = numberAfter(req.path, "/status/");
        res.status = code;
        res.set_content("status " + std::to_string(code), "text/plain");
    };
    const auto delay = [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(numberAfter(req.path, "/delay/")));
        res.set_content("late", "text/plain");
    };
    const auto redirect = [](const httplib::Request& req, httplib::Response& res) {
        // Counts down one hop per request: /redirect/2 leads to /redirect/1, then to /redirect/0,
        // which answers 200, so n is the number of redirects followed.
        const int n = numberAfter(req.path, "/redirect/");
        if (n == 0) {
            res.set_content("done", "text/plain");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/redirect/" + std::to_string(n - 1));
        res.set_content("moved", "text/plain");
    };
    const auto cookieSet = [](const httplib::Request& req, httplib::Response& res) {
        // One Set-Cookie line per parameter: ?a=1&b=2 sets two cookies.
        for (const auto& [k, v] : req.params) res.set_header("Set-Cookie", k + "=" + v + "; Path=/");
        res.set_content("set", "text/plain");
    };
    const auto cookieEcho = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    };
    const auto slow = [this](const httplib::Request&, httplib::Response& res) {
        const int now = ++inFlight_;
        int seen = maxInFlight_.load();
        // Raises the maximum without a lock. A failed exchange reloads seen: with now at 3, if
        // another thread has just stored 4, the loop ends and 4 stays.
        while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_.load()));
        // Lowered only after the hold, so requests that overlap in the sleep are counted together.
        --inFlight_;
        res.set_content(R"({"slow":true})", "application/json");
    };
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
        // Returned as a header because the response's own Content-Type is always text/plain.
        res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
        if (!req.is_multipart_form_data()) {
            res.set_content(req.body, "text/plain");
            return;
        }
        std::string fields;
        // Parts a and b holding 1 and 2 come back as "a=1\nb=2\n"; file names and part types are
        // left out.
        for (const auto& [name, file] : req.files) fields += name + "=" + file.content + "\n";
        res.set_content(fields, "text/plain");
    };
    const auto peer = [](const httplib::Request& req, httplib::Response& res) {
        // The client's port identifies its connection: the same number on consecutive requests
        // shows that the connection was reused.
        res.set_content(std::to_string(req.remote_port), "text/plain");
    };
    const auto vary = [](const httplib::Request&, httplib::Response& res) {
        // set_header adds rather than replaces, so the response carries two separate Vary lines.
        res.set_header("Vary", "Accept");
        res.set_header("Vary", "Origin");
        res.set_content("v", "text/plain");
    };
    const auto plain = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"ok":true,"path":")" + req.path + "\"}", "application/json");
    };
    const auto every = [&s](const std::string& pattern, const httplib::Server::Handler& h) {
        s.Get(pattern, h);
        s.Post(pattern, h);
        s.Put(pattern, h);
        s.Patch(pattern, h);
        s.Delete(pattern, h);
        s.Options(pattern, h);
    };
    every(R"(/status/\d+)", status);
    every(R"(/delay/\d+)", delay);
    every(R"(/redirect/\d+)", redirect);
    every("/cookie/set", cookieSet);
    every("/cookie/echo", cookieEcho);
    every("/slow", slow);
    every("/echo", echo);
    every("/peer", peer);
    every("/vary", vary);
    // Must stay last: httplib takes the first pattern that matches, in order of registration, so
    // this one would otherwise hide the routes above.
    every(".*", plain);
}

}  // namespace tolvo::testkit
