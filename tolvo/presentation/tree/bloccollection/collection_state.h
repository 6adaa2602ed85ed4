#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "model/collection_item_model.h"
#include "model/shared_collection_tree.h"

namespace tolvo {

enum class CollectionOperationType { none, deleting, duplicating, reordering, reparenting, renaming };

struct CollectionInitial {
    bool operator==(const CollectionInitial&) const = default;
};
struct CollectionLoading {
    bool operator==(const CollectionLoading&) const = default;
};

// The tree of the current workspace, with what the node tabs show of one node at a time.
// A handler either copies the current value (every field kept but what it changes) or builds
// a fresh one from a tree and a selection, which ends a search and drops the rest. The tree is
// shared between copies, so copying and comparing states does not walk it while it is the same.
struct CollectionLoaded {
    SharedCollectionTree collectionModelList{};
    bool isSearchActive = false;
    bool isTabUpdateRequired = false;
    std::optional<std::int64_t> selectedId{};
    std::optional<std::string> searchQuery{};
    std::optional<std::int64_t> editableNodeId{};
    std::optional<CollectionItemModel> overviewNode{};
    std::optional<std::string> overviewError{};
    bool overviewUpdated = false;
    std::optional<std::int64_t> overviewNodeId{};
    CollectionOperationType operationType = CollectionOperationType::none;
    std::optional<std::int64_t> operationNodeId{};
    bool isOperationInProgress = false;
    std::optional<std::int64_t> scriptsNodeId{};
    std::optional<std::string> scriptsPreScript{};
    std::optional<std::string> scriptsPostScript{};
    std::optional<std::string> scriptsVariablesData{};
    bool scriptsLoaded = false;
    std::map<std::int64_t, std::vector<ConsoleEntry>> nodeConsoleEntries{};
    int syncRevision = 0;
    int treeRevision = 0;
    std::optional<std::int64_t> cutNodeId{};
    // The last debounced script save of `scriptsNodeId` that failed; cleared by the next one
    // that succeeds.
    std::optional<std::string> scriptsSaveError{};

    bool operator==(const CollectionLoaded&) const = default;

    static CollectionLoaded fresh(SharedCollectionTree tree, std::optional<std::int64_t> selected) {
        CollectionLoaded s;
        s.collectionModelList = std::move(tree);
        s.selectedId = selected;
        return s;
    }
};

struct CollectionError {
    std::string message{};
    bool operator==(const CollectionError&) const = default;
};
struct CollectionActionSuccess {
    std::string message{};
    std::string action{};
    bool operator==(const CollectionActionSuccess&) const = default;
};
struct NodeBreadcrumbLoaded {
    std::string breadcrumb{};
    std::int64_t nodeId = 0;
    bool operator==(const NodeBreadcrumbLoaded&) const = default;
};

using CollectionState = std::variant<CollectionInitial, CollectionLoading, CollectionLoaded, CollectionError,
                                     CollectionActionSuccess, NodeBreadcrumbLoaded>;

}  // namespace tolvo
