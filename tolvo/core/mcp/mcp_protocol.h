#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/future.h"

namespace tolvo::mcp {

// Every payload the server writes keeps its keys in the order it builds them.
using Json = tolvo::common::OrderedJson;

class McpServer;
class McpSession;

struct McpToolDescription {
    std::string name;
    std::string description;
    Json inputSchema = Json::object();

    Json toJson() const;
    bool operator==(const McpToolDescription&) const = default;
};

struct McpToolContent {
    std::string type = "text";
    std::string text;

    Json toJson() const;
    bool operator==(const McpToolContent&) const = default;
};

// The user's answer to the question a tool asked before it acted (a confirmation or a deletion
// dialog): the audit log keeps it as a row of its own.
struct McpConfirmationRecord {
    std::string title;    // the question's title ("Send request", "Delete REQUEST")
    std::string outcome;  // "approved", "denied", "timed out" or "no window"

    bool operator==(const McpConfirmationRecord&) const = default;
};

// What a tool kept for the audit log beside the text it returned; never sent to the client.
struct McpToolAuditExtras {
    std::optional<std::string> originalBody;
    std::optional<std::string> sanitizedBody;
    std::optional<std::int64_t> fieldsReplaced;
    // Values the tool knows to be secret (a secret variable's value, a stored credential) that
    // its arguments may hold under names no rule recognises: the audit log masks each of them.
    std::vector<std::string> secretValues{};
    std::optional<McpConfirmationRecord> confirmation{};

    bool operator==(const McpToolAuditExtras&) const = default;
};

struct McpToolResult {
    std::vector<McpToolContent> content;
    bool isError = false;
    std::optional<McpToolAuditExtras> auditExtras;

    static McpToolResult text(std::string text);
    // The message is passed through the error-message sanitiser first.
    static McpToolResult error(const std::string& message);
    static McpToolResult jsonWithAudit(std::string text, McpToolAuditExtras extras);

    Json toJson() const;
    bool operator==(const McpToolResult&) const = default;
};

struct McpResourceDescription {
    std::string uri;
    std::string name;
    std::string description;
    std::optional<std::string> mimeType;

    Json toJson() const;
    bool operator==(const McpResourceDescription&) const = default;
};

struct McpResourceContent {
    std::string uri;
    std::string text;
    std::string mimeType;

    Json toJson() const;
    bool operator==(const McpResourceContent&) const = default;
};

struct McpResourceResult {
    std::vector<McpResourceContent> contents;

    Json toJson() const;
    bool operator==(const McpResourceResult&) const = default;
};

struct McpPromptArgument {
    std::string name;
    std::string description;
    bool required = false;

    Json toJson() const;
    bool operator==(const McpPromptArgument&) const = default;
};

struct McpPromptDescription {
    std::string name;
    std::string description;
    std::vector<McpPromptArgument> arguments;

    Json toJson() const;
    bool operator==(const McpPromptDescription&) const = default;
};

struct McpPromptMessage {
    std::string role;
    std::string text;

    Json toJson() const;
    bool operator==(const McpPromptMessage&) const = default;
};

struct McpPromptResult {
    std::vector<McpPromptMessage> messages;
    std::optional<std::string> description;

    static McpPromptResult userPrompt(std::string text, std::optional<std::string> description);
    Json toJson() const;
    bool operator==(const McpPromptResult&) const = default;
};

// A JSON-RPC request as dispatch sees it. `fromJson` throws McpFormatError.
struct JsonRpcRequest {
    std::string method;
    Json params = Json::object();
    std::optional<Json> id;

    static JsonRpcRequest fromJson(const Json& object);
};

class McpFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal that dispatch answers with a JSON-RPC error of its own code.
class McpToolError : public std::runtime_error {
public:
    McpToolError(int code, std::string message);
    static McpToolError rateLimited(const std::string& detail);
    static McpToolError accessDenied(const std::string& detail);

    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_;
    std::string message_;
};

namespace rpc {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kSessionLimit = -32000;
inline constexpr int kPromptNotFound = -32001;
inline constexpr int kAccessDenied = -32004;
inline constexpr int kRateLimited = -32010;
}  // namespace rpc

// The two reply envelopes; "id" is always written, null when the request had none.
Json jsonRpcResult(const std::optional<Json>& id, Json result);
Json jsonRpcError(int code, const std::optional<Json>& id, const std::string& message);

// Whether a value may stand as a JSON-RPC id: a text, a number or null.
bool isValidJsonRpcId(const Json& id);

// A JSON value as the text that leaves the server. It never throws: every text a client, a
// stored row or a response brought in may hold bytes that are not UTF-8, and each such byte
// is written as U+FFFD. `indent` as for nlohmann's dump (-1: one line).
std::string wireText(const Json& value, int indent = -1);
std::string wireText(const nlohmann::json& value, int indent = -1);

// What a tool that needs its caller gets: the session the request arrived on, if any, and the
// server that holds that session's event streams (the way back to the client).
struct McpToolContext {
    std::shared_ptr<McpSession> session;
    McpServer* server = nullptr;
};

class McpTool {
public:
    virtual ~McpTool() = default;
    virtual const McpToolDescription& description() const = 0;
    virtual Future<McpToolResult> call(const Json& arguments) = 0;
};

// A tool that asks the calling client (sampling). A plain `call` runs it without a session.
class McpToolWithContext : public McpTool {
public:
    virtual Future<McpToolResult> callWithContext(const Json& arguments, const McpToolContext& context) = 0;
    Future<McpToolResult> call(const Json& arguments) override { return callWithContext(arguments, {}); }
};

class McpResource {
public:
    virtual ~McpResource() = default;
    virtual std::vector<McpResourceDescription> descriptions() const = 0;
    virtual bool matchesUri(const std::string& uri) const = 0;
    // Nothing when the URI names no existing item.
    virtual Future<std::optional<McpResourceResult>> read(const std::string& uri) = 0;
};

class McpPrompt {
public:
    virtual ~McpPrompt() = default;
    virtual const McpPromptDescription& description() const = 0;
    virtual Future<McpPromptResult> generate(const Json& arguments) = 0;
};

}  // namespace tolvo::mcp
