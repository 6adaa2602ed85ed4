#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvo::testkit {

// One request as the server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;   // raw query text, without "?"
    std::string target;  // the request line's target as sent: path and query, escapes as they came
    httplib::Headers headers;
    std::string body;
    httplib::MultipartFormDataMap parts;  // a multipart body by part name (the body is then empty)
    std::string remoteAddr;

    std::string header(const std::string& name) const;
    // Every value of a header that arrived more than once, in the order received.
    std::vector<std::string> headerValues(const std::string& name) const;
};

// An HTTP server on a loopback address and a free port, serving from its own
// thread. Routes are added on `http()` before `start()`; every request that
// reaches the server is recorded.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& http() { return server_; }

    // Binds `host` (any 127.0.0.0/8 address) on `port`, or on a free port for 0, and starts serving.
    void start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();

    int port() const { return port_; }
    const std::string& host() const { return host_; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    httplib::Server server_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A loopback server that answers every request on every path with a JSON
// echo of what it received: {"method","path","query","headers","body"}.
class EchoServer : public LoopbackServer {
public:
    EchoServer();
};

}  // namespace tolvo::testkit
