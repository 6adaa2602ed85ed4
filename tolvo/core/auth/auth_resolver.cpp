/*
 * Finds the auth that applies to a node by walking up its parents until one decides. A single
 * request is resolved row by row through AuthNodeLookup, while the inheritance chain and the batch
 * lookup walk a loaded tree through an index by id. Each walk keeps the ids it has visited, which
 * ends it on a parent cycle. Exceptions from lookups or parsing are caught here and become an
 * empty, partial or default result.
 */
#include "core/auth/auth_resolver.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"

namespace tolvo {
namespace {

// "No auth" is not effective, yet it can still end an inheritance walk, so this test does not
// replace decidesInheritedAuth.
bool isEffective(const Auth& auth) {
    return auth.type != AuthType::inheritFromParent && auth.type != AuthType::none;
}

// With a null `key` the whole text is the auth object; otherwise the auth is the member of that
// name. Empty text, malformed JSON, a non-object or a missing member all give nullopt.
std::optional<Auth> authFromJsonText(const std::string& text, const char* key) {
    if (text.empty()) return std::nullopt;
    try {
        const auto json = common::parseJson<Json>(text, false);
        if (json.is_discarded() || !json.is_object()) return std::nullopt;
        if (!key) return Auth::fromMap(json);
        if (json.contains(key) && json.at(key).is_object()) return Auth::fromMap(json.at(key));
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::string label(const CollectionItemModel& item) {
    std::string kind = item.type == NodeType::request ? "Request" : std::string(nodeTypeName(item.type));
    if (!kind.empty()) kind[0] = common::asciiUpper(kind[0]);
    return kind + " \"" + item.name + "\"";
}

using ItemIndex = std::unordered_map<std::int64_t, const CollectionItemModel*>;

// The first item of each id in pre-order, as a lookup by id. Walked without recursion: each open
// level's list and the next of its items.
ItemIndex indexTree(const std::vector<CollectionItemModel>& tree) {
    // The index holds pointers into `tree`, so the tree must outlive it and stay unchanged.
    ItemIndex index;
    std::vector<std::pair<const std::vector<CollectionItemModel>*, std::size_t>> open{{&tree, 0}};
    while (!open.empty()) {
        auto& [items, next] = open.back();
        if (next == items->size()) {
            open.pop_back();
            continue;
        }
        // `next` advances before the emplace_back below, which may reallocate `open` and leave
        // `items` and `next` dangling. `item` refers into the tree and stays valid.
        const CollectionItemModel& item = (*items)[next++];
        // try_emplace keeps the earlier item when an id occurs twice.
        index.try_emplace(item.id, &item);
        open.emplace_back(&item.collectionItemList, 0);
    }
    return index;
}

// A root item and one whose parent id is not in the tree both give null, which ends a walk.
const CollectionItemModel* parentOf(const CollectionItemModel& item, const ItemIndex& index) {
    if (!item.parentId) return nullptr;
    const auto it = index.find(*item.parentId);
    return it == index.end() ? nullptr : it->second;
}

// Starts at the item itself, not its parent. A request's own auth is returned unless it inherits,
// so its "No auth" is final; a request without data passes the question up. If nothing decides,
// the result is a default Auth.
Auth resolveInTree(const CollectionItemModel& start, const ItemIndex& index) {
    std::set<std::int64_t> visited;
    for (const auto* item = &start; item && visited.insert(item->id).second; item = parentOf(*item, index)) {
        if (item->type == NodeType::request) {
            if (item->requestData && item->requestData->auth.type != AuthType::inheritFromParent)
                return item->requestData->auth;
        } else if (item->authData && decidesInheritedAuth(*item->authData)) {
            return *item->authData;
        }
    }
    return Auth{};
}

}  // namespace

std::string AuthInheritanceInfo::toString() const {
    return label + ": " + std::string(authTypeName(auth.type)) + (isEffective ? " (effective)" : "");
}

AuthResolver::AuthResolver(std::shared_ptr<AuthNodeLookup> nodes) : nodes_(std::move(nodes)) {}

// `authData` comes first, and `requestJson` is read only when `authData` is absent or does not
// parse. An `authData` that parses is returned even if its type is to inherit.
std::optional<Auth> AuthResolver::readNodeAuth(const AuthTreeNode& node) {
    if (node.authData)
        if (auto auth = authFromJsonText(*node.authData, nullptr)) return auth;
    if (node.requestJson) return authFromJsonText(*node.requestJson, "auth");
    return std::nullopt;
}

// A request with its own auth, "No auth" included, is answered without any lookup.
Auth AuthResolver::resolveAuthForRequest(const RequestData& request, std::int64_t nodeId) const {
    if (request.auth.type != AuthType::inheritFromParent) return request.auth;
    return resolveAuthSource(nodeId).auth;
}

ResolvedAuthSource AuthResolver::resolveAuthSource(std::int64_t nodeId) const {
    try {
        const auto node = nodes_->nodeById(nodeId);
        if (!node || !node->parentId) return ResolvedAuthSource::none();
        std::set<std::int64_t> visited;
        // The node's own auth is not looked at; the walk begins with its parent. For request 3 in
        // folder 2, which inherits, in collection 1 with a deciding auth, it reads rows 2 and 1
        // and returns the auth, type and name of 1.
        std::optional<std::int64_t> current = node->parentId;
        while (current && visited.insert(*current).second) {
            const auto row = nodes_->nodeById(*current);
            if (!row) break;
            // A folder set to "No auth" ends the walk: its requests that inherit send no credential.
            if (const auto auth = readNodeAuth(*row); auth && decidesInheritedAuth(*auth)) {
                if (!isEffective(*auth)) return ResolvedAuthSource::none();
                // A row type that the parser does not recognise is reported as a folder.
                return {*auth, NodeTypeParser::toNodeTypeOrDefault(row->type, NodeType::folder), row->name};
            }
            current = row->parentId;
        }
    } catch (const std::exception&) {
    }
    return ResolvedAuthSource::none();
}

// Lists the auths from the node upwards, ending with the first that decides. Items without auth
// are left out, while inheriting ones are listed as not effective. If something throws midway, the
// entries gathered so far are returned.
std::vector<AuthInheritanceInfo> AuthResolver::getAuthInheritanceChain(std::int64_t nodeId) const {
    std::vector<AuthInheritanceInfo> chain;
    try {
        const auto node = nodes_->nodeById(nodeId);
        if (!node || !node->workspaceId) return chain;
        // Must stay in scope for the whole walk, since `index` and `item` point into it.
        const auto tree = nodes_->nodesHierarchy(*node->workspaceId);
        const ItemIndex index = indexTree(tree);
        const auto start = index.find(nodeId);
        if (start == index.end()) return chain;
        std::set<std::int64_t> visited;
        for (const auto* item = start->second; item && visited.insert(item->id).second; item = parentOf(*item, index)) {
            std::optional<Auth> auth;
            if (item->type == NodeType::request)
                auth = item->requestData ? std::optional(item->requestData->auth) : std::nullopt;
            else
                auth = item->authData;
            if (!auth) continue;
            chain.push_back({*auth, label(*item), isEffective(*auth)});
            // The request's own "No auth" and a folder's both end the walk.
            if (decidesInheritedAuth(*auth)) break;
        }
    } catch (const std::exception&) {
    }
    return chain;
}

// Every requested id gets an entry in the result; an id that is not in the tree gets a default
// Auth.
std::map<std::int64_t, Auth> AuthResolver::resolveAuthForMultipleRequestsFromTree(
    const std::vector<std::int64_t>& requestIds, const std::vector<CollectionItemModel>& tree) {
    std::map<std::int64_t, Auth> out;
    if (requestIds.empty()) return out;
    try {
        const ItemIndex index = indexTree(tree);
        // Keyed by request id, so it spares a second walk only when `requestIds` repeats an id.
        std::unordered_map<std::int64_t, Auth> cache;
        for (const auto id : requestIds) {
            const auto it = index.find(id);
            if (it == index.end()) {
                out[id] = Auth{};
                continue;
            }
            auto cached = cache.find(id);
            if (cached == cache.end()) cached = cache.emplace(id, resolveInTree(*it->second, index)).first;
            out[id] = cached->second;
        }
    } catch (const std::exception&) {
        // A failure resets all ids to a default Auth, including those already resolved, so the
        // result never mixes both.
        for (const auto id : requestIds) out[id] = Auth{};
    }
    return out;
}

}  // namespace tolvo
