/*
 * Runs an HTTP server on a thread of its own and keeps a copy of the requests it answers, for
 * tests to read while it runs. Routes are added through http(), then start() returns once the
 * server is listening; stop() ends the thread, and the destructor calls it. EchoServer builds on
 * this with one handler that describes the request as JSON.
 */
#include "testing/loopback_server.h"
#include "common/json/ordered_json.h"

#include <chrono>
#include <stdexcept>

namespace tolvo::testkit {

// A missing header and an empty one both give ""; headerValues() tells them apart with an empty
// list or one empty string.
std::string RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::headerValues(const std::string& name) const {
    std::vector<std::string> out;
    const auto [first, last] = headers.equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

LoopbackServer::LoopbackServer() {
    // Recorded just before the answer is written, so a client that has its answer always finds
    // its request in requests().
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        const auto q = req.target.find('?');
        // A target of "/mcp?a=1" gives the query "a=1"; without a question mark it stays empty.
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.headers = req.headers;
        r.body = req.body;
        r.parts = req.files;
        r.remoteAddr = req.remote_addr;
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(r));
    });
    // No SO_REUSEPORT: two servers must never share a port.
    server_.set_socket_options([](socket_t sock) {
        // Lets a fixed port be bound again soon after a stop, while old connections still linger
        // on it.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start(const std::string& host, int port) {
    host_ = host;
    if (port > 0) {
        if (!server_.bind_to_port(host_, port))
            throw std::runtime_error("cannot bind port " + std::to_string(port) + " on " + host_);
        port_ = port;
    } else {
        port_ = server_.bind_to_any_port(host_);
    }
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on " + host_);
    // The port is bound before the thread exists, so a failure reaches the caller as an exception
    // and baseUrl() is right from the start.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
    // Makes a second call harmless, as when the destructor follows an explicit stop(). The server
    // must stop before the join, since the thread runs until then.
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

std::string LoopbackServer::baseUrl() const {
    return "http://" + host_ + ":" + std::to_string(port_);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

EchoServer::EchoServer() {
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
        tolvo::common::OrderedJson headers = tolvo::common::OrderedJson::object();
        // A header sent twice keeps only its last value here, as one key holds one value.
        for (const auto& [k, v] : req.headers) headers[k] = v;
        const auto q = req.target.find('?');
        tolvo::common::OrderedJson j{{"method", req.method},
                                     {"path", req.path},
                                     {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
                                     {"headers", headers},
                                     {"body", req.body}};
        // A multipart body reaches the library as its parts: each part by name, with its file name.
        if (!req.files.empty()) {
            tolvo::common::OrderedJson parts = tolvo::common::OrderedJson::object();
            for (const auto& [name, part] : req.files)
                parts[name] = {{"filename", part.filename}, {"content", part.content}};
            j["parts"] = parts;
        }
        res.set_content(j.dump(), "application/json");
    };
    auto& s = http();
    s.Get(".*", echo);
    s.Post(".*", echo);
    s.Put(".*", echo);
    s.Patch(".*", echo);
    s.Delete(".*", echo);
    s.Options(".*", echo);
}

}  // namespace tolvo::testkit
