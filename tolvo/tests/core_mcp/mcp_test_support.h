#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/event_loop.h"
#include "core/future.h"
#include "core/mcp/mcp_server.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo::mcp::testsupport {

struct HttpReply {
    int status = 0;
    std::string body;
    httplib::Headers headers;

    Json json() const { return Json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Ten ports of its own for each test process, so that parallel tests do not take each other's,
// below the system's range of ephemeral ports (32768 on), where the client sockets of other
// tests would take them now and then.
inline std::pair<int, int> privatePortRange() {
    const int first = 2000 + static_cast<int>(::getpid() % 1500) * 10;
    return {first, first + 9};
}

// Runs an HTTP exchange off the event loop while the loop keeps serving the server.
template <class F>
HttpReply exchange(int port, F send, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto done = runInBackground([port, send, timeout]() -> HttpReply {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(timeout);
        auto result = send(client);
        if (!result) return HttpReply{.status = -1, .body = httplib::to_string(result.error()), .headers = {}};
        return HttpReply{.status = result->status, .body = result->body, .headers = result->headers};
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return done.isReady(); },
                                  static_cast<int>(std::chrono::milliseconds(timeout).count()) + 5000));
    return done.value();
}

// A POST from a worker thread, for tests that hold several requests open at once.
inline HttpReply blockingPost(int port, const Json& body, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    auto result = client.Post("/mcp", headers, body.dump(), "application/json");
    if (!result) return HttpReply{.status = -1, .body = httplib::to_string(result.error()), .headers = {}};
    return HttpReply{.status = result->status, .body = result->body, .headers = result->headers};
}

// A client socket of the tests, for requests no HTTP library would send.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // False once the server has closed its side.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything the server sends until it closes the connection (at most `limit`).
    std::string readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::string out;
        char buffer[8192];
        for (;;) {
            pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return out + "<no end>";
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// A raw response split into its status and body (the body of a chunked reply joined).
struct RawReply {
    int status = 0;
    std::string body;

    Json json() const { return Json::parse(body, nullptr, false); }
};

inline RawReply parseRawReply(const std::string& raw) {
    RawReply reply;
    if (raw.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(raw.c_str() + 9);
    const auto headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return reply;
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// Sends `bytes` on a fresh connection off the event loop, which keeps serving, and reads the answer.
inline RawReply rawExchange(int port, std::string bytes) {
    auto done = runInBackground([port, bytes] {
        RawConnection connection(port);
        connection.send(bytes);
        return connection.readToEnd();
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return done.isReady(); }, 60000));
    return parseRawReply(done.value());
}

inline HttpReply post(int port, const std::string& body, httplib::Headers headers = {},
                      std::chrono::seconds timeout = std::chrono::seconds(60)) {
    return exchange(
        port, [=](httplib::Client& c) { return c.Post("/mcp", headers, body, "application/json"); }, timeout);
}

inline HttpReply post(int port, const Json& body, httplib::Headers headers = {},
                      std::chrono::seconds timeout = std::chrono::seconds(60)) {
    return post(port, body.dump(), std::move(headers), timeout);
}

inline Json message(Json id, const std::string& method, Json params = nullptr) {
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    if (!id.is_discarded()) j["id"] = id;
    j["method"] = method;
    if (!params.is_null()) j["params"] = std::move(params);
    return j;
}

// The answer to a probe client's "initialize" at the server on `port`; the session it opens is
// named in its Mcp-Session-Id header.
inline HttpReply initializeProbe(int port) {
    return post(port, message(1, "initialize",
                              Json{{"protocolVersion", "2025-06-18"},
                                   {"capabilities", Json::object()},
                                   {"clientInfo", {{"name", "probe"}, {"version", "1"}}}}));
}

inline Json notification(const std::string& method) {
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    j["method"] = method;
    return j;
}

// A server on the fake clock with the port file under a temporary APPDATA.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previousAppData_ = std::getenv("APPDATA") ? std::optional<std::string>(std::getenv("APPDATA")) : std::nullopt;
        ::setenv("APPDATA", appData.path().c_str(), 1);
        server = makeServer();
    }
    void TearDown() override {
        server.reset();
        if (previousAppData_) {
            ::setenv("APPDATA", previousAppData_->c_str(), 1);
        } else {
            ::unsetenv("APPDATA");
        }
    }

    std::unique_ptr<McpServer> makeServer(long pid = 0) {
        const auto [first, last] = privatePortRange();
        return std::make_unique<McpServer>(
            McpServerOptions{.clock = &clock, .timers = &clock, .firstPort = first, .lastPort = last, .pid = pid});
    }

    std::filesystem::path portFile() const { return appData.path() / "Tolvo" / "mcp.port"; }
    int port() const { return *server->port(); }

    // initialize; returns the session id.
    std::string initialize(Json capabilities = Json::object()) {
        Json params = Json::object();
        params["protocolVersion"] = "2025-06-18";
        params["capabilities"] = std::move(capabilities);
        params["clientInfo"] = Json{{"name", "probe"}, {"version", "2.1"}};
        auto reply = post(port(), message(1, "initialize", params));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.header("Mcp-Session-Id");
    }

    testkit::TempDir appData;
    FakeClock clock;
    std::unique_ptr<McpServer> server;

private:
    std::optional<std::string> previousAppData_;
};

}  // namespace tolvo::mcp::testsupport
