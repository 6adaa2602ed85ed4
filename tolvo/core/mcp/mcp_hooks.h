#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

// What dispatch tells the audit log. The workspace's audit service implements it; every call
// returns at once and never fails the request it describes.
class McpAuditSink {
public:
    virtual ~McpAuditSink() = default;
    virtual void logInitialize(std::optional<std::string> clientName, std::optional<std::string> clientVersion,
                               std::optional<std::string> requestId) = 0;
    virtual void logToolList(std::int64_t count, std::optional<std::string> requestId,
                             std::optional<std::int64_t> workspaceId) = 0;
    virtual void logResourceList(std::int64_t count, std::optional<std::string> requestId,
                                 std::optional<std::int64_t> workspaceId) = 0;
    struct ResourceRead {
        Future<std::optional<std::int64_t>> collectionId;
        std::optional<std::int64_t> durationMs;
        std::optional<std::string> errorMessage;
        std::optional<std::string> requestId;
        bool success = false;
        std::string uri;
        std::optional<std::int64_t> workspaceId;
    };
    virtual void logResourceRead(ResourceRead entry) = 0;
    struct ToolCall {
        std::optional<Json> arguments;
        Future<std::optional<std::int64_t>> collectionId;
        std::optional<std::int64_t> durationMs;
        std::optional<std::string> errorMessage;
        std::optional<McpToolAuditExtras> extras;
        std::optional<std::string> requestId;
        bool success = false;
        std::string toolName;
        std::optional<std::int64_t> workspaceId;
    };
    virtual void logToolCall(ToolCall entry) = 0;
};

// Finds the collection that a resource read or a tool call concerns.
class McpAuditCollectionLookup {
public:
    virtual ~McpAuditCollectionLookup() = default;
    virtual Future<std::optional<std::int64_t>> resolveForResourceUri(const std::string& uri) = 0;
    virtual Future<std::optional<std::int64_t>> resolveForToolArgs(const Json& arguments) = 0;
};

// Refuses tools that the caller's workspace role may not use (throws McpToolError -32004).
class McpToolGate {
public:
    virtual ~McpToolGate() = default;
    virtual void enforce(const std::string& toolName) const = 0;
};

// Decides whether a client that has no session yet may connect. The lifecycle installs one that
// asks the user unless the user lets every client connect without asking.
class McpConnectionGate {
public:
    virtual ~McpConnectionGate() = default;
    // True while every client is let in without a question (and requests without a session
    // are served).
    virtual bool admitsEveryone() const = 0;
    // Asks whether the client named by its initialize's "clientInfo" may connect.
    virtual Future<bool> admit(const Json& clientInfo) = 0;
};

using WorkspaceIdGetter = std::function<std::optional<std::int64_t>()>;

}  // namespace tolvo::mcp
