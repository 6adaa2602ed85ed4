#include "services/mcp_tools/stored_request.h"

#include "repository/collections/collection_repository.h"
#include "services/mcp_tools/entity_resolver.h"

namespace tolvo::mcp {

std::variant<McpToolResult, StoredRequest> resolveStoredRequest(const McpToolDependencies& deps,
                                                                const std::string& idArg, std::int64_t ws,
                                                                StoredRequestWording wording) {
    std::int64_t id = 0;
    try {
        id = deps.resolver->resolveRequest(idArg, ws);
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
    const auto node = deps.collections->getNodeById(id);
    if (!node || node->type != "request") return McpToolResult::error("Request " + idArg + " not found.");
    const bool parseable = wording == StoredRequestWording::parseable;
    const auto unreadable =
        "Request " + idArg + (parseable ? " has no parseable request data." : " has no request data.");
    if (!node->requestJson || (parseable ? tool::isBlank(*node->requestJson) : node->requestJson->empty()))
        return McpToolResult::error(unreadable);
    try {
        return StoredRequest{.id = id, .node = *node, .request = RequestData::fromJson(*node->requestJson)};
    } catch (const std::exception& e) {
        return McpToolResult::error(parseable ? unreadable : std::string("Failed to parse request data: ") + e.what());
    }
}

}  // namespace tolvo::mcp
