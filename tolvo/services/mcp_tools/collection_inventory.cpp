/*
 * Turns an agent's collection argument into either a finished tool reply (discovery text or an
 * error) or the collection with its requests, built from one load of the workspace's nodes after
 * the resolver has settled the id.
 */
#include "services/mcp_tools/collection_inventory.h"

#include "repository/collections/collection_repository.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/workspace_nodes.h"

namespace tolvo::mcp {

std::variant<McpToolResult, CollectionInventory> collectionInventory(const McpToolDependencies& deps,
                                                                     const std::string& idArg, std::int64_t ws) {
    if (idArg.empty()) return McpToolResult::text(McpDiscoveryHelper::collectionDiscoveryText(*deps.collections, ws));
    std::int64_t id = 0;
    try {
        // The resolver throws for an unknown name as well as an ambiguous one; either message
        // becomes the error reply here, so callers see no exception from the lookup.
        id = deps.resolver->resolveCollection(idArg, ws);
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
    const auto collection = deps.collections->getNodeById(id);
    if (!collection || collection->type != "collection")
        return McpToolResult::error("Collection " + idArg + " not found.");
    CollectionInventory out{.collection = *collection, .endpoints = {}};
    const auto nodes = McpWorkspaceNodes::load(*deps.collections, ws);
    for (const auto* node : nodes.requestsUnder(id)) {
        CollectionEndpoint e{.id = node->id, .name = node->name, .description = node->description, .request = {}};
        // A request with no stored text, or text that fails to parse, still gets its entry with
        // `request` unset, so callers must test it before use.
        if (node->requestJson && !tool::isBlank(*node->requestJson)) {
            try {
                e.request = RequestData::fromJson(*node->requestJson);
            } catch (const std::exception&) {
                // Listed without its request data.
            }
        }
        out.endpoints.push_back(std::move(e));
    }
    return out;
}

}  // namespace tolvo::mcp
