/*
 * Defines the requests about the collection tree as plain structs and joins them in one variant,
 * `CollectionBlocEvent`; a struct left out of that list is not such an event. They hold data only:
 * nodes are named by 64-bit id, and optional fields let a sender leave a value open. A few also
 * carry a `std::function` through which that one sender gets its own answer, such as an id, a flag
 * or a `NodeInfo`. The callbacks default to empty, and calling an empty `std::function` throws, so
 * code that runs one has to test it first.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "model/node_type.h"
#include "model/request_data.h"

namespace tolvo {

// What `GetNodeInfo` answers.
struct NodeInfo {
    std::int64_t id = 0;
    std::string name{};
    std::string type{};  // "collection", "folder" or "request"
    bool operator==(const NodeInfo&) const = default;
};

// ---- loading and refresh ----
struct GetCollectionDataEvent {
    std::int64_t workspaceId = 0;
    bool forceRefresh = false;
};
struct RefreshTreeSilently {};
struct RefreshAfterRequestCreated {
    std::int64_t nodeId = 0;
    // Empty and 0 are different values here, so test the optional itself and not the number in it.
    std::optional<std::int64_t> parentId{};
};
struct UpdateNodeRequestMethod {
    std::int64_t nodeId = 0;
    std::string method{};
    RequestData requestData{};
};

// ---- structure ----
struct AddNodeEvent {
    // As an aggregate this can be built with designated initialisers, which must follow the order
    // of declaration; moving a field breaks such callers.
    std::string name{};
    NodeType nodeType = NodeType::collection;
    std::optional<std::int64_t> parentId{};
    std::int64_t workspaceId = 0;
    std::optional<RequestData> requestData{};
    std::function<void(std::int64_t)> onCreated{};
    // Hears the message of this insertion's failure (the state holder also emits it as an error).
    std::function<void(const std::string&)> onFailed{};
};
struct RenameNode {
    std::int64_t nodeId = 0;
    std::string newName{};
};
// `onDone` hears whether this deletion went through, once its outcome is in the tree.
struct DeleteNode {
    std::int64_t nodeId = 0;
    std::function<void(bool succeeded)> onDone{};
};
// `onDone` hears whether this deletion went through, once its outcome was emitted.
struct DeleteCollectionItem {
    // The fields match those of `DeleteNode`, but the variant tells the two apart by type, so one
    // cannot stand in for the other.
    std::int64_t nodeId = 0;
    std::function<void(bool succeeded)> onDone{};
};
struct UpdateNodeParent {
    std::int64_t nodeId = 0;
    std::int64_t newParentId = 0;
};
struct ReorderNode {
    std::int64_t nodeId = 0;
    // A double leaves room between neighbours: 1.5 fits between siblings at 1 and 2 without
    // changing either.
    double newSortOrder = 0;
    std::optional<std::int64_t> newParentId{};
    std::optional<std::int64_t> oldParentId{};
    // An absent map and an empty one are distinct values; only the first says that nothing was
    // given.
    std::optional<std::map<std::int64_t, double>> siblingSortOrders{};
};

// ---- clipboard and duplication ----
struct CopyNodeEvent {
    std::int64_t nodeId = 0;
};
struct CutNodeEvent {
    std::int64_t nodeId = 0;
};
struct PasteNodeEvent {
    std::int64_t targetNodeId = 0;
};
struct CancelCutEvent {};
struct DuplicateCollection {
    std::int64_t nodeId = 0;
    std::function<void(std::int64_t)> onDuplicated{};
    std::optional<std::int64_t> targetParentId{};
};

// ---- selection, expansion, search, name editing ----
struct SelectNode {
    std::int64_t workspaceId = 0;
    std::int64_t nodeId = 0;
    NodeType nodeType = NodeType::request;
    // A `std::function` field has no equality of its own, so adding a callback here would turn
    // this defaulted operator into a deleted one.
    bool operator==(const SelectNode&) const = default;
};
struct UpdateExpandType {
    std::int64_t nodeId = 0;
    bool isExpand = false;
};
struct ExpandAllNodes {
    std::optional<std::int64_t> nodeId{};
};
struct CollapseAllNodes {
    std::optional<std::int64_t> nodeId{};
};
struct SearchNode {
    std::string query{};
};
struct SetNodeEditable {
    std::int64_t nodeId = 0;
};
struct ClearNodeEditable {};

// ---- data of the node tabs ----
struct LoadNodeForOverview {
    std::int64_t nodeId = 0;
    // Plain text here, unlike the `NodeType` of `AddNodeEvent` and `SelectNode`, so the compiler
    // does not catch a misspelt kind.
    std::string nodeType = "collection";  // "collection" or "folder"
};
struct UpdateNodeFromOverview {
    std::int64_t nodeId = 0;
    std::string name{};
};
struct GetBreadcrumbForNode {
    std::int64_t nodeId = 0;
};
struct LoadAncestorIds {
    std::int64_t nodeId = 0;
    std::optional<std::int64_t> workspaceId{};
    // The list is passed by value, so the receiver may keep it or move from it.
    std::function<void(std::vector<std::int64_t>)> onLoaded{};
};
struct GetNodeInfo {
    std::int64_t nodeId = 0;
    std::function<void(std::optional<NodeInfo>)> onResult{};
};
struct LoadNodeScriptsAndVariables {
    std::int64_t nodeId = 0;
    bool bumpSyncRevision = false;
};
struct UpdateNodePreScript {
    std::int64_t nodeId = 0;
    std::string preScript{};
};
struct UpdateNodePostScript {
    std::int64_t nodeId = 0;
    std::string postScript{};
};
struct UpdateNodeVariables {
    std::int64_t nodeId = 0;
    std::string variablesData{};
};
struct AddNodeConsoleEntries {
    std::int64_t nodeId = 0;
    std::vector<ConsoleEntry> entries{};
};
struct ClearNodeConsoleEntries {
    std::int64_t nodeId = 0;
};

using CollectionBlocEvent =
    std::variant<GetCollectionDataEvent, RefreshTreeSilently, RefreshAfterRequestCreated, UpdateNodeRequestMethod,
                 AddNodeEvent, RenameNode, DeleteNode, DeleteCollectionItem, UpdateNodeParent, ReorderNode,
                 CopyNodeEvent, CutNodeEvent, PasteNodeEvent, CancelCutEvent, DuplicateCollection, SelectNode,
                 UpdateExpandType, ExpandAllNodes, CollapseAllNodes, SearchNode, SetNodeEditable, ClearNodeEditable,
                 LoadNodeForOverview, UpdateNodeFromOverview, GetBreadcrumbForNode, LoadAncestorIds, GetNodeInfo,
                 LoadNodeScriptsAndVariables, UpdateNodePreScript, UpdateNodePostScript, UpdateNodeVariables,
                 AddNodeConsoleEntries, ClearNodeConsoleEntries>;

}  // namespace tolvo
