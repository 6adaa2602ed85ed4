#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tolvo::testkit {

// A TCP server on 127.0.0.1 that answers every connection with fixed bytes, whatever they
// are (a response cut off in its head, a broken status line), once the request head arrived
// (at once to a TLS handshake, which no HTTP head begins with),
// and then closes it. For what a faulty server sends, which an HTTP server library would not.
class RawReplyServer {
public:
    // How each connection ends after the reply: closed in order, or reset (a TCP reset at once,
    // as a server that crashed or dropped the connection would).
    enum class Ending { close, reset };
    explicit RawReplyServer(std::string reply, Ending ending = Ending::close);
    ~RawReplyServer();
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_.load(); }

private:
    void serve();

    std::string reply_;
    Ending ending_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> serving_{-1};  // the connection being answered
    std::thread thread_;
};

}  // namespace tolvo::testkit
