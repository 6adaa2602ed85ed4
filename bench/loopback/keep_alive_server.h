#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tolvo::bench {

// A loopback HTTP/1.1 server for benchmarks that measures the client, not itself: every
// connection has a thread of its own that blocks in read (no polling, no sleeping between
// keep-alive requests), and every request gets the same answer on a connection kept open.
class KeepAliveServer {
public:
    explicit KeepAliveServer(std::string body, std::string contentType = "application/json");
    ~KeepAliveServer();
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The connections accepted since the last call.
    std::size_t takeConnections() { return accepted_.exchange(0); }
    std::size_t requestsServed() const { return served_.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    void forget(int fd);

    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> served_{0};
    std::mutex mu_;  // guards open_ and connections_
    std::set<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace tolvo::bench
