#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "data/tables/nodes_table.h"
#include "model/request_data.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// A request node that an agent named, with its stored request read.
struct StoredRequest {
    std::int64_t id = 0;
    db::Node node;
    RequestData request;
};

// How a missing or unreadable stored request is reported.
enum class StoredRequestWording {
    // Executing tools: "Request <arg> has no request data." for an empty text,
    // "Failed to parse request data: <error>" for one that does not read.
    execution,
    // Briefs and sampling: "Request <arg> has no parseable request data." for both (blank counts
    // as missing).
    parseable,
};

// Resolves `idArg` among the shared requests of workspace `ws` and reads its stored request; the
// error result says why not. Blocks on the database.
std::variant<McpToolResult, StoredRequest> resolveStoredRequest(const McpToolDependencies& deps,
                                                                const std::string& idArg, std::int64_t ws,
                                                                StoredRequestWording wording);

}  // namespace tolvo::mcp
