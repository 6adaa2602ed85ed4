#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

// The one filter every answer to an agent passes at the server's boundary, whatever built it: a
// tool's result, a resource, a prompt, a question to the client's model, and what the audit log
// keeps of a call. It knows every secret value the workspace holds (read anew for each answer)
// and those the call itself reported (`McpToolAuditExtras::secretValues`: what a send resolved
// and sent), and masks each of them in every form a send or an echo gives it: as written,
// URL-encoded, JSON-escaped, in hex and in base64 at any offset. A tool, resource or prompt
// added later is covered without a rule of its own.
// A tool call as it leaves: its result, the arguments the audit log keeps, and the forms both
// were masked by.
struct McpFilteredCall {
    McpToolResult result;
    Json arguments;
    std::vector<std::string> forms;
};

class McpAnswerFilter {
public:
    // Every secret value of the workspace, with the texts a send derives from them (the
    // "user:password" of Basic credentials). Blocks on the database: it runs on a worker.
    using SecretValues = std::function<std::vector<std::string>(std::int64_t workspaceId)>;

    McpAnswerFilter() = default;
    explicit McpAnswerFilter(SecretValues values) : values_(std::move(values)) {}

    // Each answer masked, off the event loop. `workspaceId`: the workspace whose secrets count
    // (none: only `callSecrets`).
    // A tool's result (its texts and the bodies it keeps for the audit log) and its arguments,
    // masked by the workspace's secrets and by those the result reports.
    Future<McpFilteredCall> filterCall(McpToolResult result, Json arguments,
                                       std::optional<std::int64_t> workspaceId) const;
    Future<McpResourceResult> filter(McpResourceResult result, std::optional<std::int64_t> workspaceId) const;
    Future<McpPromptResult> filter(McpPromptResult result, std::optional<std::int64_t> workspaceId) const;
    // Every text of a JSON value (a request the server sends the client; a call's arguments).
    Future<Json> filter(Json value, std::optional<std::int64_t> workspaceId,
                        std::vector<std::string> callSecrets = {}) const;

    // The forms to mask for `values`, and `text` (JSON or not) with each of them masked.
    static std::vector<std::string> formsOf(const std::vector<std::string>& values);
    static std::string masked(std::string text, const std::vector<std::string>& forms);
    static Json masked(const Json& value, const std::vector<std::string>& forms);

private:
    std::vector<std::string> formsFor(std::optional<std::int64_t> workspaceId,
                                      const std::vector<std::string>& callSecrets) const;

    SecretValues values_;
};

}  // namespace tolvo::mcp
