#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "presentation/bloc/bloc.h"
#include "presentation/tree/bloccollection/collection_event.h"
#include "presentation/tree/bloccollection/collection_state.h"
#include "repository/collections/collection_repository.h"
#include "services/sync_coordinator/sync_coordinator_records.h"

namespace tolvo {

struct CollectionBlocDependencies {
    std::shared_ptr<CollectionRepository> repository{};            // required
    CollectionEventBus* collectionEvents = nullptr;                // required
    BroadcastChannel<SyncCoordinatorEvent>* syncEvents = nullptr;  // required
    TimerFactory* timers = nullptr;                                // required: debounces
    // How long a script edit of a collection or folder rests before it is stored.
    std::chrono::milliseconds scriptSaveDelay{500};
};

// The one state holder of the collection tree of the current workspace. Each change is
// written through the repository first (which marks the rows for the next sync push) and then
// applied to the tree in memory, so the view does not wait for a reload. Loads go through the
// repository's tree cache, whose hierarchy is built on a worker.
class CollectionBloc : public Bloc<CollectionBloc, CollectionBlocEvent, CollectionState> {
public:
    static constexpr std::chrono::milliseconds kSelectionDebounce{50};
    static constexpr std::chrono::milliseconds kRefreshDebounce{500};
    static constexpr const char* kNewRequestUrl = "https://api.example.com";

    explicit CollectionBloc(CollectionBlocDependencies deps, QObject* parent = nullptr);
    ~CollectionBloc() override;

    std::optional<std::int64_t> currentWorkspaceId() const { return currentWorkspaceId_; }
    CollectionRepository& repository() const { return *deps_.repository; }
    // Whether a paste would act now (a node is on the clipboard).
    bool hasClipboard() const { return clipboard_.has_value(); }

private:
    friend Bloc;
    using Tree = SharedCollectionTree;

    struct Clipboard {
        bool isCut = false;
        std::int64_t nodeId = 0;
    };

    // loading and refresh
    void on(const GetCollectionDataEvent& e);
    void on(const RefreshTreeSilently&);
    void on(const RefreshAfterRequestCreated& e);
    void on(const UpdateNodeRequestMethod& e);
    // structure
    void on(const AddNodeEvent& e);
    void on(const RenameNode& e);
    void on(const DeleteNode& e);
    void on(const DeleteCollectionItem& e);
    void on(const UpdateNodeParent& e);
    void on(const ReorderNode& e);
    // clipboard and duplication
    void on(const CopyNodeEvent& e);
    void on(const CutNodeEvent& e);
    void on(const PasteNodeEvent& e);
    void on(const CancelCutEvent&);
    void on(const DuplicateCollection& e);
    // selection, expansion, search, name editing
    void on(const SelectNode& e);
    void on(const UpdateExpandType& e);
    void on(const ExpandAllNodes& e);
    void on(const CollapseAllNodes& e);
    void on(const SearchNode& e);
    void on(const SetNodeEditable& e);
    void on(const ClearNodeEditable&);
    // data of the node tabs
    void on(const LoadNodeForOverview& e);
    void on(const UpdateNodeFromOverview& e);
    void on(const GetBreadcrumbForNode& e);
    void on(const LoadAncestorIds& e);
    void on(const GetNodeInfo& e);
    void on(const LoadNodeScriptsAndVariables& e);
    void on(const UpdateNodePreScript& e);
    void on(const UpdateNodePostScript& e);
    void on(const UpdateNodeVariables& e);
    void on(const AddNodeConsoleEntries& e);
    void on(const ClearNodeConsoleEntries& e);

    const CollectionLoaded* loaded() const { return std::get_if<CollectionLoaded>(&state()); }
    // Every state goes out through here. A tree read afresh keeps the node data the pages show
    // (the scripts and variables of one node, the nodes' consoles): they are no part of the tree,
    // and a page that asked for them while the tree was read would otherwise wait for ever.
    void emitState(CollectionState next);
    // Emits a copy of the loaded state changed by `change`; nothing outside a loaded state.
    void emitCopy(const std::function<void(CollectionLoaded&)>& change);
    void markOperation(CollectionOperationType type, std::int64_t nodeId);
    void clearOperation();
    // Expands or collapses everything, or one node's subtree, in a copy of the tree made on a
    // worker, so the UI loop does not copy a large tree.
    void setExpansion(std::optional<std::int64_t> nodeId, bool value);

    // The workspace's tree through the tree cache; `onTree` on the UI loop. A tree read while a
    // write was made (the tree cache was invalidated meanwhile) is read again before it is
    // handed on, so that a read begun before a change never shows after it and hides it.
    void loadTree(std::int64_t workspaceId, bool forceRefresh, std::function<void(Tree)> onTree,
                  std::function<void(std::exception_ptr)> onError = {});
    // The tree and the stored selection of the workspace, read again as loadTree's.
    void loadTreeAndSelection(std::int64_t workspaceId, bool forceRefresh,
                              std::function<void(Tree, std::optional<std::int64_t>)> onLoaded,
                              std::function<void(std::exception_ptr)> onError = {});
    // One read through the tree cache, handed on as it is.
    void readTree(std::int64_t workspaceId, bool forceRefresh, std::function<void(Tree)> onTree,
                  std::function<void(std::exception_ptr)> onError);
    void reloadRespectingSearch(bool isTabUpdateRequired = false);
    void processSelection(const SelectNode& e);
    void scheduleNoticeRefresh(const std::string& reason);
    // Takes the script slot over for `nodeId`, reading its other texts when the slot held
    // another node, then applies `change`.
    void withScriptSlot(std::int64_t nodeId, std::function<void(CollectionLoaded&)> change);
    // The node's row with the page's edits that are not stored yet laid over it: a script that
    // rests or is being written, and the variables list being written or waiting for it.
    db::Node withUnsavedEdits(db::Node row) const;
    void scheduleScriptSave(std::int64_t nodeId, bool pre, std::string text);
    void saveScriptsNow();
    void writeNodeVariables(std::int64_t nodeId, std::string variablesData);
    void finishVariablesWrite(std::int64_t nodeId);
    void subscribe();

    CollectionBlocDependencies deps_;
    std::optional<std::int64_t> currentWorkspaceId_;
    std::optional<Clipboard> clipboard_;
    std::optional<SelectNode> pendingSelection_;
    // Raised by each processed selection: a slower one that finishes after it is not shown.
    std::uint64_t selectionTurn_ = 0;
    std::unique_ptr<Timer> selectionTimer_;
    std::unique_ptr<Timer> refreshTimer_;
    std::string refreshReason_;
    std::optional<std::set<std::int64_t>> expandedIdsBeforeSearch_;
    // Script edits waiting out their rest: node id and pre (true) or post, to the text.
    std::map<std::pair<std::int64_t, bool>, std::string> pendingScripts_;
    // The node data of the last loaded state, and the workspace it belongs to.
    struct NodeData {
        std::optional<std::int64_t> workspaceId;
        CollectionLoaded fields;
    };
    std::optional<NodeData> nodeData_;
    // Script texts on their way to the database, by the same key: the newest one of each.
    std::map<std::pair<std::int64_t, bool>, std::string> savingScripts_;
    // Variables are written one list at a time per node (node id to the list being written);
    // while one is written only the newest list waits, so a burst of edits always ends with the
    // last one stored.
    std::map<std::int64_t, std::string> variablesWriting_;
    std::map<std::int64_t, std::string> pendingVariables_;
    std::unique_ptr<Timer> scriptTimer_;
    std::vector<Subscription> subscriptions_;
};

// The text with its first character in upper case ("folder" gives "Folder").
std::string capitalizeFirst(const std::string& text);

// A tree item from a stored node row, as the tree shows a node that was created elsewhere:
// requests carry only the method and the auth type read from their JSON.
CollectionItemModel treeItemFromRow(const db::Node& row);

}  // namespace tolvo
