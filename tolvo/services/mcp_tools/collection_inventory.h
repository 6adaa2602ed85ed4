#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/tables/nodes_table.h"
#include "model/request_data.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// One request of a collection, with its stored request when it reads.
struct CollectionEndpoint {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<RequestData> request;
};

struct CollectionInventory {
    db::Node collection;
    std::vector<CollectionEndpoint> endpoints;  // depth-first in tree order
};

// The collection an agent named and its requests: the discovery listing when `idArg` is empty,
// the resolver's message or "Collection <arg> not found." when it names none. Blocks.
std::variant<McpToolResult, CollectionInventory> collectionInventory(const McpToolDependencies& deps,
                                                                     const std::string& idArg, std::int64_t ws);

}  // namespace tolvo::mcp
