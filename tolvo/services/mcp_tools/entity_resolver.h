#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/tables/nodes_table.h"

namespace tolvo {
class CollectionRepository;
class EnvironmentRepository;
}  // namespace tolvo

namespace tolvo::mcp {

// A tool argument that names no item, or more than one; `what()` is the text tools return.
class McpEntityResolveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string message() const { return what(); }
};

class McpEntityNotFound : public McpEntityResolveError {
public:
    McpEntityNotFound(std::string kind, std::string query, std::vector<std::string> suggestions);
    std::string kind;
    std::string query;
    std::vector<std::string> suggestions;
};

struct McpEntityMatch {
    std::string context;
    std::int64_t id = 0;
    std::string name;
};

class McpEntityAmbiguous : public McpEntityResolveError {
public:
    McpEntityAmbiguous(std::string kind, std::string query, std::vector<McpEntityMatch> matches);
    std::string kind;
    std::string query;
    std::vector<McpEntityMatch> matches;
};

// The whole text as a 64-bit integer (an optional sign and decimal digits), else nothing.
std::optional<std::int64_t> readsAsId(const std::string& text);

// Turns what an agent named (a numeric id, an exact name, a "Folder/Request" path) into an item
// of the open workspace, and keeps agents inside the collections shared with AI. Every call
// blocks on the database: use it off the event loop.
class McpEntityResolver {
public:
    McpEntityResolver(std::shared_ptr<CollectionRepository> collections,
                      std::shared_ptr<EnvironmentRepository> environments);

    std::int64_t resolveCollection(const std::string& query, std::int64_t workspaceId) const;
    std::int64_t resolveFolder(const std::string& query, std::int64_t collectionId) const;
    std::int64_t resolveRequest(const std::string& query, std::int64_t workspaceId) const;
    std::int64_t resolveEnvironment(const std::string& query, std::int64_t workspaceId) const;
    bool isUnderSharedCollection(std::int64_t nodeId) const;
    // A numeric argument taken as it stands: a live node of the type (any type when empty) under a shared collection.
    std::optional<std::int64_t> sharedNodeById(const std::string& query, const std::string& type = {}) const;

    CollectionRepository& collections() const { return *collections_; }

private:
    std::shared_ptr<CollectionRepository> collections_;
    std::shared_ptr<EnvironmentRepository> environments_;
};

// What a collection node itself carries, for the collection listings.
struct NodeSummaryFlags {
    bool hasCollectionAuth = false;
    bool hasCollectionScripts = false;
    bool hasCollectionVariables = false;
    std::int64_t collectionVariableCount = 0;

    static NodeSummaryFlags fromNode(const db::Node& node);
    bool operator==(const NodeSummaryFlags&) const = default;
};

// The listing a tool answers with when the agent left out its collection or request.
class McpDiscoveryHelper {
public:
    // `parameter` is the argument of the calling tool that names the collection or request: the
    // example shows it, so that a client that follows the example is understood.
    static std::string collectionDiscoveryText(CollectionRepository& collections, std::int64_t workspaceId,
                                               std::string_view parameter = "collection_id");
    static std::string requestDiscoveryText(CollectionRepository& collections, std::int64_t workspaceId,
                                            std::string_view parameter = "request_id");
};

// The upper-cased "method" of a node's request JSON; "GET" whenever it cannot be read.
std::string methodOfNode(const db::Node* node);

}  // namespace tolvo::mcp
