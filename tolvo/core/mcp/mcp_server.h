#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/future.h"
#include "core/mcp/http_listener.h"
#include "core/mcp/mcp_hooks.h"
#include "core/mcp/mcp_limits.h"
#include "core/mcp/mcp_ports.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/mcp_registries.h"
#include "core/mcp/rate_limiter.h"
#include "core/mcp/security/answer_filter.h"
#include "core/mcp/session_manager.h"
#include "core/timer.h"

class QObject;

namespace tolvo::mcp {

// A POST's body read as a JSON-RPC message (McpServer::readMessage): the message, or why it is
// none (nested too deep, or the parser's complaint).
struct McpReadMessage {
    Json message;
    bool tooDeep = false;
    std::optional<std::string> parseError;
    std::optional<Json> damagedId;  // with a parse error: the id read once the text is repaired
};

// One HTTP request as the router sees it (header names lower-cased).
struct McpHttpRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
    // The body already read on the HTTP worker that received it, so that the event loop never
    // parses a message (a body of 1 MiB may hold an object of any width); when unset (a request
    // made in-process) it is read where it is handled.
    std::shared_ptr<McpReadMessage> read;

    std::optional<std::string> header(const std::string& lowerName) const;
};

struct McpHttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;
    // Set for an accepted event stream: the HTTP worker sends what the writer queues and calls
    // `onStreamClosed` once the connection is done.
    std::shared_ptr<McpSseWriter> stream;
    std::function<void()> onStreamClosed;
};

struct McpServerOptions {
    Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
    // Both 0: a port the system picks (see McpPortRange::anyFree).
    int firstPort = McpPortRange{}.first;
    int lastPort = McpPortRange{}.last;
    // A request still unanswered after this long (a tool stuck behind a dialog, a slow reply)
    // gets a JSON-RPC error instead of holding its connection until the client gives up.
    std::chrono::milliseconds requestTimeout{kRequestAnswerLimit};
    std::chrono::milliseconds serverRequestTimeout{kServerRequestLimit};
    std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(30)};
    McpReadLimits readLimits{};
    long pid = 0;  // 0: this process
};

// The MCP server of the application: MCP's streamable-HTTP transport on 127.0.0.1 with /mcp and
// /health. HTTP workers hand every request to the event loop, where all server state lives.
class McpServer {
public:
    static constexpr std::size_t kMaxBodyBytes = 1048576;
    static constexpr std::size_t kStreamsPerSession = 5;

    explicit McpServer(McpServerOptions options);
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    static McpServer& instance();
    static void install(McpServer* server);

    // Binds the first free port of the range (or one the system picks), writes the port file and registers ping. Throws
    // when no port could be bound.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    std::optional<int> port() const { return port_; }
    long pid() const { return pid_; }
    std::size_t toolCount() const { return tools_.length(); }

    McpToolRegistry& tools() { return tools_; }
    McpResourceRegistry& resources() { return resources_; }
    McpPromptRegistry& prompts() { return prompts_; }
    McpRateLimiter& rateLimiter() { return rateLimiter_; }
    McpSessionManager& sessions() { return sessions_; }
    McpSubscriptionManager& subscriptions() { return subscriptions_; }

    void setAccessControl(std::shared_ptr<McpToolGate> gate) { accessControl_ = std::move(gate); }
    void setAuditService(std::shared_ptr<McpAuditSink> audit) { audit_ = std::move(audit); }
    void setAuditCollectionResolver(std::shared_ptr<McpAuditCollectionLookup> lookup) {
        auditCollections_ = std::move(lookup);
    }
    void setWorkspaceIdGetter(WorkspaceIdGetter getter) { workspaceId_ = std::move(getter); }
    void setConnectionGate(std::shared_ptr<McpConnectionGate> gate) { connectionGate_ = std::move(gate); }
    // What every answer to an agent is masked by: the workspace's secrets (none: only those a call
    // reports). Every tool result, resource, prompt and server request passes it.
    void setAnswerFilter(McpAnswerFilter filter) { answerFilter_ = std::move(filter); }
    bool hasAccessControl() const { return accessControl_ != nullptr; }
    bool hasAuditService() const { return audit_ != nullptr; }

    // To the first stream of every session that has one.
    void sendNotification(const std::string& method);
    // Asks the client on the session's first stream; settles with its whole response object or
    // fails with McpOutboundError.
    Future<Json> sendServerRequest(Json params, const std::shared_ptr<McpSession>& session);
    // Settles true once the session has an open event stream (at once when it has one), false
    // when none opened within `within`: a client that just initialised may not have opened its
    // stream yet when its first call already asks it something.
    Future<bool> whenStreamOpen(const std::shared_ptr<McpSession>& session, std::chrono::milliseconds within);
    // Server requests still waiting for their client's answer.
    std::size_t pendingServerRequestCount() const { return pendingServerRequests_.size(); }

    // The router; runs on the event loop.
    Future<McpHttpResponse> handleRequest(McpHttpRequest request);
    // A POST's body read as a message, as the HTTP worker that received it does (any thread).
    static McpReadMessage readMessage(const std::string& body);
    // One JSON-RPC request; nothing for notifications and id-less failures.
    Future<std::optional<Json>> dispatch(const JsonRpcRequest& request, std::shared_ptr<McpSession> session);

private:
    struct Stream {
        std::string sessionId;
        std::shared_ptr<McpSseWriter> writer;
        std::unique_ptr<Timer> heartbeat;
    };
    struct PendingServerRequest {
        Promise<Json> reply;
        std::unique_ptr<Timer> timeout;
    };
    struct HttpLink;
    struct StreamWaiter {
        std::string sessionId;
        Promise<bool> opened;
        std::unique_ptr<Timer> timeout;
    };

    // The refusals of a foreign origin or host and /health, answered on the HTTP worker itself:
    // a probe of another instance or of the bridge is answered while the event loop is busy.
    std::optional<McpHttpResponse> answerOffLoop(const McpHttpRequest& request) const;
    McpHttpResponse handleHealth(const McpHttpRequest& request) const;
    Future<McpHttpResponse> handlePost(const McpHttpRequest& request);
    McpHttpResponse refuseTooDeep(std::string_view body);
    Future<McpHttpResponse> openSession(const JsonRpcRequest& request);
    Future<McpHttpResponse> admitThenOpenSession(const JsonRpcRequest& request);
    bool asksBeforeConnecting() const;
    McpHttpResponse handleStreamOpen(const McpHttpRequest& request);
    McpHttpResponse handleDelete(const McpHttpRequest& request);
    bool hostAllowed(const McpHttpRequest& request) const;
    Future<McpHttpResponse> answerWithinTimeout(Future<std::optional<Json>> reply, std::optional<Json> id,
                                                McpHttpResponse base);

    Future<Json> initialize(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session);
    Future<Json> callTool(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session);
    Future<Json> readResource(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session);
    Future<Json> getPrompt(const JsonRpcRequest& request);
    Json subscribe(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session);
    Json unsubscribe(const JsonRpcRequest& request, const std::shared_ptr<McpSession>& session);
    std::string dedupKey(const std::shared_ptr<McpSession>& session, const JsonRpcRequest& request) const;

    void deliverClientResponse(const std::string& id, const Json& response);
    void closeStream(const std::shared_ptr<McpSseWriter>& writer);
    void closeAllStreams();
    void retireTimeout(std::uint64_t id);
    void listChanged(const std::string& kind);
    void flushListChanged();
    std::optional<std::int64_t> currentWorkspaceId() const;
    void serveHttp();

    Clock& clock_;
    TimerFactory& timers_;
    McpServerOptions options_;
    long pid_;
    std::unique_ptr<QObject> context_;

    bool running_ = false;
    std::optional<int> port_;
    std::unique_ptr<McpHttpListener> http_;
    std::thread httpThread_;
    std::shared_ptr<HttpLink> link_;

    McpSessionManager sessions_;
    McpToolRegistry tools_;
    McpResourceRegistry resources_;
    McpPromptRegistry prompts_;
    McpSubscriptionManager subscriptions_;
    McpDedupCache dedup_;
    McpRateLimiter rateLimiter_;

    std::shared_ptr<McpToolGate> accessControl_;
    std::shared_ptr<McpAuditSink> audit_;
    std::shared_ptr<McpAuditCollectionLookup> auditCollections_;
    std::shared_ptr<McpConnectionGate> connectionGate_;
    bool connectionQuestionOpen_ = false;
    WorkspaceIdGetter workspaceId_;
    McpAnswerFilter answerFilter_;

    std::map<McpSseWriter*, Stream> streams_;
    std::map<std::string, std::shared_ptr<PendingServerRequest>> pendingServerRequests_;
    std::set<std::string> pendingListChanges_;
    bool listChangeFlushQueued_ = false;
    std::uint64_t nextTimeoutId_ = 0;
    std::map<std::uint64_t, std::unique_ptr<Timer>> requestTimeouts_;
    std::map<std::uint64_t, StreamWaiter> streamWaiters_;
    std::uint64_t nextStreamWaiterId_ = 0;
};

// A server request that could not be delivered or answered.
class McpOutboundError : public std::runtime_error {
public:
    McpOutboundError(std::string kind, const std::string& message)
        : std::runtime_error("McpOutboundError(" + kind + "): " + message), kind_(std::move(kind)), message_(message) {}
    const std::string& kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    std::string kind_;
    std::string message_;
};

// The text of an error caught as an exception_ptr.
std::string errorText(const std::exception_ptr& error);

}  // namespace tolvo::mcp
