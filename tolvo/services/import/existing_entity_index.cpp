/*
 * Turns the stored rows of a workspace into maps from name keys to row ids, and builds the same
 * kind of keys for imported entities so that the two can be compared. buildIndex fills the maps in
 * a fixed order: collections, folders, requests, environments, variables, runner presets. Folder
 * and request keys are built on the chains found before them, so that order cannot be changed
 * freely. On the import side, ImportStreamChains remembers the chain of each stream id, the chain
 * functions extend it by a name, and the match functions look the result up. A key layout
 * therefore exists twice, once for stored rows and once for imported ones, and both must change
 * together.
 */
#include "services/import/existing_entity_index.h"

#include <algorithm>
#include <exception>
#include <set>
#include <variant>

#include "data/workspace_database.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

// Changes the ASCII letters a to z alone, byte by byte, so the result does not depend on the
// locale and the bytes of a UTF-8 character stay as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An empty parent adds no slash: "Users" at the root stays "Users", while under "Shop/Admin" it
// becomes "Shop/Admin/Users".
std::string joined(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// The folder is asked first because its chain already contains the collection's. A folder id with
// no chain yet falls back to the collection, and with neither known the entity is placed at the
// root by an empty chain.
std::string resolveParentChain(const ImportStreamChains& chains, std::optional<std::int64_t> collectionId,
                               std::optional<std::int64_t> folderId) {
    if (auto f = chains.get(folderId)) return *f;
    if (auto c = chains.get(collectionId)) return *c;
    return {};
}

template <class Map>
std::optional<std::int64_t> lookup(const Map& map, const std::string& key) {
    // find is used because operator[] would insert a missing key, and the map is const here.
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> keysOf(const std::unordered_map<std::string, std::int64_t>& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& [k, v] : map) keys.push_back(k);
    // An unordered_map has no defined order; sorting gives the same list for the same names each
    // time.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// What the index needs of a live node of a workspace. A request's method and URL are taken out of
// its JSON by the database, so that the rest of each row (its body, its synced snapshot) is never
// read: `url` holds a non-empty text URL of a stored request, and `method` its method ("GET" where
// the JSON has none); neither when the JSON does not parse, is no object, or holds another kind.
struct IndexNode {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;
    std::string name;
    // Set together with url or not at all; buildIndex relies on this when it reads method after
    // testing url alone.
    std::optional<std::string> method;
    std::optional<std::string> url;
};

// `j` marks a request whose JSON is an object; only such JSON is looked into (a CASE is evaluated
// lazily, so malformed JSON never reaches json_type).
const char* const kIndexNodesSql =
    "SELECT id, parent_id, type, name, "
    "CASE WHEN j AND json_type(request_json, '$.url') = 'text' THEN json_extract(request_json, '$.url') END, "
    "CASE WHEN j THEN json_type(request_json, '$.method') END, "
    "CASE WHEN j AND json_type(request_json, '$.method') = 'text' THEN json_extract(request_json, '$.method') END "
    "FROM (SELECT id, parent_id, type, name, request_json, "
    "CASE WHEN type = 'request' AND json_valid(request_json) THEN json_type(request_json) = 'object' ELSE 0 END AS j "
    "FROM nodes WHERE work_space_id = ? AND deleted_at IS NULL) ORDER BY id";

// SQL NULL and any value that is not text both come back as nullopt.
std::optional<std::string> textOf(const db::SqlValue& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    return std::nullopt;
}

// Rows arrive in ascending id order, which buildIndex needs to settle duplicate names. The columns
// are read by position, so the select list and the numbers used here must be changed together.
std::vector<IndexNode> indexNodes(db::Database& database, std::int64_t workspaceId) {
    const auto result = database.query(kIndexNodesSql, {db::SqlValue(workspaceId)});
    std::vector<IndexNode> nodes;
    nodes.reserve(result.rows.size());
    for (const auto& r : result.rows) {
        IndexNode n;
        if (const auto* id = std::get_if<std::int64_t>(&r[0])) n.id = *id;
        if (const auto* parent = std::get_if<std::int64_t>(&r[1])) n.parentId = *parent;
        n.type = textOf(r[2]).value_or("");
        n.name = textOf(r[3]).value_or("");
        // Column 5 holds the JSON type of the method, not its value. It is NULL where the method
        // is absent and "null" for a JSON null; both count as GET. A number gives "integer", and
        // then neither URL nor method is kept.
        const auto methodType = textOf(r[5]);
        const bool methodReadable = !methodType || *methodType == "null" || *methodType == "text";
        auto url = textOf(r[4]);
        if (url && !url->empty() && methodReadable) {
            n.url = std::move(url);
            n.method = upper(methodType && *methodType == "text" ? textOf(r[6]).value_or("") : std::string("GET"));
        }
        nodes.push_back(std::move(n));
    }
    return nodes;
}

}  // namespace

std::vector<std::string> ExistingEntityIndex::collectionNames() const {
    return keysOf(collections);
}
std::vector<std::string> ExistingEntityIndex::environmentNames() const {
    return keysOf(environments);
}

// Gives the number of distinct keys, not of rows: two requests with the same chain count once.
// "requests=12 (+9 by url)" means 12 chains and 9 keys by method and URL.
std::string ExistingEntityIndex::toString() const {
    return "ExistingEntityIndex(collections=" + std::to_string(collections.size()) +
           ", folders=" + std::to_string(folders.size()) + ", requests=" + std::to_string(requests.size()) + " (+" +
           std::to_string(requestsByUrl.size()) + " by url), environments=" + std::to_string(environments.size()) +
           ", variables=" + std::to_string(variables.size()) +
           ", runnerPresets=" + std::to_string(runnerPresets.size()) + ")";
}

// A missing id and an id not seen yet both give nullopt, so callers can pass an optional parent
// without testing it first.
std::optional<std::string> ImportStreamChains::get(std::optional<std::int64_t> streamId) const {
    if (!streamId) return std::nullopt;
    auto it = chains_.find(*streamId);
    if (it == chains_.end()) return std::nullopt;
    return it->second;
}

namespace ImportMatchingService {

std::optional<std::int64_t> matchCollection(const std::string& name, const ExistingEntityIndex& index) {
    return lookup(index.collections, name);
}
std::optional<std::int64_t> matchFolder(const std::string& chain, const ExistingEntityIndex& index) {
    return lookup(index.folders, chain);
}
// The chain has priority. The URL key is the second chance, and it finds a request that was
// renamed but kept its parent, method and URL.
std::optional<std::int64_t> matchRequest(const std::string& chain, const std::string& urlKey,
                                         const ExistingEntityIndex& index) {
    if (auto byChain = lookup(index.requests, chain)) return byChain;
    return lookup(index.requestsByUrl, urlKey);
}
std::optional<std::int64_t> matchEnvironment(const std::string& name, const ExistingEntityIndex& index) {
    return lookup(index.environments, name);
}
std::optional<std::int64_t> matchRunnerPreset(const std::string& chain, const ExistingEntityIndex& index) {
    return lookup(index.runnerPresets, chain);
}

// Does not store the chain it builds; children find it only after it has been given to
// ImportStreamChains::set.
std::string folderChain(const ImportStreamChains& chains, const std::string& name,
                        std::optional<std::int64_t> collectionId, std::optional<std::int64_t> folderId) {
    return joined(resolveParentChain(chains, collectionId, folderId), name);
}

std::string requestUrlKey(const ImportStreamChains& chains, const std::string& method,
                          std::optional<std::int64_t> collectionId, std::optional<std::int64_t> folderId,
                          const std::string& url) {
    const std::string parent = resolveParentChain(chains, collectionId, folderId);
    // With parent "Shop", method "get" and URL "/users" the key is "Shop/GET:/users"; without a
    // parent it is "GET:/users". buildIndex writes its requestsByUrl keys in this layout.
    return (parent.empty() ? "" : parent + "/") + upper(method.empty() ? "GET" : method) + ":" + url;
}

std::string runnerPresetChain(const ImportStreamChains& chains, const std::string& name,
                              std::optional<std::int64_t> collectionId) {
    auto parent = chains.get(collectionId);
    return parent && !parent->empty() ? *parent + "/" + name : name;
}

// Climbs from a folder to its topmost ancestor and appends the names on the way back. Folder 7
// "Users" in folder 5 "Admin" in collection 2 "Shop": the call for 7 calls itself for 5, which
// finds "Shop" in chainById and returns "Shop/Admin", and 7 adds "/Users".
std::string buildFolderChain(const std::unordered_map<std::int64_t, std::string>& chainById,
                             const std::unordered_map<std::int64_t, FolderEntry>& folders, std::int64_t id,
                             const std::string& name, std::optional<std::int64_t> collectionParentId,
                             std::optional<std::int64_t> folderParentId,
                             const std::unordered_set<std::int64_t>& visited) {
    // Ends the climb when folders contain each other. If 5 "Admin" and 7 "Users" are each other's
    // parent, the call for 5 goes to 7, finds 5 already visited and stops, giving "Users/Admin".
    if (folderParentId && !visited.contains(*folderParentId)) {
        if (auto it = folders.find(*folderParentId); it != folders.end()) {
            auto seen = visited;
            seen.insert(id);
            const FolderEntry& p = it->second;
            return buildFolderChain(chainById, folders, p.id, p.name, p.collectionParentId, p.folderParentId, seen) +
                   "/" + name;
        }
    }
    if (collectionParentId) {
        if (auto it = chainById.find(*collectionParentId); it != chainById.end()) return it->second + "/" + name;
    }
    // Reached when no parent is set or the parent is not known; the folder is then treated as one
    // at the root.
    return name;
}

}  // namespace ImportMatchingService

ExistingEntityIndex ImportUpsertUseCase::buildIndex(std::int64_t workspaceId) const {
    ExistingEntityIndex index;
    try {
        // What is read first survives a later failure: if this query throws, the index stays
        // empty, but if the environments fail, the collections, folders and requests are kept.
        const auto nodes = indexNodes(db_->database(), workspaceId);
        for (const auto& n : nodes) {
            if (n.type != "collection") continue;
            // Rows come by ascending id and a later one overwrites, so of two collections "Shop"
            // with ids 4 and 9 the name leads to 9. chainById keeps both.
            index.collections[n.name] = n.id;
            index.chainById[n.id] = n.name;
        }
        // A row names its parent without saying what kind it is. The set must be complete before
        // split is used, since a parent can have a higher id than its child.
        std::unordered_set<std::int64_t> folderIds;
        for (const auto& n : nodes)
            if (n.type == "folder") folderIds.insert(n.id);
        // A parent that is not a live folder is taken for a collection. If it is no live
        // collection either, for instance because it was deleted, the later lookup in chainById
        // finds nothing and the node counts as one at the root.
        auto split = [&](const IndexNode& n) {
            FolderEntry e{.id = n.id, .name = n.name, .collectionParentId = {}, .folderParentId = {}};
            if (n.parentId) {
                if (folderIds.contains(*n.parentId))
                    e.folderParentId = n.parentId;
                else
                    e.collectionParentId = n.parentId;
            }
            return e;
        };
        std::unordered_map<std::int64_t, FolderEntry> folders;
        // Keeps the id order that the unordered map loses, so that for equal folder chains the
        // highest id wins here too.
        std::vector<std::int64_t> folderOrder;
        for (const auto& n : nodes) {
            if (n.type != "folder") continue;
            folders[n.id] = split(n);
            folderOrder.push_back(n.id);
        }
        for (std::int64_t id : folderOrder) {
            const FolderEntry& e = folders[id];
            // The chain is built from the ancestors' entries, not from their finished chains,
            // because a parent with a higher id has no chain yet at this point.
            const std::string chain = ImportMatchingService::buildFolderChain(index.chainById, folders, e.id, e.name,
                                                                              e.collectionParentId, e.folderParentId);
            index.folders[chain] = id;
            index.chainById[id] = chain;
        }
        for (const auto& n : nodes) {
            if (n.type != "request") continue;
            const FolderEntry e = split(n);
            std::string parentChain;
            auto parent = e.folderParentId ? e.folderParentId : e.collectionParentId;
            if (parent)
                if (auto it = index.chainById.find(*parent); it != index.chainById.end()) parentChain = it->second;
            const std::string chain = joined(parentChain, n.name);
            index.requests[chain] = n.id;
            index.chainById[n.id] = chain;
            // method already carries its upper-cased form from indexNodes.
            if (n.url)
                index.requestsByUrl[(parentChain.empty() ? "" : parentChain + "/") + *n.method + ":" + *n.url] = n.id;
        }
        const auto envs = db_->environments().select({.where = "workspace_id = ? AND deleted_at IS NULL",
                                                      .params = {db::SqlValue(workspaceId)},
                                                      .orderBy = "id"});
        std::unordered_map<std::int64_t, std::string> envNames;
        for (const auto& e : envs) {
            index.environments[e.name] = e.id;
            index.chainById[e.id] = e.name;
            envNames[e.id] = e.name;
        }
        // Without environments there are no variables to ask for. Otherwise the list gets one
        // placeholder per environment, so three of them give "?, ?, ?", with the ids bound in the
        // same order.
        if (!envs.empty()) {
            std::string placeholders;
            std::vector<db::SqlValue> params;
            for (const auto& e : envs) {
                placeholders += placeholders.empty() ? "?" : ", ?";
                params.emplace_back(e.id);
            }
            const auto vars = db_->environmentVariables().select(
                {.where = "environment_id IN (" + placeholders + ") AND deleted_at IS NULL",
                 .params = std::move(params),
                 .orderBy = "id"});
            for (const auto& v : vars) {
                auto env = envNames.find(v.environmentId);
                // A variable without a key cannot be matched by name and is left out.
                if (env == envNames.end() || !v.variableKey || v.variableKey->empty()) continue;
                index.variables[env->second + "/" + *v.variableKey] = v.id;
            }
        }
        const auto presets = db_->runnerPresets().select(
            {.where = "workspace_id = ?", .params = {db::SqlValue(workspaceId)}, .orderBy = "id"});
        for (const auto& p : presets) {
            // A preset without a collection is keyed by its bare name, as runnerPresetChain does
            // for an imported one.
            std::string chain = p.name;
            if (p.collectionId)
                if (auto it = index.chainById.find(*p.collectionId); it != index.chainById.end())
                    chain = it->second + "/" + p.name;
            index.runnerPresets[chain] = p.id;
        }
    } catch (const std::exception&) {
        // The kinds not read yet are imported as new rows.
    }
    return index;
}

}  // namespace tolvo
