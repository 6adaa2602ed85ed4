#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/mcp/mcp_hooks.h"
#include "core/mcp/mcp_protocol.h"
#include "data/tables/nodes_table.h"
#include "model/request_data.h"

namespace tolvo {
class CollectionRepository;
class EnvironmentRepository;
class ResponseHistoryRepository;
}  // namespace tolvo

namespace tolvo::mcp {

// Whether a node lies beneath a collection the user shared with AI (its root collection, found
// within 16 parent links, has the flag). Blocks on the database: call it off the event loop.
class McpShareCheck {
public:
    explicit McpShareCheck(std::shared_ptr<CollectionRepository> collections) : collections_(std::move(collections)) {}
    bool isUnderSharedCollection(std::int64_t nodeId) const;

private:
    std::shared_ptr<CollectionRepository> collections_;
};

using ActiveEnvironmentIdGetter = std::function<std::optional<std::int64_t>()>;

struct McpResourceDependencies {
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<ResponseHistoryRepository> history;
    WorkspaceIdGetter workspaceId;
    ActiveEnvironmentIdGetter activeEnvironmentId;
};

// The application's resources, in the order the server lists and routes them.
std::vector<std::shared_ptr<McpResource>> buildMcpResources(const McpResourceDependencies& deps);

// A request as agents see it: the fields chosen for them, read from the stored request and
// never copied from the stored row, with every secret masked. Resources and tools alike.
Json requestViewForAgent(const RequestData& request);
// A node (collection, folder or request) as agents see it: its own fields, its auth, scripts and
// variables masked, and its request as `requestViewForAgent` shows it.
Json nodeViewForAgent(const db::Node& node);
// A node record as the node resources show it; nothing for a node of another type or one
// outside the shared collections.
std::optional<Json> describeNodeForAgent(const std::shared_ptr<CollectionRepository>& collections, std::int64_t nodeId,
                                         const std::string& type);

}  // namespace tolvo::mcp
