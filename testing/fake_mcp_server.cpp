/*
 * Imitates an MCP endpoint over HTTP, with JSON-RPC posts, session ids and server-sent event
 * streams, and publishes its port in a file. Each request is recorded first and then routed by
 * path and method. Sessions, streams, scripted behaviour and recordings share one mutex, and one
 * condition variable signals changes to them. Handlers copy what they need under the lock and wait
 * or write without blocking others, so tests can script, delay or hold one method while other
 * traffic goes on.
 */
#include "testing/fake_mcp_server.h"

#include <algorithm>

#include <unistd.h>

#include <deque>
#include <fstream>
#include <random>
#include <thread>

namespace tolvo::testkit {
namespace {

using nlohmann::json;

// Compared with the body size in bytes using "greater than", so a body of exactly 1048576 bytes
// still passes.
constexpr size_t kBodyLimit = 1048576;
// Ten sessions may exist at once; an eleventh initialize gets 429 until one is deleted or all are
// forgotten.
constexpr size_t kSessionCap = 10;
constexpr size_t kStreamsPerSession = 5;
// Far more often than the application's 30 seconds, so that a client that
// went away is noticed while a test still runs.
constexpr std::chrono::milliseconds kHeartbeat{200};

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

json rpcError(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// Recognises a client's reply to a server request: {"id":3,"result":{}} counts, but {"id":3} alone
// does not and is later answered as a request without a method.
bool isClientResponse(const json& m) {
    const bool noMethod = !m.contains("method") || m["method"].is_null();
    const bool hasId = m.contains("id") && !m["id"].is_null();
    return noMethod && hasId && (m.contains("result") || m.contains("error"));
}

}  // namespace

// Shared by the session that feeds it and the HTTP response that drains it, so either may let go
// first. Both fields are guarded by the server's mutex.
struct FakeMcpServer::Stream {
    std::deque<std::string> pending;
    bool closed = false;
};

FakeMcpServer::FakeMcpServer(std::filesystem::path appData) : appData_(std::move(appData)) {}

FakeMcpServer::~FakeMcpServer() {
    // The handlers capture this object, so they must have ended before its members go.
    stop();
}

std::filesystem::path FakeMcpServer::portFilePath() const {
    return appData_ / "Tolvo" / "mcp.port";
}

int FakeMcpServer::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

void FakeMcpServer::install(LoopbackServer& server) {
    auto& http = server.http();
    // Enough workers for held event streams next to the posts.
    http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One request per connection, so that idle kept-alive connections do not occupy workers that
    // streams and posts need.
    http.set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    // Catch-all patterns send even wrong paths and methods through handle(), which records them
    // and chooses the error answer.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Patch(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
}

void FakeMcpServer::start() {
    auto server = std::make_unique<LoopbackServer>();
    install(*server);
    server->start("127.0.0.1");
    {
        // The port is set before the file is written, because writePortFile() reads it through
        // port(). That call locks too, so this lock has to end first.
        std::lock_guard lock(mutex_);
        port_ = server->port();
    }
    server_ = std::move(server);
    writePortFile();
}

// Does nothing when no server is running. The mutex is taken only after the server has stopped,
// since finishing handlers need it. Holds are cleared here, while recorded requests and issued
// session ids survive.
void FakeMcpServer::stop() {
    if (!server_) return;
    releaseHeld();  // the server waits for its handlers when it stops
    closeAllStreams();
    server_->stop();
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove(portFilePath(), ignored);
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

void FakeMcpServer::restartOnNewPort() {
    // The new server binds while the old one still holds its port, so the two ports differ.
    auto next = std::make_unique<LoopbackServer>();
    install(*next);
    next->start("127.0.0.1");
    // Also removes the old port file and all sessions, so clients must read the new file and
    // initialize again.
    stop();
    {
        std::lock_guard lock(mutex_);
        port_ = next->port();
    }
    server_ = std::move(next);
    writePortFile();
}

// Clearing the map does not free streams in use: each response keeps its own reference and sees
// the closed flag. Afterwards an old id gets 404 on a stream request, while a post simply counts
// as having no session.
void FakeMcpServer::forgetSessions() {
    closeAllStreams();
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

// Only marks and wakes. The open-stream count drops later, when each response winds down, which
// waitForStreams(0, ...) can wait for.
void FakeMcpServer::closeAllStreams() {
    std::lock_guard lock(mutex_);
    for (auto& [id, session] : sessions_) {
        for (auto& stream : session.streams) stream->closed = true;
    }
    changed_.notify_all();
}

void FakeMcpServer::writePortFile() {
    std::filesystem::create_directories(portFilePath().parent_path());
    std::ofstream out(portFilePath(), std::ios::binary | std::ios::trunc);
    // Two lines, the port and then the process id, with no newline at the end.
    out << port() << "\n" << ::getpid();
}

void FakeMcpServer::setHealthStatus(int status) {
    std::lock_guard lock(mutex_);
    healthStatus_ = status;
}

void FakeMcpServer::scriptReply(const std::string& method, int status, std::string body) {
    std::lock_guard lock(mutex_);
    // Used for one request only; scripting the same method again before that replaces the earlier
    // reply. Delays and holds, in contrast, stay in force.
    scripted_[method] = {status, std::move(body)};
}

void FakeMcpServer::delayReplies(const std::string& method, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[method] = delay;
}

void FakeMcpServer::holdReplies(const std::string& method) {
    std::lock_guard lock(mutex_);
    held_.insert(method);
}

void FakeMcpServer::releaseHeld() {
    std::lock_guard lock(mutex_);
    held_.clear();
    changed_.notify_all();
}

bool FakeMcpServer::waitForStreams(size_t count, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Waits for an exact count, so it serves for streams going away as well as for streams
    // opening.
    return changed_.wait_for(lock, wait, [&] { return openStreams_ == count; });
}

void FakeMcpServer::notify(const json& message) {
    const std::string frame = "event: message\ndata: " + message.dump() + "\n\n";
    std::lock_guard lock(mutex_);
    for (auto& [id, session] : sessions_) {
        for (auto& stream : session.streams) {
            if (stream->closed) continue;
            stream->pending.push_back(frame);
            // One message goes to the first open stream of each session, so a client with several
            // streams gets it once; sendRaw() writes to all of them.
            break;
        }
    }
    changed_.notify_all();
}

void FakeMcpServer::sendRaw(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    for (auto& [id, session] : sessions_) {
        for (auto& stream : session.streams) {
            if (!stream->closed) stream->pending.emplace_back(bytes);
        }
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> FakeMcpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<json> FakeMcpServer::postedMessages() const {
    std::vector<json> out;
    for (const auto& r : requests()) {
        if (r.method == "POST" && r.path == "/mcp") out.push_back(json::parse(r.body, nullptr, false));
    }
    for (auto& m : out) {
        // A body that is not JSON becomes null instead of being dropped, so positions still match
        // the order of the posts.
        if (m.is_discarded()) m = nullptr;
    }
    return out;
}

std::vector<std::string> FakeMcpServer::sessionIds() const {
    std::lock_guard lock(mutex_);
    return sessionIds_;
}

std::string FakeMcpServer::newSessionId() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(byte(random));
    // Sets the version and variant bits of a random UUID: 0xA7 in byte 6 becomes 0x47, and 0xE1 in
    // byte 8 becomes 0xA1. The hyphens below then give the usual 8-4-4-4-12 grouping.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[b[i] >> 4];
        id += hex[b[i] & 0x0F];
    }
    return id;
}

void FakeMcpServer::record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.headers = req.headers;
    r.body = req.body;
    r.remoteAddr = req.remote_addr;
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
    changed_.notify_all();
}

bool FakeMcpServer::waitForPosts(size_t count, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] {
        // Counts all posts to /mcp recorded so far, including malformed and refused ones, not just
        // those since the call.
        const auto posts = std::count_if(requests_.begin(), requests_.end(),
                                         [](const auto& r) { return r.method == "POST" && r.path == "/mcp"; });
        return static_cast<size_t>(posts) >= count;
    });
}

void FakeMcpServer::handle(const httplib::Request& req, httplib::Response& res) {
    record(req);
    // Checked ahead of the path, so a request with an Origin header is refused even for /health.
    if (req.has_header("Origin")) {
        sendJson(
            res, 403,
            {{"error", "origin_not_allowed"}, {"message", "This endpoint does not accept cross-origin requests."}});
        return;
    }
    if (req.path == "/health" && req.method == "GET") {
        std::lock_guard lock(mutex_);
        sendJson(res, healthStatus_, {{"status", "ok"}, {"port", port_}, {"pid", ::getpid()}});
        return;
    }
    if (req.path != "/mcp") {
        sendJson(res, 404, {{"error", "not_found"}, {"path", req.path}});
        return;
    }
    if (req.method == "POST") return handlePost(req, res);
    if (req.method == "GET") return handleStream(req, res);
    if (req.method == "DELETE") return handleDelete(req, res);
    res.status = 405;
    res.set_header("Allow", "POST, GET, DELETE");
}

void FakeMcpServer::handlePost(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kBodyLimit) {
        sendJson(res, 413, {{"error", "payload_too_large"}, {"limit", kBodyLimit}});
        return;
    }
    const json message = json::parse(req.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        // Protocol errors travel in a JSON-RPC body with HTTP status 200. An array of messages
        // ends up here too.
        sendJson(res, 200, rpcError(nullptr, -32700, "Parse error: top-level must be a JSON object"));
        return;
    }
    // Must precede the method check, because a client's reply has no method and would be answered
    // as invalid.
    if (isClientResponse(message)) {
        res.status = 202;
        return;
    }
    const auto method = message.value("method", json()).is_string() ? message["method"].get<std::string>() : "";
    const json id = message.contains("id") ? message["id"] : json();
    if (method.empty()) {
        sendJson(res, 200, rpcError(id, -32600, "Invalid Request: missing method"));
        return;
    }

    // These are filled under the lock on arrival and used after the waits, so a reply scripted
    // while a request is held does not affect that request.
    std::optional<std::chrono::milliseconds> delay;
    std::optional<std::pair<int, std::string>> script;
    std::optional<std::string> session;
    int port = 0;
    {
        std::lock_guard lock(mutex_);
        port = port_;
        if (auto d = delays_.find(method); d != delays_.end()) delay = d->second;
        if (auto s = scripted_.find(method); s != scripted_.end()) {
            script = s->second;
            scripted_.erase(s);
        }
        // The session is created before any delay or script applies, so even a scripted initialize
        // hands out an id in the header. At the cap, the request is refused at once and a script
        // for it is already used up.
        if (method == "initialize") {
            if (sessions_.size() >= kSessionCap) {
                sendJson(res, 429, rpcError(id, -32000, "Session limit reached"));
                return;
            }
            session = newSessionId();
            sessions_[*session];
            sessionIds_.push_back(*session);
            res.set_header("Mcp-Session-Id", *session);
        } else if (const auto named = req.get_header_value("Mcp-Session-Id"); sessions_.contains(named)) {
            session = named;
        }
    }
    if (delay) std::this_thread::sleep_for(*delay);
    {
        std::unique_lock lock(mutex_);
        // The wait is a safety net only: a client that never gives up fails its test instead of hanging it.
        changed_.wait_for(lock, std::chrono::minutes(2), [&] { return !held_.contains(method); });
    }
    if (script) {
        res.status = script->first;
        if (!script->second.empty()) res.set_content(script->second, "application/json");
        return;
    }
    // A notification gets 202 and no body. An explicit "id": null still counts as having an id and
    // gets a full answer.
    if (!message.contains("id")) {
        res.status = 202;
        return;
    }
    if (method == "resources/subscribe" && !session) {
        sendJson(res, 200,
                 rpcError(id, -32600, "resources/subscribe requires an initialized session. Call initialize first."));
        return;
    }
    sendJson(res, 200, answer(message, session, port));
}

// Echoes method, session and port so that a test can tell which server and session handled a call.
// The caller has made sure that the request has a string method and an id.
json FakeMcpServer::answer(const json& request, const std::optional<std::string>& session, int port) {
    const auto method = request["method"].get<std::string>();
    json result = {{"method", method}, {"session", session ? json(*session) : json()}, {"port", port}};
    if (method == "initialize") {
        result["protocolVersion"] = "2024-11-05";
        result["capabilities"] = {{"tools", {{"listChanged", true}}}};
        result["serverInfo"] = {{"name", "tolvo"}, {"version", "fake"}};
    }
    return {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", result}};
}

void FakeMcpServer::handleStream(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Mcp-Session-Id")) {
        sendJson(res, 400, {{"error", "missing_session_id"}});
        return;
    }
    const auto id = req.get_header_value("Mcp-Session-Id");
    auto stream = std::make_shared<Stream>();
    {
        std::lock_guard lock(mutex_);
        const auto session = sessions_.find(id);
        if (session == sessions_.end()) {
            sendJson(res, 404, {{"error", "unknown_session"}});
            return;
        }
        if (session->second.streams.size() >= kStreamsPerSession) {
            sendJson(res, 429, {{"error", "stream_limit_exceeded"}, {"limit", kStreamsPerSession}});
            return;
        }
        session->second.streams.push_back(stream);
        // Queued at once so that the first write does not have to wait for a message. Lines
        // starting with a colon are comments that event-stream clients ignore.
        stream->pending.push_back(": keepalive\n\n");
        ++openStreams_;
        changed_.notify_all();
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Mcp-Session-Id", id);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kHeartbeat, [&] { return stream->closed || !stream->pending.empty(); });
            // Closing wins over queued frames, which are then not sent; returning false ends the
            // response.
            if (stream->closed) return false;
            std::string out;
            for (auto& piece : stream->pending) out += piece;
            stream->pending.clear();
            // Unlocked before writing, so that a slow client cannot block the other handlers.
            lock.unlock();
            // A wait that ran out sends a comment instead, because only a failed write shows that
            // the client has gone.
            if (out.empty()) out = ": heartbeat\n\n";
            return sink.write(out.data(), out.size());
        },
        [this, stream, id](bool) {
            std::lock_guard lock(mutex_);
            stream->closed = true;
            --openStreams_;
            // Looks the session up again by id, since it may have been deleted or forgotten while
            // the stream was open.
            if (auto session = sessions_.find(id); session != sessions_.end()) {
                std::erase(session->second.streams, stream);
            }
            changed_.notify_all();
        });
}

void FakeMcpServer::handleDelete(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Mcp-Session-Id")) {
        sendJson(res, 400, {{"error", "missing_session_id"}});
        return;
    }
    std::lock_guard lock(mutex_);
    res.status = sessions_.erase(req.get_header_value("Mcp-Session-Id")) > 0 ? 204 : 404;
}

}  // namespace tolvo::testkit
