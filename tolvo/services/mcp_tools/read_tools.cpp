// list_collections, list_requests and get_request: the shared part of the workspace, every
// secret masked.
#include "common/json/bounded_json.h"
#include "core/logging/app_logger.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"
#include "services/mcp/mcp_resources.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/tool_support.h"
#include "services/mcp_tools/workspace_nodes.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;

// Takes its number from the same requestsUnder walk that list_requests uses for a given parent, so
// for an unchanged workspace the two tools report equal counts.
std::size_t requestsBelow(const McpWorkspaceNodes& nodes, std::int64_t id) {
    return nodes.requestsUnder(id).size();
}

// Counts and folders come from the nodes already loaded, while the flags need a second lookup of
// the collection's full record. If that lookup finds nothing, the flags keep their default values
// and the collection is still listed.
Json collectionEntry(const McpWorkspaceNodes& nodes, CollectionRepository& repo, const db::Node& c) {
    const auto record = repo.getNodeById(c.id);
    const auto flags = record ? NodeSummaryFlags::fromNode(*record) : NodeSummaryFlags{};
    Json entry = Json::object();
    // Ids are sent as strings because a 64-bit integer above 2^53 loses digits in JSON readers
    // that store numbers as doubles. The id arguments of the other tools are declared as strings
    // too, so a value can be passed straight back.
    entry["id"] = std::to_string(c.id);
    entry["name"] = c.name;
    if (c.description && !c.description->empty()) entry["description"] = *c.description;
    entry["requestCount"] = requestsBelow(nodes, c.id);
    entry["folderCount"] = nodes.countDirect(c.id, "folder");
    entry["hasCollectionAuth"] = flags.hasCollectionAuth;
    entry["hasCollectionScripts"] = flags.hasCollectionScripts;
    entry["hasCollectionVariables"] = flags.hasCollectionVariables;
    entry["collectionVariableCount"] = flags.collectionVariableCount;
    Json folders = Json::array();
    std::int64_t folderCount = 0;
    for (const auto* child : nodes.children(c.id)) {
        if (child->type != "folder") continue;
        // Skips instead of breaking, so the count goes on past the ten folders that are listed.
        // With 13 direct folders the entry holds ten of them and moreFolders becomes 3; at ten or
        // fewer the key is absent.
        if (++folderCount > 10) continue;
        folders.push_back(Json{{"id", std::to_string(child->id)},
                               {"name", child->name},
                               {"requestCount", requestsBelow(nodes, child->id)}});
    }
    entry["folders"] = std::move(folders);
    if (folderCount > 10) entry["moreFolders"] = folderCount - 10;
    return entry;
}

std::shared_ptr<McpTool> listCollections(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "list_collections",
        .description =
            "List all API collections in the active Tolvo workspace with their request/folder counts and "
            "flags for whether the COLLECTION NODE ITSELF has auth/scripts/variables. hasCollectionAuth "
            "does NOT imply descendant requests lack auth \xE2\x80\x94 they may use their own or inherit "
            "from folders. Drill into get_request for per-request auth. No arguments \xE2\x80\x94 the "
            "active workspace is used automatically.",
        .inputSchema = tool::schema(Json::object())};
    // The handler keeps its own copy of deps, since it runs long after this function has returned.
    // The workspace is asked for on each call, not once when the tool is built, so a change of
    // workspace takes effect at the next call.
    return tool::make(std::move(d), [deps](const Json&) {
        const auto workspace = deps.workspaceId();
        if (!workspace) {
            return tool::ready(McpToolResult::error(
                "No workspace is currently loaded. Open a workspace in Tolvo before invoking this tool."));
        }
        // The workspace id is copied into the task, so the whole answer describes one workspace
        // even if another is opened while the task runs.
        return tool::offLoop([deps, ws = *workspace] {
            try {
                const auto nodes = McpWorkspaceNodes::load(*deps.collections, ws);
                Json list = Json::array();
                for (const auto* c : nodes.sharedCollections())
                    list.push_back(collectionEntry(nodes, *deps.collections, *c));
                Json out = Json::object();
                out["workspaceId"] = std::to_string(ws);
                // The size must be read before the move on the next line, which takes the entries
                // out of list.
                const auto count = list.size();
                out["collections"] = std::move(list);
                out["count"] = count;
                return McpToolResult::text(wireText(out));
            } catch (const std::exception& e) {
                static const AppLogger log = AppLogger::shared().scoped("mcp", "ListCollectionsTool");
                log.error("Failed to fetch collections", {.error = LogError(e)});
                return McpToolResult::error(std::string("Failed to fetch collections: ") + e.what());
            }
        });
    });
}

// A request whose stored JSON is absent or is not an object still gets an entry, with method GET
// and an empty url, so one bad record does not hide the others.
Json requestEntry(const db::Node& node) {
    const auto request = node.requestJson ? common::parseJson<Json>(*node.requestJson, false) : Json();
    Json entry = Json::object();
    entry["id"] = std::to_string(node.id);
    entry["name"] = node.name;
    const bool object = request.is_object();
    // The order of the tests matters: on a const Json, indexing a key that is not there is
    // undefined, and get<std::string>() throws on another type. "POST" is passed on as stored,
    // while a missing method, "" or 5 becomes GET.
    entry["method"] = object && request.contains("method") && request["method"].is_string() &&
                              !request["method"].get<std::string>().empty()
                          ? request["method"]
                          : Json("GET");
    // A URL can carry credentials in its query or user part, so it goes through the redactor
    // before it enters the entry.
    entry["url"] = object && request.contains("url") && request["url"].is_string()
                       ? McpSensitiveDataRedactor::redactUrl(request["url"].get<std::string>())
                       : std::string();
    if (node.parentId) entry["parentId"] = std::to_string(*node.parentId);
    return entry;
}

std::shared_ptr<McpTool> listRequests(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "list_requests",
        .description =
            "List all API requests inside a collection or folder. Returns request name, method, URL, and "
            "ID for each.",
        .inputSchema = tool::schema(Json{{"parent_id", tool::property("string",
                                                                      "The collection or folder \xE2\x80\x94 numeric "
                                                                      "node ID or exact name. If omitted, lists every "
                                                                      "request in the workspace.")}})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        // Agents often name the parent as the other tools do ("collection_id", "folder_id"): such a
        // name is the parent too, so that one that names nothing is "not found", never the whole workspace.
        auto parentArg = tool::text(args, "parent_id").value_or("");
        // parent_id wins if it has text; otherwise the aliases are tried in this order until one
        // gives a non-empty value. An alias holding "" does not end the search.
        for (const char* alias : {"collection_id", "collectionId", "folder_id", "folderId"}) {
            if (!parentArg.empty()) break;
            const auto& given = tool::member(args, alias);
            if (given.is_string()) parentArg = given.get<std::string>();
            // An integer becomes decimal text, so {"folder_id": 42} takes the same path as "42"
            // below.
            if (given.is_number_integer()) parentArg = std::to_string(given.get<std::int64_t>());
        }
        return tool::offLoop([deps, ws = *workspace, parentArg] {
            std::optional<std::int64_t> parent;
            if (!parentArg.empty()) {
                // The text is tried as a node id first and as a collection name only when that
                // finds nothing, so an id match takes precedence over a collection that happens to
                // have the same text as its name.
                parent = deps.resolver->sharedNodeById(parentArg);
                if (!parent) {
                    try {
                        parent = deps.resolver->resolveCollection(parentArg, ws);
                    } catch (const McpEntityResolveError&) {
                        return McpToolResult::error("Parent \"" + parentArg +
                                                    "\" not found. Pass a collection name or numeric ID of a "
                                                    "collection / folder.");
                    }
                }
            }
            try {
                const auto nodes = McpWorkspaceNodes::load(*deps.collections, ws);
                std::vector<const db::Node*> requests;
                // Without a parent the list is built from the shared collections one after
                // another, so a request that lies under none of them is left out.
                if (!parent) {
                    for (const auto* c : nodes.sharedCollections()) {
                        const auto below = nodes.requestsUnder(c->id);
                        requests.insert(requests.end(), below.begin(), below.end());
                    }
                } else {
                    const auto* node = nodes.find(*parent);
                    // The id lookup above is not told the workspace, so the id it returns may not
                    // be among the nodes loaded for ws. This check answers with an error in that
                    // case.
                    if (!node) return McpToolResult::error("Parent node " + parentArg + " not found.");
                    // A parent that is itself a request gives an empty list with count 0, not an
                    // error.
                    if (node->type != "request") requests = nodes.requestsUnder(*parent);
                }
                Json list = Json::array();
                for (const auto* r : requests) list.push_back(requestEntry(*r));
                Json out = Json::object();
                // The list is copied here, not moved, because its size is read on the next line.
                out["requests"] = list;
                out["count"] = list.size();
                // Returns the argument as the caller gave it, so a parent passed by name comes
                // back as that name, while the parentId inside an entry is always the numeric id.
                if (parent) out["parentId"] = parentArg;
                out["workspaceId"] = std::to_string(ws);
                return McpToolResult::text(wireText(out));
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to list requests: ") + e.what());
            }
        });
    });
}

std::shared_ptr<McpTool> getRequest(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "get_request",
        .description =
            "Get full details of a node (request, folder, or collection) including method, URL, headers, "
            "body, auth config, pre/post scripts, and variables.",
        .inputSchema = tool::schema(
            Json{{"id",
                  tool::property("string",
                                 "The node \xE2\x80\x94 numeric node ID, exact name, or \"FolderName/RequestName\" "
                                 "path. Omit to list available requests.")}},
            std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto id = tool::nonEmpty(args, "id");
        return tool::offLoop([deps, ws = *workspace, id] {
            // A call without an id is a normal result that tells the agent which requests exist,
            // not an error.
            if (id.empty())
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws, "id"));
            auto nodeId = deps.resolver->sharedNodeById(id);
            if (!nodeId) {
                try {
                    nodeId = deps.resolver->resolveRequest(id, ws);
                } catch (const McpEntityResolveError& e) {
                    // The resolver's own message is passed on here, where list_requests replaces
                    // it with a fixed text.
                    return McpToolResult::error(e.message());
                }
            }
            try {
                const auto node = deps.collections->getNodeById(*nodeId);
                // A node marked as deleted still has a record, so deletedAt is tested as well;
                // both cases get the same answer.
                if (!node || node->deletedAt) return McpToolResult::error("Node " + id + " not found.");
                // The record is sent only as the view that nodeViewForAgent builds. No redactor is
                // called here, so serialising the node directly would skip that step.
                return McpToolResult::text(wireText(nodeViewForAgent(*node)));
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to get node: ") + e.what());
            }
        });
    });
}

}  // namespace

std::size_t tool::utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; without the cast a byte such as 0xF0 would be negative and the
        // comparison below would never choose 2.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::vector<std::shared_ptr<McpTool>> buildReadTools(const McpToolDependencies& deps) {
    return {listCollections(deps), listRequests(deps), getRequest(deps)};
}

}  // namespace tolvo::mcp
