/*
 * Sends messages to the server by POST and keeps the session they belong to. All changing state is
 * guarded by mu_, which is held only for short reads and writes and never across a request or a
 * foreign callback. send() stores whatever session id a reply carries, and reinitialize() builds
 * on it: it drops the old session, replays the stored initialize and announces the new session.
 */
#include "http_transport.h"

#include "http_client.h"
#include "log.h"

namespace tolvo::bridge {
namespace {

constexpr std::string_view kInitializedNotification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

}  // namespace

HttpTransport::HttpTransport(std::string port, std::chrono::milliseconds postTimeout)
    : port_(std::move(port)), postTimeout_(postTimeout) {}

std::string HttpTransport::getPort() {
    std::lock_guard lock(mu_);
    return port_;
}

void HttpTransport::setPort(std::string port) {
    std::lock_guard lock(mu_);
    port_ = std::move(port);
}

std::string HttpTransport::getSessionID() {
    std::lock_guard lock(mu_);
    return sessionID_;
}

void HttpTransport::setInitRequest(std::string message) {
    std::lock_guard lock(mu_);
    initRequest_ = std::move(message);
}

void HttpTransport::setSseCancel(std::function<void()> cancel) {
    std::lock_guard lock(mu_);
    sseCancelFunc_ = std::move(cancel);
}

void HttpTransport::markSessionRefused(const std::string& sessionId) {
    std::lock_guard lock(mu_);
    refusedSessionID_ = sessionId;
}

bool HttpTransport::sessionRefused() {
    std::lock_guard lock(mu_);
    // The empty check matters because both ids start out empty, which would otherwise count as a
    // refusal.
    return !sessionID_.empty() && sessionID_ == refusedSessionID_;
}

void HttpTransport::waitForSession(CancelScope& run, std::chrono::milliseconds within) {
    // Registered before mu_ is taken, since an already cancelled scope runs this callback at once.
    // Taking mu_ inside it keeps the notification from falling between the waiter's check and its
    // sleep.
    const int wake = run.onCancel([this] {
        std::lock_guard lock(mu_);
        sessionStored_.notify_all();
    });
    {
        std::unique_lock lock(mu_);
        sessionStored_.wait_for(lock, within, [&] { return !sessionID_.empty() || run.cancelled(); });
    }
    // Called without mu_: it waits for running callbacks, and the one above needs that mutex.
    run.removeOnCancel(wake);
}

void HttpTransport::takeSessionId(const std::string& sessionId) {
    {
        std::lock_guard lock(mu_);
        sessionID_ = sessionId;
    }
    sessionStored_.notify_all();
    log::debug("Session ID: " + log::shortId(sessionId));
}

bool HttpTransport::sessionAnnounced() {
    std::lock_guard lock(mu_);
    return !sessionID_.empty() && sessionID_ == announcedSessionID_;
}

std::uint64_t HttpTransport::sessionGeneration() {
    std::lock_guard lock(mu_);
    return sessionGeneration_;
}

std::expected<Reply, Error> HttpTransport::send(std::string_view message,
                                                std::optional<std::chrono::milliseconds> within) {
    HttpRequest request;
    request.method = "POST";
    request.url = loopbackUrl(getPort(), "/mcp");
    request.body = std::string(message);
    request.timeout = within.value_or(postTimeout_);
    request.maxBodyBytes = kMaxReplyBytes;
    request.headers = {"Content-Type: application/json", "Accept: application/json"};
    // Without a session the header is left out, as for a replayed initialize.
    if (const auto session = getSessionID(); !session.empty()) request.headers.push_back("Mcp-Session-Id: " + session);

    auto response = performRequest(request);
    if (!response) return std::unexpected(response.error());
    if (const auto session = response->header("Mcp-Session-Id"); !session.empty()) takeSessionId(session);
    // Only a 202 without a body yields no reply; an empty body with another status yields an empty
    // string.
    if (response->status == 202 && response->body.empty()) return Reply();
    return Reply(std::move(response->body));
}

std::expected<void, Error> HttpTransport::reinitialize() {
    std::string initRequest;
    std::function<void()> cancelStream;
    {
        std::lock_guard lock(mu_);
        initRequest = initRequest_;
        // Cleared before the replay so that initialize goes out without the old id. This, the new
        // generation and the stream's end happen even when no initialize is stored.
        sessionID_.clear();
        ++sessionGeneration_;
        // Moved out so that it runs once and outside the lock, where it may call back into this
        // object.
        cancelStream = std::move(sseCancelFunc_);
        sseCancelFunc_ = nullptr;
    }
    if (cancelStream) cancelStream();
    if (initRequest.empty()) return std::unexpected(Error{"no cached initialize request"});

    log::info("Re-initializing session...");
    auto reply = send(initRequest);
    if (!reply) return std::unexpected(wrapError("re-initialize failed: ", reply.error()));
    if (!*reply) return std::unexpected(Error{"re-initialize returned empty response"});
    if (auto notified = send(kInitializedNotification); !notified) {
        return std::unexpected(wrapError("notifications/initialized failed: ", notified.error()));
    }
    {
        // Reached only after both messages went through, so a failed announcement leaves the new
        // session unmarked.
        std::lock_guard lock(mu_);
        announcedSessionID_ = sessionID_;
    }
    log::info("Session re-initialized successfully");
    return {};
}

}  // namespace tolvo::bridge
