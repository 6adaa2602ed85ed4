/*
 * Holds the shown collection tree and changes it in answer to events, bus notices and sync
 * results. Repository work runs through work() or follow(), and the callbacks build the next state
 * and hand it to emitState. The tree in a state is shared, so a change is made in a copy and
 * published as a new state. Callbacks ask loaded() again, because the state may have been replaced
 * while the work ran. Tree loads compare treeGeneration before and after reading, and refreshes
 * and searches need currentWorkspaceId_, which GetCollectionDataEvent sets.
 */
#include "presentation/tree/bloccollection/collection_bloc.h"

#include <regex>

#include "common/json/bounded_json.h"
#include "core/logging/collection_logger.h"
#include "core/required.h"
#include "utils/collection_utils.h"

namespace tolvo {

namespace {

const CollectionLogger& log() {
    return CollectionLogger::shared();
}

// Recurses through the whole forest and leaves the flag of request nodes alone. With
// onlyWithChildren, an empty folder also keeps the flag it had.
void setExpandedEverywhere(CollectionTree& nodes, bool value, bool onlyWithChildren) {
    for (auto& node : nodes) {
        if (node.type != NodeType::request && (!onlyWithChildren || !node.collectionItemList.empty()))
            node.isExpand = value;
        setExpandedEverywhere(node.collectionItemList, value, onlyWithChildren);
    }
}

// Search results show every match: each node with children is expanded.
CollectionTree expandResults(CollectionTree tree) {
    // The last argument leaves childless nodes with the flag they came with from the search.
    setExpandedEverywhere(tree, true, true);
    return tree;
}

// Adds to out without clearing it. A node that is open under a folded parent is recorded as well,
// so the inner expansion is still there when the parent opens again.
void collectExpanded(const CollectionTree& nodes, std::set<std::int64_t>& out) {
    for (const auto& node : nodes) {
        if (node.isExpand) out.insert(node.id);
        collectExpanded(node.collectionItemList, out);
    }
}

// Writes the flag both ways: a node whose id is not in the set is folded, even one that did not
// exist when the set was collected. Ids without a node are ignored.
void applyExpansion(CollectionTree& nodes, const std::set<std::int64_t>& expanded) {
    for (auto& node : nodes) {
        node.isExpand = expanded.contains(node.id);
        applyExpansion(node.collectionItemList, expanded);
    }
}

// The ids from the top-level node down to the node's parent; empty when the node is not found.
bool pathTo(const CollectionTree& nodes, std::int64_t id, std::vector<std::int64_t>& path) {
    // path works as a stack: a node is pushed before its children are searched and popped when
    // that branch fails, so a failed search leaves path as it was on entry. With 1 above 2 above
    // 5, looking for 5 leaves {1, 2}, while looking for 1 returns true with nothing pushed.
    for (const auto& node : nodes) {
        if (node.id == id) return true;
        path.push_back(node.id);
        if (pathTo(node.collectionItemList, id, path)) return true;
        path.pop_back();
    }
    return false;
}

// A top-level node has no ancestors and gives an empty list too, so the result does not tell
// whether the node exists.
std::vector<std::int64_t> ancestorsInTree(const CollectionTree& tree, std::int64_t id) {
    std::vector<std::int64_t> path;
    if (!pathTo(tree, id, path)) return {};
    return path;
}

// The nodes of a path from the top level down, as long as each is found below the one before.
template <class Visit>
void walkPath(const CollectionTree& tree, const std::vector<std::int64_t>& path, Visit visit) {
    // level points at the children of the node just visited, so an id is sought only among
    // siblings and the walk ends at the first one missing.
    const CollectionTree* level = &tree;
    for (auto id : path) {
        const auto it = std::ranges::find(*level, id, &CollectionItemModel::id);
        if (it == level->end()) return;
        visit(*it);
        level = &it->collectionItemList;
    }
}

// A selected node is revealed: its ancestors, from the top level down, are expanded in one copy of
// the tree, or in none when they all are already.
struct Revealed {
    // Filled even when no folder had to open; the caller stores these nodes as expanded.
    std::vector<std::int64_t> ancestors;
    // Without a value the caller goes on with the tree it has.
    std::optional<SharedCollectionTree> tree;
};

// Walks the path twice: the first walk only reads the shared tree to see whether a copy is needed,
// the second opens the folders in that copy. The node itself is not expanded, only what lies above
// it.
Revealed reveal(const SharedCollectionTree& tree, std::int64_t nodeId) {
    Revealed out;
    out.ancestors = ancestorsInTree(tree, nodeId);
    bool collapsed = false;
    walkPath(tree, out.ancestors, [&](const CollectionItemModel& node) { collapsed = collapsed || !node.isExpand; });
    if (!collapsed) return out;
    // The nodes met in the first walk belong to the shared tree and must not be changed, so the
    // path is followed again from the top of the copy.
    auto nodes = tree.copy();
    CollectionTree* level = &nodes;
    for (auto id : out.ancestors) {
        const auto it = std::ranges::find(*level, id, &CollectionItemModel::id);
        if (it == level->end()) break;
        it->isExpand = true;
        level = &it->collectionItemList;
    }
    out.tree = SharedCollectionTree(std::move(nodes));
    return out;
}

// The tree as it was before a search: the nodes of the set expanded and all others folded.
SharedCollectionTree withExpansion(const SharedCollectionTree& tree, std::set<std::int64_t> expanded,
                                   std::optional<std::int64_t> selected) {
    // The selected node may lie in a folder that was folded before the search; adding its
    // ancestors keeps the selection visible. The set came by value, so the caller's set does not
    // grow.
    if (selected)
        for (auto id : ancestorsInTree(tree, *selected)) expanded.insert(id);
    auto nodes = tree.copy();
    applyExpansion(nodes, expanded);
    return SharedCollectionTree(std::move(nodes));
}

// Gives an error result the same form as a thrown exception, so both can reach one onError
// callback. Only the message is carried over.
std::exception_ptr failureOf(const Error& error) {
    return std::make_exception_ptr(std::runtime_error(error.message));
}

}  // namespace

// Changes only a first byte between a and z: "get" becomes "Get", while a text that starts with a
// digit or a multi-byte UTF-8 character comes back as it was.
std::string capitalizeFirst(const std::string& text) {
    if (text.empty()) return text;
    std::string out = text;
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// Builds a single node from its stored row, without children and not yet placed in a tree. A type
// text that the parser does not know makes the node a request.
CollectionItemModel treeItemFromRow(const db::Node& row) {
    CollectionItemModel item;
    item.id = row.id;
    item.name = row.name;
    item.type = NodeTypeParser::toNodeType(row.type).value_or(NodeType::request);
    item.sortOrder = row.sortOrder;
    item.parentId = row.parentId;
    item.createdAt = std::chrono::time_point_cast<TimePoint::duration>(row.createdAt.instant);
    if (item.type == NodeType::request) {
        // Missing or blank request text leaves requestData unset. That differs from text in which
        // no method is found, which gets requestData with GET.
        if (row.requestJson && row.requestJson->find_first_not_of(" \t\r\n") != std::string::npos) {
            // The tree needs just two values of a request, so they are picked out by pattern and
            // the text is not parsed as JSON. Text holding "method": "POST" gives POST. Being
            // static, the patterns are compiled once and not for each row.
            static const std::regex method(R"re("method"\s*:\s*"(\w+)")re");
            // The part before "type" cannot cross a closing brace, so with an empty auth object
            // the type of some later object is not taken for it.
            static const std::regex authType(R"re("auth"\s*:\s*\{[^}]*"type"\s*:\s*"([^"]+)")re");
            RequestData request;
            std::smatch match;
            request.method = std::regex_search(*row.requestJson, match, method) ? match[1].str() : "GET";
            request.auth.type = AuthType::none;
            // A type that is not found or not known leaves the request with AuthType::none.
            if (std::regex_search(*row.requestJson, match, authType))
                request.auth.type = authTypeFromText(match[1].str()).value_or(AuthType::none);
            item.requestData = request;
        }
    } else {
        item.collectionItemList = {};
        if (row.authData) {
            // Auth text that cannot be parsed must not keep the folder out of the tree; the node
            // is returned without authData.
            try {
                const auto json = common::parseJson<Json>(*row.authData);
                if (json.is_object()) item.authData = Auth::fromMap(json);
            } catch (const std::exception&) {
            }
        }
    }
    return item;
}

CollectionBloc::CollectionBloc(CollectionBlocDependencies deps, QObject* parent)
    : Bloc(CollectionInitial{}, parent), deps_(std::move(deps)) {
    // The dependencies are checked first because the timers and subscriptions below dereference
    // them. The timers are made before subscribe(), since a notice may start refreshTimer_.
    requireDependency(deps_.repository, "CollectionBloc", "a collection repository");
    requireDependency(deps_.collectionEvents, "CollectionBloc", "the collection event bus");
    requireDependency(deps_.syncEvents, "CollectionBloc", "the sync coordinator's events");
    requireDependency(deps_.timers, "CollectionBloc", "a timer factory");
    selectionTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        // The slot is emptied before the selection is processed, so a shot with nothing pending
        // does nothing and a selection made during the processing is not wiped out.
        if (auto pending = std::exchange(pendingSelection_, std::nullopt)) processSelection(*pending);
    });
    refreshTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        // The cache is dropped before the refresh is queued. Only the reason of the latest notice
        // is reported, as each one overwrites refreshReason_.
        deps_.repository->invalidateTreeCache(refreshReason_);
        add(RefreshTreeSilently{});
    });
    scriptTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] { saveScriptsNow(); });
    subscribe();
}

CollectionBloc::~CollectionBloc() {
    // The callbacks of subscriptions and timers capture this, so they are released before anything
    // else; none of them should start while the object is being taken down.
    subscriptions_.clear();
    selectionTimer_.reset();
    refreshTimer_.reset();
    scriptTimer_.reset();
    // A script edit still resting is stored now rather than lost with the holder.
    for (const auto& [key, text] : pendingScripts_) {
        // The key holds the node id and, as its second part, true for a pre-script and false for a
        // post-script. Each write has its own try, so one failure is logged and the remaining
        // scripts are still stored; an exception leaving a destructor would end the program.
        try {
            if (key.second)
                deps_.repository->updateNodePreScript(key.first, text);
            else
                deps_.repository->updateNodePostScript(key.first, text);
        } catch (const std::exception& e) {
            (key.second ? log().logPreScriptUpdateFailed(LogError(e)) : log().logPostScriptUpdateFailed(LogError(e)));
        }
    }
}

// Notices are turned into events or a timed refresh, so the state is judged when the handler runs.
// The subscriptions are kept in subscriptions_, which the destructor empties.
void CollectionBloc::subscribe() {
    auto& bus = *deps_.collectionEvents;
    subscriptions_.push_back(bus.listenTo<RequestCreated>([this](const RequestCreated& n) {
        add(RefreshAfterRequestCreated{n.nodeId, n.parentId});
    }));
    subscriptions_.push_back(bus.listenTo<NodeCreated>([this](const NodeCreated& n) {
        // A top-level node is passed on with parent 0. The handler places the node by the parent
        // in its stored row, so this 0 is not used as a folder id.
        add(RefreshAfterRequestCreated{n.nodeId, n.parentId.value_or(0)});
    }));
    subscriptions_.push_back(bus.listenTo<NodeRequestTypeChanged>([this](const NodeRequestTypeChanged& n) {
        add(UpdateNodeRequestMethod{n.nodeId, n.newMethod, n.requestData});
    }));
    subscriptions_.push_back(bus.listenTo<NodeSyncDataUpdated>([this](const NodeSyncDataUpdated& n) {
        // Only these two sources call for a reload; a notice from elsewhere is ignored here.
        if (n.source == "discard" || n.source == "batch_pull") scheduleNoticeRefresh("discard_revert");
    }));
    subscriptions_.push_back(bus.listenTo<NodesDeleted>([this](const NodesDeleted& n) {
        if (n.source && (*n.source == "discard" || *n.source == "batch_pull")) scheduleNoticeRefresh("nodes_deleted");
    }));
    subscriptions_.push_back(bus.listenTo<NodeVariablesChanged>([this](const NodeVariablesChanged& n) {
        // The page data is read again only if the changed node is the one whose scripts and
        // variables the state holds; otherwise there is nothing on show to renew.
        const auto* s = loaded();
        if (s && s->scriptsLoaded && s->scriptsNodeId == n.nodeId) add(LoadNodeScriptsAndVariables{n.nodeId, false});
    }));
    subscriptions_.push_back(deps_.syncEvents->subscribe([this](const SyncCoordinatorEvent& event) {
        if (event.type != SyncCoordinatorEventType::syncCompleted &&
            event.type != SyncCoordinatorEventType::initialSyncCompleted)
            return;
        if (!event.result) return;
        // Applied changes decide, not pulled ones: with 3 pulled and 0 applied the tree is the
        // same and the sync is only logged. Without an open workspace the refresh is left out as
        // well.
        if (event.result->appliedChanges >= 1 && currentWorkspaceId_) {
            log().logSyncPullCompleted(event.result->appliedChanges);
            add(RefreshTreeSilently{});
        } else {
            log().logSyncNoChanges(event.result->pulledChanges, event.result->appliedChanges);
        }
    }));
}

void CollectionBloc::scheduleNoticeRefresh(const std::string& reason) {
    // With no workspace open there is no tree to refresh. Otherwise each notice starts the same
    // single-shot timer, so a burst of them does not queue a refresh apiece.
    if (!currentWorkspaceId_) return;
    refreshReason_ = reason;
    refreshTimer_->start(kRefreshDebounce);
}

// ---- helpers ----

namespace {

// The data of one node's page that a state carries beside the tree.
void copyNodeSlot(const CollectionLoaded& from, CollectionLoaded& to) {
    // A field of the node's page that is missing here is lost when the tree is loaded afresh.
    // Console entries are not in the list because emitState carries them by a test of their own.
    to.scriptsNodeId = from.scriptsNodeId;
    to.scriptsPreScript = from.scriptsPreScript;
    to.scriptsPostScript = from.scriptsPostScript;
    to.scriptsVariablesData = from.scriptsVariablesData;
    to.scriptsLoaded = from.scriptsLoaded;
    to.scriptsSaveError = from.scriptsSaveError;
    to.syncRevision = from.syncRevision;
}

}  // namespace

// Fills a loaded state that comes without scripts or console entries from nodeData_, then renews
// nodeData_ from the result. This lets the node's page outlive a fresh tree and the loading state
// before it. States of other kinds pass through and leave nodeData_ alone.
void CollectionBloc::emitState(CollectionState next) {
    if (auto* s = std::get_if<CollectionLoaded>(&next)) {
        // Page data kept from another workspace must not appear in this one.
        if (nodeData_ && nodeData_->workspaceId == currentWorkspaceId_) {
            const auto& kept = nodeData_->fields;
            if (!s->scriptsLoaded) copyNodeSlot(kept, *s);
            // An empty list counts as not given, so emitting one does not clear the entries;
            // nodeData_ has to change for that. The same goes for scripts with scriptsLoaded
            // false.
            if (s->nodeConsoleEntries.empty()) s->nodeConsoleEntries = kept.nodeConsoleEntries;
        }
        // A new CollectionLoaded takes just the page fields, so nodeData_ does not hold on to the
        // tree.
        CollectionLoaded fields;
        copyNodeSlot(*s, fields);
        fields.nodeConsoleEntries = s->nodeConsoleEntries;
        nodeData_ = NodeData{currentWorkspaceId_, std::move(fields)};
    }
    Bloc::emitState(std::move(next));
}

// Does nothing unless a tree is loaded. The change is applied to a copy of the present state, so
// fields it does not touch stay, and it runs before this call returns, which is why callers may
// capture locals by reference.
void CollectionBloc::emitCopy(const std::function<void(CollectionLoaded&)>& change) {
    const auto* s = loaded();
    if (!s) return;
    CollectionLoaded next = *s;
    change(next);
    emitState(std::move(next));
}

// Clients see the operation until clearOperation() takes back these three fields together. Both
// are without effect when no tree is loaded.
void CollectionBloc::markOperation(CollectionOperationType type, std::int64_t nodeId) {
    emitCopy([&](CollectionLoaded& s) {
        s.isOperationInProgress = true;
        s.operationNodeId = nodeId;
        s.operationType = type;
    });
}

void CollectionBloc::clearOperation() {
    emitCopy([](CollectionLoaded& s) {
        s.isOperationInProgress = false;
        s.operationType = CollectionOperationType::none;
        s.operationNodeId.reset();
    });
}

// Brings both ways of failing together: an exception thrown while the read is started and an error
// result delivered later. onError may be empty, and the failure then ends here without a trace.
void CollectionBloc::readTree(std::int64_t workspaceId, bool forceRefresh, std::function<void(Tree)> onTree,
                              std::function<void(std::exception_ptr)> onError) {
    auto fail = [onError](std::exception_ptr failure) {
        if (onError) onError(failure);
    };
    Future<Result<Tree>> tree;
    try {
        tree = deps_.repository->fetchNodesHierarchy(workspaceId, forceRefresh);
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    follow(tree, [onTree = std::move(onTree), fail](const Result<Tree>& read) {
        if (read)
            onTree(*read);
        else
            fail(failureOf(read.error()));
    });
}

void CollectionBloc::loadTree(std::int64_t workspaceId, bool forceRefresh, std::function<void(Tree)> onTree,
                              std::function<void(std::exception_ptr)> onError) {
    // Taken before the read starts, since a write between the two would otherwise go unnoticed. If
    // begun is 7 and a write makes it 8, the tree is dropped and the next round starts with 8.
    // This repeats until no write falls into a read.
    const auto begun = deps_.repository->treeGeneration();
    readTree(
        workspaceId, forceRefresh,
        [this, workspaceId, forceRefresh, begun, onTree, onError](Tree tree) {
            // A write made while the tree was read may be missing from it (a node just added,
            // shown by then): such a tree is never shown, it is read again.
            if (deps_.repository->treeGeneration() != begun)
                return loadTree(workspaceId, forceRefresh, onTree, onError);
            onTree(std::move(tree));
        },
        onError);
}

void CollectionBloc::loadTreeAndSelection(std::int64_t workspaceId, bool forceRefresh,
                                          std::function<void(Tree, std::optional<std::int64_t>)> onLoaded,
                                          std::function<void(std::exception_ptr)> onError) {
    auto fail = [onError](std::exception_ptr failure) {
        if (onError) onError(failure);
    };
    // One generation covers both reads. The tree comes first and the selected node after it, so a
    // write during the second read would make the tree stale too; that is why readTree is used
    // here and the check waits until both are in.
    const auto begun = deps_.repository->treeGeneration();
    readTree(
        workspaceId, forceRefresh,
        [this, workspaceId, forceRefresh, begun, onLoaded, onError, fail](Tree tree) {
            // The worker's part captures the repository and not this, so it touches no member of
            // the bloc.
            work([repo = deps_.repository, workspaceId] { return repo->getSelectedNode(workspaceId); },
                 [this, workspaceId, forceRefresh, begun, onLoaded, onError,
                  tree = std::move(tree)](std::optional<SelectedNodeModel> selected) mutable {
                     // As in loadTree, up to the moment the tree would be shown.
                     if (deps_.repository->treeGeneration() != begun)
                         return loadTreeAndSelection(workspaceId, forceRefresh, onLoaded, onError);
                     onLoaded(std::move(tree), selected ? std::optional<std::int64_t>(selected->nodeId) : std::nullopt);
                 },
                 fail);
        },
        fail);
}

// While a search is active its query is run again, so the results are not replaced by the full
// tree. In both branches the selection is taken from the state when the answer arrives, not when
// the reload began, and a failed read leaves what is shown.
void CollectionBloc::reloadRespectingSearch(bool isTabUpdateRequired) {
    if (!currentWorkspaceId_) return;
    const auto workspaceId = *currentWorkspaceId_;
    const auto* s = loaded();
    if (s && s->isSearchActive) {
        const auto query = s->searchQuery.value_or("");
        work([repo = deps_.repository, query, workspaceId] { return repo->searchNodesHierarchy(query, workspaceId); },
             [this, query, isTabUpdateRequired](CollectionTree results) {
                 const auto* now = loaded();
                 auto next = CollectionLoaded::fresh(std::move(results), now ? now->selectedId : std::nullopt);
                 next.isSearchActive = true;
                 next.searchQuery = query;
                 next.isTabUpdateRequired = isTabUpdateRequired;
                 emitState(std::move(next));
             },
             [](std::exception_ptr) {});
        return;
    }
    loadTree(workspaceId, false, [this, isTabUpdateRequired](Tree tree) {
        const auto* now = loaded();
        auto next = CollectionLoaded::fresh(std::move(tree), now ? now->selectedId : std::nullopt);
        next.isTabUpdateRequired = isTabUpdateRequired;
        emitState(std::move(next));
    });
}

// ---- loading and refresh ----

void CollectionBloc::on(const GetCollectionDataEvent& e) {
    // Must be set before the read starts: the callback compares against it to drop an answer for a
    // workspace left meanwhile, and emitState uses it to decide which page data to keep.
    currentWorkspaceId_ = e.workspaceId;
    emitState(CollectionLoading{});
    loadTreeAndSelection(e.workspaceId, e.forceRefresh,
                         [this, workspaceId = e.workspaceId](Tree tree, std::optional<std::int64_t> selected) {
                             // A later load of another workspace wins.
                             if (currentWorkspaceId_ != workspaceId) return;
                             emitState(CollectionLoaded::fresh(std::move(tree), selected));
                         });
}

// Emits no loading state, so the present tree stays visible until the new one arrives.
void CollectionBloc::on(const RefreshTreeSilently&) {
    if (!currentWorkspaceId_) return;
    const auto workspaceId = *currentWorkspaceId_;
    deps_.repository->invalidateTreeCache("silent_refresh");
    loadTreeAndSelection(workspaceId, true, [this, workspaceId](Tree tree, std::optional<std::int64_t> selected) {
        if (currentWorkspaceId_ != workspaceId) return;
        // Only the tree is swapped in a loaded state; selection, search fields and node being
        // edited stay. The selection read from the store is needed just when nothing is loaded.
        if (loaded()) {
            emitCopy([&](CollectionLoaded& s) { s.collectionModelList = std::move(tree); });
            return;
        }
        emitState(CollectionLoaded::fresh(std::move(tree), selected));
    });
}

// Puts one new node into the shown tree without reading the whole tree again. With no tree loaded
// it loads one, during a search it repeats the query, and a node already shown needs nothing;
// otherwise the row is read on a worker and inserted.
void CollectionBloc::on(const RefreshAfterRequestCreated& e) {
    log().logTreeRefresh(e.nodeId);
    if (!currentWorkspaceId_) return;
    const auto workspaceId = *currentWorkspaceId_;
    // Falls back to an ordinary load, loading state included, for the workspace open at the time
    // of the failure, which may not be the one the event began with.
    auto fallBack = [this](std::exception_ptr failure) {
        log().logTreeRefreshFailed(LogError(errorDetail(failure)));
        if (currentWorkspaceId_) add(GetCollectionDataEvent{*currentWorkspaceId_, false});
    };
    try {
        // Must come before the reads below, which may otherwise be answered from a cached tree
        // that lacks the new node.
        deps_.repository->invalidateTreeCache("request_created");
    } catch (...) {
        return fallBack(std::current_exception());
    }
    const auto* s = loaded();
    if (!s) {
        loadTreeAndSelection(
            workspaceId, false,
            [this](Tree tree, std::optional<std::int64_t> selected) {
                emitState(CollectionLoaded::fresh(std::move(tree), selected));
            },
            fallBack);
        return;
    }
    if (s->isSearchActive) {
        reloadRespectingSearch(false);
        return;
    }
    if (CollectionUtils::findNodeById(s->collectionModelList, e.nodeId)) return;
    work(
        [repo = deps_.repository, id = e.nodeId] {
            auto row = repo->getNodeById(id);
            // Its folder is stored open before the tree shows it open, and the tree cache learns
            // of it: a reload that read the folder closed is read again instead of closing it.
            if (row && !row->deletedAt && row->parentId) {
                try {
                    repo->expandAncestorsBatchSilent({*row->parentId});
                    repo->invalidateTreeCache("node_expand");
                } catch (const std::exception&) {
                    // Shown open all the same; only the stored state stays closed.
                }
            }
            return row;
        },
        [this, e, workspaceId, fallBack](std::optional<db::Node> row) {
            // The node joins the tree shown now: what changed while its row was read stays. A
            // reload may have brought it meanwhile; its folder opens all the same.
            const auto* at = loaded();
            // The tree was left while the row was read, so the event is queued again and takes the
            // branch that fits the state by then.
            if (!at) return add(e);
            // A row that is gone or marked deleted gives nothing to insert, so the whole tree is
            // loaded, with the selection held at this moment.
            if (!row || row->deletedAt) {
                loadTree(
                    workspaceId, false,
                    [this, selected = at->selectedId](Tree tree) {
                        emitState(CollectionLoaded::fresh(std::move(tree), selected));
                    },
                    fallBack);
                return;
            }
            // Inserting a node that a reload has already brought would show it twice; in that case
            // a plain copy is enough for the folder step.
            auto tree =
                CollectionUtils::findNodeById(at->collectionModelList, e.nodeId)
                    ? at->collectionModelList.copy()
                    : CollectionUtils::addNodeToTree(at->collectionModelList, treeItemFromRow(*row), row->parentId);
            // Just the direct parent opens, as in the store above; folders further up keep their
            // state. If the parent is not in this tree there is no result and the tree stays as it
            // is.
            if (row->parentId) {
                if (auto expanded = CollectionUtils::updateNodeInTree(
                        tree, *row->parentId,
                        [](const CollectionItemModel& p) { return p.copyWith({.isExpand = true}); }))
                    tree = std::move(*expanded);
            }
            emitCopy([&](CollectionLoaded& next) { next.collectionModelList = std::move(tree); });
        },
        fallBack);
}

void CollectionBloc::on(const UpdateNodeRequestMethod& e) {
    const auto* s = loaded();
    if (!s) return;
    const auto* node = CollectionUtils::findNodeById(s->collectionModelList, e.nodeId);
    if (!node) return;
    auto tree = CollectionUtils::updateNodeInTree(s->collectionModelList, e.nodeId, [&](const CollectionItemModel& n) {
        auto copy = n;
        // The method shown is part of requestData, which is replaced as a whole. A node without
        // requestData, such as a folder, is not given any.
        if (copy.requestData) copy.requestData = e.requestData;
        return copy;
    });
    if (!tree) return;
    emitCopy([&](CollectionLoaded& next) {
        next.collectionModelList = std::move(*tree);
        next.isTabUpdateRequired = true;
    });
}

// ---- selection, expansion, search, name editing ----

void CollectionBloc::on(const SelectNode& e) {
    // Choosing the node that is already selected ends here, before any repository work.
    if (const auto* s = loaded(); s && s->selectedId == e.nodeId) return;
    work([repo = deps_.repository, id = e.nodeId] { return repo->nodeExists(id); },
         [this, e](bool exists) {
             if (!exists) {
                 const auto* s = loaded();
                 if (s && s->selectedId) {
                     // The node no longer exists, so the selection is dropped. fresh takes only a
                     // tree and a selection, so the search fields are copied over by hand; without
                     // them the results would pass for the full tree.
                     auto next = CollectionLoaded::fresh(s->collectionModelList, std::nullopt);
                     next.isSearchActive = s->isSearchActive;
                     next.searchQuery = s->searchQuery;
                     emitState(std::move(next));
                 }
                 return;
             }
             // There is one slot, so a new selection replaces one still waiting, and of several
             // made in quick succession only the last is stored and shown.
             pendingSelection_ = e;
             selectionTimer_->start(kSelectionDebounce);
         },
         [](std::exception_ptr) {});
}

// Stores the selection, then shows it according to the state: search results are queried again, a
// missing tree is loaded, and in a loaded tree the node's ancestors are opened.
void CollectionBloc::processSelection(const SelectNode& e) {
    const std::string type(nodeTypeName(e.nodeType));
    // Numbers the calls so that a slow reveal can tell it has been overtaken: one holding turn 4
    // stops when selectionTurn_ has reached 5.
    const auto turn = ++selectionTurn_;
    if (const auto* s = loaded(); s && s->isSearchActive) {
        const auto query = s->searchQuery.value_or("");
        work(
            [repo = deps_.repository, e, type, query] {
                // Both steps run in one task, so the selection is stored before the results are
                // read. If the write throws, the search is not run and the view stays.
                repo->addNewSelectedNode(e.workspaceId, e.nodeId, type);
                return expandResults(repo->searchNodesHierarchy(query, e.workspaceId));
            },
            [this, e, query](CollectionTree results) {
                auto next = CollectionLoaded::fresh(std::move(results), e.nodeId);
                next.isSearchActive = true;
                next.searchQuery = query;
                emitState(std::move(next));
            },
            [](std::exception_ptr) {});
        return;
    }
    // The view follows only after the write has succeeded; a failed write leaves the old selection
    // on show.
    work([repo = deps_.repository, e, type] { repo->addNewSelectedNode(e.workspaceId, e.nodeId, type); },
         [this, e, turn] {
             const auto* s = loaded();
             if (!s) {
                 loadTree(e.workspaceId, false, [this, id = e.nodeId](Tree tree) {
                     emitState(CollectionLoaded::fresh(std::move(tree), id));
                 });
                 return;
             }
             if (s->selectedId == e.nodeId) return;
             // The ancestors open in a copy of the tree made on a worker; a tree replaced meanwhile
             // is revealed again as it is then.
             work([from = s->collectionModelList, id = e.nodeId] { return reveal(from, id); },
                  [this, e, turn, from = s->collectionModelList](Revealed revealed) {
                      if (turn != selectionTurn_) return;  // a later selection takes over
                      const auto* now = loaded();
                      if (!now) return;
                      // The worker's copy comes from the older tree, and showing it would undo
                      // what changed since. The second reveal runs here and not on a worker, so no
                      // further change can slip in before the state is emitted.
                      if (!now->collectionModelList.sameTree(from))
                          revealed = reveal(now->collectionModelList, e.nodeId);
                      // The view does not wait for this write, and its failure leaves the folders
                      // open on screen. A top-level node has no ancestors and writes nothing.
                      if (!revealed.ancestors.empty())
                          work([repo = deps_.repository,
                                ancestors = revealed.ancestors] { repo->expandAncestorsBatchSilent(ancestors); },
                               [] {}, [](std::exception_ptr) {});
                      emitCopy([&](CollectionLoaded& next) {
                          // When every ancestor was open already there is no new tree, and only
                          // the selection changes.
                          if (revealed.tree) next.collectionModelList = std::move(*revealed.tree);
                          next.selectedId = e.nodeId;
                      });
                  },
                  [](std::exception_ptr) {});
         },
         [](std::exception_ptr) {});
}

void CollectionBloc::on(const UpdateExpandType& e) {
    // The flag is stored first and shown afterwards, so a failed write leaves the shown node as it
    // was.
    work([repo = deps_.repository, e] { repo->updateExpandType(e.nodeId, e.isExpand); },
         [this, e] {
             const auto* s = loaded();
             if (!s) return;
             auto tree = CollectionUtils::updateNodeInTree(
                 s->collectionModelList, e.nodeId,
                 [&](const CollectionItemModel& n) { return n.copyWith({.isExpand = e.isExpand}); });
             // The node is not in the shown tree, so the tree, or the results of an active search,
             // are read again.
             if (!tree) return reloadRespectingSearch(false);
             emitCopy([&](CollectionLoaded& next) { next.collectionModelList = std::move(*tree); });
         },
         [](std::exception_ptr) {});
}

namespace {

// found tells the outer calls to stop looking once the id has turned up. A request with that id
// also counts as found, though it has no expansion to change.
void setSubtreeExpanded(CollectionTree& nodes, std::int64_t id, bool value, bool& found) {
    for (auto& node : nodes) {
        if (node.id == id) {
            found = true;
            if (node.type == NodeType::request) return;
            node.isExpand = value;
            // With false, empty folders below take the value too, unlike in search results.
            setExpandedEverywhere(node.collectionItemList, value, false);
            return;
        }
        setSubtreeExpanded(node.collectionItemList, id, value, found);
        if (found) return;
    }
}

}  // namespace

void CollectionBloc::on(const ExpandAllNodes& e) {
    setExpansion(e.nodeId, true);
}

void CollectionBloc::on(const CollapseAllNodes& e) {
    setExpansion(e.nodeId, false);
}

// Without a nodeId the whole tree is changed. changed builds a new tree from whichever tree it is
// given, so it can run on the worker and once more in the callback; it captures by value because
// it outlives this call.
void CollectionBloc::setExpansion(std::optional<std::int64_t> nodeId, bool value) {
    const auto* s = loaded();
    if (!s) return;
    const auto changed = [nodeId, value](const Tree& tree) {
        auto nodes = tree.copy();
        bool found = false;
        if (nodeId)
            setSubtreeExpanded(nodes, *nodeId, value, found);
        else
            setExpandedEverywhere(nodes, value, false);
        return Tree(std::move(nodes));
    };
    work([from = s->collectionModelList, changed] { return changed(from); },
         [this, from = s->collectionModelList, changed](Tree result) {
             // A change that came in meanwhile is kept: the expansion is made again on the tree now shown.
             emitCopy([&](CollectionLoaded& next) {
                 next.collectionModelList =
                     next.collectionModelList.sameTree(from) ? std::move(result) : changed(next.collectionModelList);
                 // Raised with the same emit that shows the expansion, so tree and revision change
                 // together.
                 ++next.treeRevision;
             });
         },
         [](std::exception_ptr) {});
    // Only an expansion of the whole tree is stored here; for a single subtree just the shown tree
    // changes. The write is started without waiting for the new tree, and its failure does not
    // take the view back.
    if (!nodeId && currentWorkspaceId_)
        work([repo = deps_.repository, ws = *currentWorkspaceId_, value] { repo->updateExpandTypeAll(value, ws); },
             [] {}, [](std::exception_ptr) {});
}

// A query with text shows its results; a blank one ends the search and brings back the full tree
// with its earlier expansion.
void CollectionBloc::on(const SearchNode& e) {
    if (!currentWorkspaceId_) return;
    const auto workspaceId = *currentWorkspaceId_;
    const auto first = e.query.find_first_not_of(" \t\r\n");
    // Trims both ends: for "  ab " first is 2 and the last position 3, so the length is 3 - 2 + 1
    // = 2 and "ab" remains. A text of blanks only has no first position and becomes empty.
    const std::string query =
        first == std::string::npos ? "" : e.query.substr(first, e.query.find_last_not_of(" \t\r\n") - first + 1);
    const auto* s = loaded();
    if (!query.empty()) {
        // Recorded once, at the first query. Later queries find the results on show with their
        // folders opened, and collecting again would replace the expansion that is to be restored.
        if (!expandedIdsBeforeSearch_ && s) {
            std::set<std::int64_t> expanded;
            collectExpanded(s->collectionModelList, expanded);
            expandedIdsBeforeSearch_ = std::move(expanded);
        }
        work(
            [repo = deps_.repository, query, workspaceId] {
                auto results = expandResults(repo->searchNodesHierarchy(query, workspaceId));
                auto selected = repo->getSelectedNode(workspaceId);
                return std::make_pair(std::move(results), selected);
            },
            [this, query](std::pair<CollectionTree, std::optional<SelectedNodeModel>> found) {
                auto next = CollectionLoaded::fresh(
                    std::move(found.first),
                    found.second ? std::optional<std::int64_t>(found.second->nodeId) : std::nullopt);
                next.isSearchActive = true;
                next.searchQuery = query;
                emitState(std::move(next));
            },
            [](std::exception_ptr) {});
        return;
    }
    // Nothing to end: no search is shown and none has been started. A remembered set means that a
    // first query may still be running, so the blank query goes on even if the state is not yet a
    // search.
    if (!expandedIdsBeforeSearch_ && s && !s->isSearchActive) return;
    loadTreeAndSelection(workspaceId, true, [this, e](Tree tree, std::optional<std::int64_t> selected) {
        // The expansion is restored in a copy of the tree made on a worker; a write made
        // meanwhile is read with the tree again.
        work([tree = std::move(tree), expanded = expandedIdsBeforeSearch_.value_or(std::set<std::int64_t>{}),
              selected] { return withExpansion(tree, expanded, selected); },
             [this, e, selected, begun = deps_.repository->treeGeneration()](Tree restored) {
                 // Starting over needs the remembered set, so it is dropped only after this check,
                 // just before the restored tree is shown. The next search then records the
                 // expansion anew.
                 if (deps_.repository->treeGeneration() != begun) return on(e);
                 expandedIdsBeforeSearch_.reset();
                 emitState(CollectionLoaded::fresh(std::move(restored), selected));
             },
             [](std::exception_ptr) {});
    });
}

void CollectionBloc::on(const SetNodeEditable& e) {
    // There is one editable node at a time; a new id replaces the one before, and nothing is
    // written to the repository.
    emitCopy([&](CollectionLoaded& s) { s.editableNodeId = e.nodeId; });
}

void CollectionBloc::on(const ClearNodeEditable&) {
    emitCopy([](CollectionLoaded& s) { s.editableNodeId.reset(); });
}

}  // namespace tolvo
