#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "data/tables/nodes_table.h"
#include "features/scripts/data/models/ordered_text_map.h"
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

// The variables a send of node `nodeId` reads: its collection's, its folders' and its own over the
// active environment, and over those what scripts kept for the session. When the hierarchy cannot
// be read, `warning` is logged under `component` and the session's values alone are given.
// Blocks on the database.
OrderedTextMap hierarchyVariables(const McpToolDependencies& deps, std::int64_t nodeId, std::int64_t ws,
                                  const char* component, const std::string& warning);

// Where a request to `url` goes, for a question: " When sent, it goes to <host>." with `variables`
// substituted into the URL; nothing for an empty URL.
std::string destinationNote(const std::string& url, const OrderedTextMap& variables);

}  // namespace tolvo::mcp
