#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/auth.h"
#include "model/collection_item_model.h"
#include "model/node_type.h"
#include "model/request_data.h"

namespace tolvo {

// A row of the tree as auth inheritance reads it.
struct AuthTreeNode {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;  // "collection", "folder" or "request"
    std::string name;
    std::optional<std::int64_t> workspaceId;
    std::optional<std::string> requestJson;  // a request's JSON, its auth under "auth"
    std::optional<std::string> authData;     // a folder's or collection's auth JSON
};

// The tree lookups inheritance needs (the collection repository answers them).
class AuthNodeLookup {
public:
    virtual ~AuthNodeLookup() = default;
    virtual std::optional<AuthTreeNode> nodeById(std::int64_t id) = 0;
    virtual std::vector<CollectionItemModel> nodesHierarchy(std::int64_t workspaceId) = 0;
};

struct ResolvedAuthSource {
    Auth auth;
    std::optional<NodeType> sourceType;
    std::optional<std::string> sourceName;

    static ResolvedAuthSource none() { return {}; }
    bool operator==(const ResolvedAuthSource&) const = default;
};

struct AuthInheritanceInfo {
    Auth auth;
    std::string label;  // "Request \"name\"", "Folder \"name\"", "Collection \"name\""
    bool isEffective = false;
    std::string toString() const;
};

// Finds the auth a node inherits from its nearest folder or collection. Walks stop at a
// repeated id, so a parent cycle never loops. Nothing here throws to the caller.
class AuthResolver {
public:
    explicit AuthResolver(std::shared_ptr<AuthNodeLookup> nodes);

    Auth resolveAuthForRequest(const RequestData& request, std::int64_t nodeId) const;
    ResolvedAuthSource resolveAuthSource(std::int64_t nodeId) const;
    std::vector<AuthInheritanceInfo> getAuthInheritanceChain(std::int64_t nodeId) const;
    static std::map<std::int64_t, Auth> resolveAuthForMultipleRequestsFromTree(
        const std::vector<std::int64_t>& requestIds, const std::vector<CollectionItemModel>& tree);
    static std::optional<Auth> readNodeAuth(const AuthTreeNode& node);

private:
    std::shared_ptr<AuthNodeLookup> nodes_;
};

}  // namespace tolvo
