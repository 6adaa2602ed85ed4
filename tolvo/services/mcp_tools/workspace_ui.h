#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/future.h"
#include "model/node_type.h"
#include "model/request_data.h"

namespace tolvo::mcp {

struct McpNewNode {
    std::string name;
    NodeType type = NodeType::collection;
    std::optional<std::int64_t> parentId;
    std::int64_t workspaceId = 0;
    std::optional<RequestData> request;
};

// A change of the workspace's environments that the environments' state holder carries out.
struct McpEnvironmentChange {
    enum class Kind { setActive, create, rename, remove };
    Kind kind = Kind::setActive;
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> environmentId;
    std::string name;
};

// The window went away between the hand-off and the frame that was to carry it out.
class McpUiContextLost : public std::runtime_error {
public:
    McpUiContextLost() : std::runtime_error("App context lost.") {}
};

// How tools that change what the screens show hand their change to the application's window,
// so that the open tree follows at once. The window implements it over the tree's state
// holder; each operation runs after the window has drawn its next frame and fails with
// McpUiContextLost when the window has gone by then.
class McpWorkspaceUi {
public:
    virtual ~McpWorkspaceUi() = default;
    virtual bool isAvailable() const = 0;
    // Inserts the node through the tree: the new node's id, or the tree's failure message
    // (also after 30 seconds without an answer). The answer is this insertion's own.
    virtual Future<std::int64_t> addNode(McpNewNode node) = 0;
    // Settle once the events are queued; the tree does the rest on its own.
    virtual Future<void> renameNode(std::int64_t nodeId, std::string name) = 0;
    virtual Future<void> refreshRequestMethod(std::int64_t nodeId, std::string method, RequestData request) = 0;
    // Shows the application's deletion dialog; its Delete removes the node and its subtree
    // through the tree. True when deleted, false when the user cancelled or dismissed it.
    virtual Future<bool> confirmDeletion(std::string title, std::string message, std::int64_t nodeId) = 0;
    // Sends the change to the environments' state holder and waits, at most 30 seconds, for
    // its next loaded list; gives the id the list names as newly created, if any.
    virtual Future<std::optional<std::int64_t>> changeEnvironments(McpEnvironmentChange change) = 0;
    // The deletion dialog whose Delete runs `step` while it stays open; true once the step
    // finished, false when the user cancelled or dismissed it.
    virtual Future<bool> confirmDeletionWith(std::string title, std::string message,
                                             std::function<Future<void>()> step) = 0;
    // After an import, on the next frame and without being waited for: starts a sync of the
    // workspace and refreshes the tree and the environments when the import touched them.
    virtual void refreshAfterImport(std::int64_t workspaceId, bool tree, bool environments) = 0;
};

}  // namespace tolvo::mcp
