/*
 * Turns what an agent typed, a numeric id, an exact name or a folder path, into the id of a
 * collection, folder, request or environment. Each resolve method tries the id first and falls
 * back to names, gathering exact matches and then returning the only one or throwing an error
 * whose message lists candidates. Collections must be shared with AI to be found, and folders and
 * requests must sit under a shared one. The discovery helpers serve calls without an argument,
 * listing what may be named. Node summaries and the method shown in listings are also read here
 * from stored JSON, with defaults where it does not parse.
 */
#include "services/mcp_tools/entity_resolver.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "services/mcp_tools/workspace_nodes.h"

namespace tolvo::mcp {
namespace {

using nlohmann::json;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string notFoundMessage(const std::string& kind, const std::string& query,
                            const std::vector<std::string>& suggestions) {
    std::string out = kind + " '" + query + "' not found.";
    if (suggestions.empty()) return out;
    out += " Did you mean: ";
    // Suggestions arrive already quoted, some with their collection added, and are joined as they
    // are: Request 'pay' not found. Did you mean: "Payments" in Shop?
    for (std::size_t i = 0; i < suggestions.size(); ++i) out += (i ? ", " : "") + suggestions[i];
    return out + "?";
}

// Lists every match with its place and id, since the name alone cannot tell them apart and the id
// is what a second call can use.
std::string ambiguousMessage(const std::string& kind, const std::string& query,
                             const std::vector<McpEntityMatch>& matches) {
    std::string out = "Ambiguous " + kind + " name '" + query + "' \xE2\x80\x94 found " +
                      std::to_string(matches.size()) + " matches:\n";
    for (const auto& m : matches) {
        out += "  \xE2\x80\xA2 " + quoted(m.name) + " in " + m.context + " (ID: " + std::to_string(m.id) + ")\n";
    }
    return out + "Please use the folder path syntax: " + quoted("FolderName/" + query) + " or the numeric ID.";
}

// Offers up to three names that contain the query, ignoring ASCII case, in the order given. "ord"
// suggests "Orders", but "orders list" does not, because the name has to contain the query and not
// the reverse. An empty query is contained in every name.
std::vector<std::string> fuzzySuggestions(const std::string& query, const std::vector<std::string>& names) {
    const auto lowered = common::asciiLower(query);
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (out.size() >= 3) break;
        if (name == query) continue;
        if (common::asciiLower(name).find(lowered) != std::string::npos) out.push_back(quoted(name));
    }
    return out;
}

// One match wins; several are ambiguous; none is not found.
std::int64_t pick(const std::vector<McpEntityMatch>& matches, const std::string& kind, const std::string& query,
                  const std::vector<std::string>& allNames) {
    if (matches.size() == 1) return matches.front().id;
    // The kind is lowered because it stands mid-sentence in this message, whereas the not-found
    // message begins with it.
    if (matches.size() > 1) throw McpEntityAmbiguous(common::asciiLower(kind), query, matches);
    throw McpEntityNotFound(kind, query, fuzzySuggestions(query, allNames));
}

// Looks at the direct parent only: a request in nested folders is described by the innermost one,
// and a request at the top level by its collection alone.
std::string folderContext(const McpWorkspaceNodes& nodes, const db::Node& request, const std::string& collection) {
    const auto* parent = request.parentId ? nodes.find(*request.parentId) : nullptr;
    if (parent && parent->type == "folder") return "folder " + quoted(parent->name) + " in " + collection;
    return collection;
}

// Null counts as true so that a variable without any flag is enabled by default. Strings pass only
// as "true", "1" or "yes" in any ASCII case; arrays and objects do not pass.
bool isTruthy(const json& value) {
    if (value.is_null()) return true;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const auto text = common::asciiLower(value.get<std::string>());
        return text == "true" || text == "1" || text == "yes";
    }
    return false;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Tells whether a node sets auth of its own. Blank or unreadable text, a missing type, "none" and
// the two inherit spellings all mean it does not.
bool hasConcreteAuth(const std::optional<std::string>& text) {
    if (!text || isBlank(*text)) return false;
    const auto auth = common::parseJson<json>(*text, false);
    if (!auth.is_object()) return false;
    // "type" is preferred, and "authType" is read only when "type" is absent or null. If neither
    // is there the result is null, which the string check below turns away.
    json type = auth.contains("type") && !auth["type"].is_null() ? auth["type"] : auth.value("authType", json());
    if (!type.is_string()) return false;
    const auto name = common::asciiLower(type.get<std::string>());
    return !name.empty() && name != "inheritfromparent" && name != "inherit" && name != "none";
}

// Entries that are no objects are skipped, and text that is no array counts 0.
// [{"key":"a"},{"key":"b","enabled":false}] gives 1, since the first has no flag and so counts as
// enabled.
std::int64_t countEnabledVariables(const std::string& text) {
    if (isBlank(text)) return 0;
    const auto list = common::parseJson<json>(text, false);
    if (!list.is_array()) return 0;
    std::int64_t count = 0;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        json enabled;
        // The first of these keys with a non-null value decides. With "enabled" null, "isEnabled"
        // false and "active" true, the entry is off.
        for (const char* key : {"enabled", "isEnabled", "active"}) {
            if (item.contains(key) && !item[key].is_null()) {
                enabled = item[key];
                break;
            }
        }
        count += isTruthy(enabled) ? 1 : 0;
    }
    return count;
}

// Stops in mid-sentence with a trailing space; each discovery text appends its own ending, so a
// change here must still read well with both.
const char* kNoneShared =
    "No collections are shared with AI in this workspace.\nOpen a collection in Tolvo and enable "
    "\"Share with AI\" in its overview tab to expose ";

}  // namespace

McpEntityNotFound::McpEntityNotFound(std::string k, std::string q, std::vector<std::string> s)
    : McpEntityResolveError(notFoundMessage(k, q, s)),
      kind(std::move(k)),
      query(std::move(q)),
      suggestions(std::move(s)) {}

McpEntityAmbiguous::McpEntityAmbiguous(std::string k, std::string q, std::vector<McpEntityMatch> m)
    : McpEntityResolveError(ambiguousMessage(k, q, m)),
      kind(std::move(k)),
      query(std::move(q)),
      matches(std::move(m)) {}

// The whole text must be one number that fits 64 bits: "42" and "+42" give 42, while "42a", " 42",
// "+" and a number out of range give nothing and are left to be tried as names.
std::optional<std::int64_t> readsAsId(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over by hand.
    if (*begin == '+') ++begin;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

McpEntityResolver::McpEntityResolver(std::shared_ptr<CollectionRepository> collections,
                                     std::shared_ptr<EnvironmentRepository> environments)
    : collections_(std::move(collections)), environments_(std::move(environments)) {}

// Sharing is decided at the root collection alone, so unsharing or deleting it hides everything
// below at once.
bool McpEntityResolver::isUnderSharedCollection(std::int64_t nodeId) const {
    const auto root = collections_->findRootCollectionId(nodeId);
    if (!root) return false;
    const auto node = collections_->getNodeById(*root);
    return node && node->isSharedWithAI && !node->deletedAt;
}

// An empty `type` accepts any kind of node. Each failed check gives nothing instead of an error,
// so the caller can go on to try the text as a name.
std::optional<std::int64_t> McpEntityResolver::sharedNodeById(const std::string& query, const std::string& type) const {
    const auto id = readsAsId(query);
    if (!id) return std::nullopt;
    const auto node = collections_->getNodeById(*id);
    if (!node || node->deletedAt || (!type.empty() && node->type != type)) return std::nullopt;
    if (!isUnderSharedCollection(*id)) return std::nullopt;
    return id;
}

std::int64_t McpEntityResolver::resolveCollection(const std::string& query, std::int64_t workspaceId) const {
    if (const auto id = readsAsId(query)) {
        const auto node = collections_->getNodeById(*id);
        // An id counts only for a live, shared collection of this workspace. Otherwise the text is
        // still tried as a name, so a collection called "2024" can be found by that name.
        if (node && !node->deletedAt && node->type == "collection" && node->workSpaceId == workspaceId &&
            node->isSharedWithAI) {
            return *id;
        }
    }
    const auto nodes = McpWorkspaceNodes::load(*collections_, workspaceId);
    std::vector<McpEntityMatch> matches;
    std::vector<std::string> names;
    for (const auto* c : nodes.sharedCollections()) {
        names.push_back(c->name);
        // Names must match exactly, case included; a difference in case leads only to a
        // suggestion.
        if (c->name == query) matches.push_back({.context = "this workspace", .id = c->id, .name = c->name});
    }
    return pick(matches, "Collection", query, names);
}

std::int64_t McpEntityResolver::resolveFolder(const std::string& query, std::int64_t collectionId) const {
    if (const auto id = sharedNodeById(query, "folder")) return *id;
    std::vector<McpEntityMatch> matches;
    std::vector<std::string> names;
    // If the collection does not exist, both lists stay empty and pick reports the folder as not
    // found, without suggestions.
    if (const auto collection = collections_->getNodeById(collectionId)) {
        const auto nodes = McpWorkspaceNodes::load(*collections_, collection->workSpaceId);
        for (const auto* f : nodes.foldersUnder(collectionId)) {
            names.push_back(f->name);
            if (f->name == query) matches.push_back({.context = "this collection", .id = f->id, .name = f->name});
        }
    }
    return pick(matches, "Folder", query, names);
}

// Tries three readings in order: an id, a "Folder/Request" path, then a bare name across all
// shared collections.
std::int64_t McpEntityResolver::resolveRequest(const std::string& query, std::int64_t workspaceId) const {
    if (const auto id = sharedNodeById(query, "request")) return *id;
    const auto nodes = McpWorkspaceNodes::load(*collections_, workspaceId);
    const auto shared = nodes.sharedCollections();
    const auto slash = query.find('/');
    std::vector<McpEntityMatch> matches;
    // The slash must have text on both sides, so "/users" and "users/" are looked up as bare
    // names.
    if (slash != std::string::npos && slash != 0 && slash != query.size() - 1) {
        // Splits at the first slash: "Auth/v1/login" looks for a request named "v1/login" in a
        // folder named "Auth".
        const auto folderName = query.substr(0, slash);
        const auto requestName = query.substr(slash + 1);
        for (const auto* c : shared) {
            for (const auto* folder : nodes.foldersUnder(c->id)) {
                if (folder->name != folderName) continue;
                for (const auto* child : nodes.children(folder->id)) {
                    if (child->type == "request" && child->name == requestName) {
                        matches.push_back({.context = "folder " + quoted(folder->name) + " in " + c->name,
                                           .id = child->id,
                                           .name = child->name});
                    }
                }
            }
        }
        if (matches.size() == 1) return matches.front().id;
        if (matches.size() > 1) throw McpEntityAmbiguous("request", query, matches);
        // A path that matches nothing ends here and does not fall back to the bare-name search; no
        // suggestions have been gathered at this point.
        throw McpEntityNotFound("Request", query, {});
    }
    std::vector<std::string> suggestions;
    const auto lowered = common::asciiLower(query);
    for (const auto* c : shared) {
        for (const auto* r : nodes.requestsUnder(c->id)) {
            if (r->name == query) {
                // The search goes on after a first match, because a second request of the same
                // name must make the query ambiguous and not let tree order decide.
                matches.push_back({.context = folderContext(nodes, *r, c->name), .id = r->id, .name = r->name});
            } else if (suggestions.size() < 5 && common::asciiLower(r->name).find(lowered) != std::string::npos) {
                // Suggestions name their collection since they come from several, and they are
                // used only when no exact match turns up.
                suggestions.push_back(quoted(r->name) + " in " + c->name);
            }
        }
    }
    if (matches.size() == 1) return matches.front().id;
    if (matches.size() > 1) throw McpEntityAmbiguous("request", query, matches);
    throw McpEntityNotFound("Request", query, suggestions);
}

std::int64_t McpEntityResolver::resolveEnvironment(const std::string& query, std::int64_t workspaceId) const {
    const auto environments = environments_->fetchEnvironments(workspaceId);
    if (const auto id = readsAsId(query)) {
        // The id is compared with this workspace's environments only, so an id from another
        // workspace is not accepted and the text goes on to the name search.
        for (const auto& e : environments) {
            if (e.id == *id) return *id;
        }
    }
    std::vector<McpEntityMatch> matches;
    std::vector<std::string> names;
    for (const auto& e : environments) {
        names.push_back(e.name);
        if (e.name == query) matches.push_back({.context = "this workspace", .id = e.id, .name = e.name});
    }
    return pick(matches, "Environment", query, names);
}

NodeSummaryFlags NodeSummaryFlags::fromNode(const db::Node& node) {
    NodeSummaryFlags flags;
    flags.hasCollectionAuth = hasConcreteAuth(node.authData);
    // Either script is enough, and any text counts, even if it is only spaces.
    flags.hasCollectionScripts = !node.prescript.empty() || !node.postscript.empty();
    flags.collectionVariableCount = countEnabledVariables(node.variablesData);
    flags.hasCollectionVariables = flags.collectionVariableCount > 0;
    return flags;
}

// Falls back to "GET" for a null node, missing or unreadable request text and a missing, empty or
// non-string method, so a listing always has something to show. A stored "post" reads "POST".
std::string methodOfNode(const db::Node* node) {
    if (!node || !node->requestJson || node->requestJson->empty()) return "GET";
    const auto request = common::parseJson<json>(*node->requestJson, false);
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) return "GET";
    const auto method = request["method"].get<std::string>();
    return method.empty() ? "GET" : common::asciiUpper(method);
}

std::string McpDiscoveryHelper::collectionDiscoveryText(CollectionRepository& collections, std::int64_t workspaceId,
                                                        std::string_view parameter) {
    const auto nodes = McpWorkspaceNodes::load(collections, workspaceId);
    const auto shared = nodes.sharedCollections();
    if (shared.empty()) return std::string(kNoneShared) + "it to MCP tools.";
    std::string out = "No collection specified. Available collections in this workspace:\n\n";
    int number = 0;
    for (const auto* c : shared) {
        // Counts only what sits directly in the collection, so a collection whose requests are all
        // in folders shows 0 requests next to its folder count.
        out += "  " + std::to_string(++number) + ". " + quoted(c->name) + " (ID: " + std::to_string(c->id) +
               ") \xE2\x80\x94 " + std::to_string(nodes.countDirect(c->id, "request")) + " requests";
        const auto folders = nodes.countDirect(c->id, "folder");
        if (folders > 0) out += ", " + std::to_string(folders) + " folders";
        out += "\n";
    }
    out += "\nPlease call this tool again with a collection name or ID.\n";
    // Uses the first listed collection in the example, which makes it a call that names something
    // real; `shared` is known not to be empty here.
    out += "Example: { \"" + std::string(parameter) + "\": " + quoted(shared.front()->name) + " }\n";
    return out;
}

std::string McpDiscoveryHelper::requestDiscoveryText(CollectionRepository& collections, std::int64_t workspaceId,
                                                     std::string_view parameter) {
    const auto nodes = McpWorkspaceNodes::load(collections, workspaceId);
    const auto shared = nodes.sharedCollections();
    if (shared.empty()) return std::string(kNoneShared) + "requests to MCP tools.";
    std::string out = "No request specified. Available requests:\n\n";
    for (const auto* c : shared) {
        const auto requests = nodes.requestsUnder(c->id);
        // Collections without requests get no heading, so the list can be empty even though
        // collections are shared.
        if (requests.empty()) continue;
        out += "Collection: " + quoted(c->name) + "\n";
        // Shows at most five requests per collection to keep the text short. With 8 requests, five
        // lines are followed by "and 3 more" and the tool that lists them all.
        for (std::size_t i = 0; i < requests.size() && i < 5; ++i) {
            out += "  \xE2\x80\xA2 " + methodOfNode(requests[i]) + " " + requests[i]->name +
                   " (ID: " + std::to_string(requests[i]->id) + ")\n";
        }
        if (requests.size() > 5) {
            out += "  \xE2\x80\xA6 and " + std::to_string(requests.size() - 5) +
                   " more \xE2\x80\x94 use `list_requests` with " + quoted(c->name) + " to see all\n";
        }
        out += "\n";
    }
    out += "Please call this tool again with a request name or ID.\n";
    out += "Example: { \"" + std::string(parameter) + "\": \"<request name>\" }\n";
    return out;
}

}  // namespace tolvo::mcp
