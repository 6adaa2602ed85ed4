#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// The desktop application's MCP server as tolvo-bridge sees it: the port file
// under an APPDATA folder, GET /health, and POST, GET (event stream) and
// DELETE on /mcp with sessions named by the Mcp-Session-Id header.
//
// Requests with an id get {"result": {"method", "session", "port"}} so that a
// test sees which server and session handled them; initialize also gets the
// usual protocolVersion, capabilities and serverInfo. Like the real server it
// never answers "not initialized": a stale session id is served without a
// session, and an event stream for it is refused with 404.
class FakeMcpServer {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{std::chrono::seconds(20)};

    explicit FakeMcpServer(std::filesystem::path appData);
    ~FakeMcpServer();
    FakeMcpServer(const FakeMcpServer&) = delete;
    FakeMcpServer& operator=(const FakeMcpServer&) = delete;

    // Listens on a free loopback port and writes the port file.
    void start();
    // Closes every event stream, stops listening and deletes the port file; sessions are forgotten.
    void stop();
    // Stops and starts again on a port that differs from the old one, as a restarted application.
    void restartOnNewPort();
    // Forgets every session and closes their streams, as a restart on the same port would.
    void forgetSessions();

    int port() const;
    std::filesystem::path portFilePath() const;

    void setHealthStatus(int status);
    // The next request of `method` gets this answer instead of the normal one.
    void scriptReply(const std::string& method, int status, std::string body);
    // Requests of `method` are answered only after `delay`.
    void delayReplies(const std::string& method, std::chrono::milliseconds delay);
    // Requests of `method` get no answer until `releaseHeld` or `stop`, so that only the client's
    // own time-out ends them, however slow the machine is.
    void holdReplies(const std::string& method);
    void releaseHeld();

    // Waits until exactly `count` event streams are open.
    bool waitForStreams(size_t count, std::chrono::milliseconds wait = kDefaultWait);
    // Sends a server message to the first open stream of every session.
    void notify(const nlohmann::json& message);
    // Writes raw bytes to every open stream.
    void sendRaw(std::string_view bytes);

    // Waits until `count` POSTs to /mcp have arrived in all, however slow the machine is.
    bool waitForPosts(size_t count, std::chrono::milliseconds wait = kDefaultWait);
    // Every request to /mcp and /health, across restarts, in arrival order.
    std::vector<RecordedRequest> requests() const;
    // The bodies of POST /mcp, parsed (null where they are no JSON).
    std::vector<nlohmann::json> postedMessages() const;
    // Session ids handed out, in order.
    std::vector<std::string> sessionIds() const;

private:
    struct Stream;
    struct Session {
        std::vector<std::shared_ptr<Stream>> streams;
    };

    void install(LoopbackServer& server);
    void handle(const httplib::Request& req, httplib::Response& res);
    void handlePost(const httplib::Request& req, httplib::Response& res);
    void handleStream(const httplib::Request& req, httplib::Response& res);
    void handleDelete(const httplib::Request& req, httplib::Response& res);
    nlohmann::json answer(const nlohmann::json& request, const std::optional<std::string>& session, int port);
    void record(const httplib::Request& req);
    void closeAllStreams();
    void writePortFile();
    std::string newSessionId();

    std::filesystem::path appData_;
    std::unique_ptr<LoopbackServer> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Session> sessions_;
    std::vector<std::string> sessionIds_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::pair<int, std::string>> scripted_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::set<std::string> held_;
    int healthStatus_ = 200;
    size_t openStreams_ = 0;
};

}  // namespace tolvo::testkit
