/*
 * Loads a stored request, gathers the variables that apply to it and words a note on where it
 * would go. Lookup and parse failures become error results for the tool to return, while a failed
 * variable load is only logged and leaves a smaller map. That map can be passed on to
 * destinationNote, which fills in the URL before naming its host.
 */
#include "services/mcp_tools/stored_request.h"

#include "core/logging/app_logger.h"
#include "features/scripts/domain/services/node_scripts_service.h"
#include "repository/collections/collection_repository.h"
#include "services/mcp_tools/curl_text.h"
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
    // A node of another type gets the same message as a missing one.
    if (!node || node->type != "request") return McpToolResult::error("Request " + idArg + " not found.");
    const bool parseable = wording == StoredRequestWording::parseable;
    const auto unreadable =
        "Request " + idArg + (parseable ? " has no parseable request data." : " has no request data.");
    // The parseable wording treats whitespace as no data. The other rejects only an empty string,
    // so whitespace goes on to fromJson, whose failure is reported with its own text.
    if (!node->requestJson || (parseable ? tool::isBlank(*node->requestJson) : node->requestJson->empty()))
        return McpToolResult::error(unreadable);
    try {
        return StoredRequest{.id = id, .node = *node, .request = RequestData::fromJson(*node->requestJson)};
    } catch (const std::exception& e) {
        return McpToolResult::error(parseable ? unreadable : std::string("Failed to parse request data: ") + e.what());
    }
}

OrderedTextMap hierarchyVariables(const McpToolDependencies& deps, std::int64_t nodeId, std::int64_t ws,
                                  const char* component, const std::string& warning) {
    OrderedTextMap out;
    std::optional<std::int64_t> environment;
    // If loading throws, `out` is still empty and the session's active environment stands in.
    // Either way `environment` must be settled before the merge, which selects session values by
    // it.
    try {
        const auto hierarchy = NodeScriptsService().loadScriptsHierarchy(*deps.collections->database(), nodeId, ws);
        out = hierarchy.resolvedVariables();
        environment = hierarchy.activeEnvironmentId;
    } catch (const std::exception&) {
        AppLogger::shared().scoped("mcp", component).warning(warning);
        if (deps.sessionVariables) environment = deps.sessionVariables->activeEnvironment(ws);
    }
    // Those kept for the environment the values above were read from.
    if (deps.sessionVariables) out.merge(deps.sessionVariables->forEnvironment(ws, environment));
    return out;
}

std::string destinationNote(const std::string& url, const OrderedTextMap& variables) {
    if (tool::isBlank(url)) return {};
    const std::map<std::string, std::string> values(variables.begin(), variables.end());
    // Substitution comes first so that a host held in a variable is named by its value. The
    // leading space lets the note follow another sentence.
    return " When sent, it goes to " + curl_text::hostOf(curl_text::substitute(url, values)) + ".";
}

}  // namespace tolvo::mcp
