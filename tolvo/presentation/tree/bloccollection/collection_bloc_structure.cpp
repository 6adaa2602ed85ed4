/*
 * Changes the shape of the collection tree: adding, renaming, moving, reordering, deleting,
 * pasting and duplicating nodes. A handler writes through the repository inside work() and, once
 * that has succeeded, patches a copy of the tree in memory; without a loaded state, or when a
 * patch cannot be made, it turns to a reload. Moves are checked in the transaction that writes
 * them, so a refused move leaves nothing behind. The clipboard holds just a node id and a cut
 * flag, and a paste becomes a move or a duplicate event handled here as well.
 */
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "core/logging/collection_logger.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "utils/collection_utils.h"

namespace tolvo {

namespace {

const CollectionLogger& log() {
    return CollectionLogger::shared();
}

constexpr const char* kMoveIntoItself = "A node cannot be moved into itself or into one of its own descendants";

// Refuses a new parent that would put the node inside its own subtree (which would cut the
// subtree off the tree) or under a request, which holds no children.
void checkNewParent(CollectionRepository& repo, std::int64_t nodeId, std::optional<std::int64_t> newParentId) {
    // No parent means the top level, where a node cannot end up inside itself.
    if (!newParentId) return;
    if (*newParentId == nodeId) throw std::invalid_argument(kMoveIntoItself);
    // A deleted node can still have a row, marked by deletedAt, and counts as missing here.
    const auto parent = repo.getNodeById(*newParentId);
    if (!parent || parent->deletedAt) throw std::runtime_error("Node not found");
    if (parent->type == "request") throw std::invalid_argument("A request cannot hold other nodes");
    // If folder 5 holds folder 8 and that holds folder 9, moving 5 under 9 finds 5 among the
    // ancestors of 9 and is refused. Moving 9 directly under 5 passes, since 9 is not above 5.
    for (auto ancestor : repo.getAncestorIdsDirect(*newParentId))
        if (ancestor == nodeId) throw std::invalid_argument(kMoveIntoItself);
}

// Gives back the tree with the node opened, or the tree as it came when there is no id or the
// update yields nothing. Callers can therefore pass the parent of a top-level node without a
// check.
CollectionTree withExpanded(CollectionTree tree, std::optional<std::int64_t> id) {
    if (!id) return tree;
    if (auto expanded = CollectionUtils::updateNodeInTree(
            tree, *id, [](const CollectionItemModel& n) { return n.copyWith({.isExpand = true}); }))
        return std::move(*expanded);
    return tree;
}

// Ends the operation inside a state that is about to go out, so the view gets the changed tree and
// the end of the operation together and not as two states.
void clearOperationIn(CollectionLoaded& s) {
    s.isOperationInProgress = false;
    s.operationType = CollectionOperationType::none;
    s.operationNodeId.reset();
}

// An absent id is in no list, so the optional selection can be passed as it is.
bool contains(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> id) {
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// What the write of a new node hands to the step that patches the tree.
struct Created {
    std::int64_t id = 0;
    double sortOrder = 0;
};

// What a duplication hands to the step that patches the tree. revealParent is the node the copy
// hangs under, empty at the top level; item is empty when the copy could not be read back, and the
// tree is then loaded instead of patched.
struct Duplicated {
    std::int64_t id = 0;
    std::optional<std::int64_t> revealParent{};
    std::optional<CollectionItemModel> item{};
    std::string sourceType{};
};

// Has a type of its own so that the failure path of a duplication can tell a missing source from
// other errors.
struct NodeMissing : std::runtime_error {
    NodeMissing() : std::runtime_error("Node not found") {}
};

}  // namespace

void CollectionBloc::on(const AddNodeEvent& e) {
    // Only a collection may stand without a parent. Folders and requests are refused here, before
    // anything is written.
    if (e.nodeType != NodeType::collection && !e.parentId) {
        emitState(CollectionError{"Unable to add Folder/Request."});
        if (e.onFailed) e.onFailed("Unable to add Folder/Request.");
        return;
    }
    const std::string type(nodeTypeName(e.nodeType));
    std::optional<std::string> requestJson;
    std::optional<std::string> authJson;
    // Request data that comes with the event is stored as it is. Otherwise a request starts as a
    // GET to kNewRequestUrl and a folder starts with an auth entry only, both inheriting their
    // auth from the parent; a collection gets neither text.
    if (e.requestData) {
        requestJson = e.requestData->toJson();
    } else if (e.nodeType == NodeType::request) {
        RequestData request;
        request.method = "GET";
        request.url = kNewRequestUrl;
        request.auth.type = AuthType::inheritFromParent;
        requestJson = request.toJson();
    } else if (e.nodeType == NodeType::folder) {
        Auth auth;
        auth.type = AuthType::inheritFromParent;
        authJson = auth.toMap().dump();
    }
    work(
        [repo = deps_.repository, e, type, requestJson, authJson] {
            const auto id = repo->insertNode(e.name, type, e.workspaceId, e.parentId, requestJson, authJson);
            // The parent is opened in the store too, so that the new node is still in view after a
            // later load. withExpanded does the same for the tree in memory.
            if (e.parentId && e.nodeType != NodeType::collection) repo->updateExpandType(*e.parentId, true);
            double sortOrder = 0;
            // The node exists by now, so a failure to read its sort order must not report the
            // creation as failed. The order then stays 0.
            try {
                if (auto row = repo->getNodeById(id)) sortOrder = row->sortOrder;
            } catch (const std::exception&) {
            }
            return Created{id, sortOrder};
        },
        [this, e, authJson](Created created) {
            auto finish = [e, id = created.id] {
                log().logSyncDisabled();
                if (e.onCreated) e.onCreated(id);
            };
            const auto* s = loaded();
            if (!s) {
                // With no tree to patch, the whole tree is read, and the new node comes with it.
                // finish runs after the state has gone out, so onCreated is called when the new
                // selection is already set.
                loadTree(e.workspaceId, false, [this, id = created.id, finish](Tree tree) {
                    auto next = CollectionLoaded::fresh(std::move(tree), id);
                    next.isTabUpdateRequired = true;
                    emitState(std::move(next));
                    finish();
                });
                return;
            }
            // Built from the event rather than from another read. A request in the tree carries
            // only its method and auth here; the address and the rest stay in the stored row.
            CollectionItemModel item;
            item.id = created.id;
            item.name = e.name;
            item.type = e.nodeType;
            item.parentId = e.parentId;
            item.sortOrder = created.sortOrder;
            item.createdAt = std::chrono::system_clock::now();
            if (e.nodeType == NodeType::request) {
                RequestData request;
                request.method = e.requestData ? e.requestData->method : "GET";
                request.auth = e.requestData ? e.requestData->auth : Auth{};
                if (!e.requestData) request.auth.type = AuthType::inheritFromParent;
                item.requestData = request;
            } else if (e.nodeType == NodeType::folder && authJson) {
                // Read from the same text that was stored. If it cannot be parsed, the folder is
                // shown without auth data, since its creation has already succeeded.
                try {
                    item.authData = Auth::fromMap(common::parseJson<Json>(*authJson));
                } catch (const std::exception&) {
                }
            }
            // Worked out before emitCopy, because s points into the current state and must not be
            // used once a new one has gone out.
            auto tree =
                withExpanded(CollectionUtils::addNodeToTree(s->collectionModelList, item, e.parentId), e.parentId);
            emitCopy([&](CollectionLoaded& next) {
                next.collectionModelList = std::move(tree);
                next.selectedId = created.id;
                next.isTabUpdateRequired = true;
            });
            finish();
        },
        [this, type, onFailed = e.onFailed](std::exception_ptr failure) {
            log().logBlocError("_onAddNodeEvent", LogError(errorDetail(failure)));
            const auto message = "Failed to create " + type + ". Please select a valid parent collection.";
            emitState(CollectionError{message});
            if (onFailed) onFailed(message);
        });
}

void CollectionBloc::on(const RenameNode& e) {
    markOperation(CollectionOperationType::renaming, e.nodeId);
    work([repo = deps_.repository, e] { repo->renameNodeName(e.nodeId, e.newName); },
         [this, e] {
             log().logNodeRenamed(e.nodeId, e.newName);
             log().logSyncDisabled();
             const auto* s = loaded();
             if (!s) return;
             auto tree = CollectionUtils::updateNodeInTree(
                 s->collectionModelList, e.nodeId,
                 [&](const CollectionItemModel& n) { return n.copyWith({.name = e.newName}); });
             // The node is not in the tree in memory, so there is nothing to patch and the tree is
             // read again, keeping a search that is active.
             if (!tree) return reloadRespectingSearch(true);
             emitCopy([&](CollectionLoaded& next) {
                 next.collectionModelList = std::move(*tree);
                 // The overview holds its own copy of the node apart from the tree, so the name
                 // has to be changed in both.
                 if (next.overviewNodeId == e.nodeId && next.overviewNode) next.overviewNode->name = e.newName;
                 next.isTabUpdateRequired = true;
                 clearOperationIn(next);
                 // The rename came through, so the name field closes in the same state. On a
                 // failure it is left open.
                 next.editableNodeId.reset();
             });
         },
         [this](std::exception_ptr failure) {
             clearOperation();
             log().logBlocError("_onRenameNode", LogError(errorDetail(failure)));
         });
}

void CollectionBloc::on(const UpdateNodeParent& e) {
    markOperation(CollectionOperationType::reparenting, e.nodeId);
    work(
        [repo = deps_.repository, e] {
            // The check and both writes share one transaction: when checkNewParent throws, neither
            // the parent nor the expansion is changed.
            repo->database()->transaction([&] {
                checkNewParent(*repo, e.nodeId, e.newParentId);
                repo->updateParentReference(e.nodeId, e.newParentId);
                repo->updateExpandType(e.newParentId, true);
            });
        },
        [this, e] {
            log().logParentUpdated(e.nodeId);
            log().logSyncDisabled();
            const auto* s = loaded();
            if (!s) {
                if (currentWorkspaceId_)
                    loadTree(*currentWorkspaceId_, false,
                             [this](Tree tree) { emitState(CollectionLoaded::fresh(std::move(tree), std::nullopt)); });
                return;
            }
            // The event names only a new parent, so the node takes its present sort order along.
            const auto* node = CollectionUtils::findNodeById(s->collectionModelList, e.nodeId);
            const double sortOrder = node ? node->sortOrder : 0;
            auto moved = CollectionUtils::moveNodeInTree(s->collectionModelList, e.newParentId, e.nodeId, sortOrder);
            // The patch could not be made in this tree, so it is read again. The selection is
            // taken when the new tree arrives, as it may have changed during the read.
            if (!moved) {
                if (currentWorkspaceId_)
                    loadTree(*currentWorkspaceId_, false, [this](Tree tree) {
                        const auto* now = loaded();
                        emitState(CollectionLoaded::fresh(std::move(tree), now ? now->selectedId : std::nullopt));
                    });
                return;
            }
            // The target is opened so that the moved node is visible in its new place.
            auto tree = withExpanded(std::move(*moved), e.newParentId);
            emitCopy([&](CollectionLoaded& next) {
                next.collectionModelList = std::move(tree);
                clearOperationIn(next);
            });
        },
        [this](std::exception_ptr failure) {
            clearOperation();
            log().logBlocError("_onUpdateNodeParent", LogError(errorDetail(failure)));
        });
}

void CollectionBloc::on(const ReorderNode& e) {
    // Two empty parents compare equal, so moving collections about at the top level counts as
    // reordering and not as a change of parent.
    const bool sameParent = e.newParentId == e.oldParentId;
    markOperation(sameParent ? CollectionOperationType::reordering : CollectionOperationType::reparenting, e.nodeId);
    work(
        [repo = deps_.repository, e, sameParent] {
            // The node and its renumbered siblings land together or not at all.
            repo->database()->transaction([&] {
                // Staying under the same parent cannot form a loop, so the check is needed only
                // when the parent changes.
                if (!sameParent) checkNewParent(*repo, e.nodeId, e.newParentId);
                // Siblings are renumbered first and the moved node is written last, so its own new
                // order stands even if the list names it too. With siblings 4 and 6 set to 1 and 3
                // and the node to 2, it lands between them.
                if (e.siblingSortOrders)
                    for (const auto& [id, order] : *e.siblingSortOrders) repo->updateItemSortOrder(id, order);
                if (sameParent)
                    repo->updateItemSortOrder(e.nodeId, e.newSortOrder);
                else
                    repo->updateItemSortOrderAndParent(e.nodeId, e.newParentId, e.newSortOrder);
            });
        },
        [this, e, sameParent] {
            log().logSyncDisabled();
            if (const auto* s = loaded()) {
                // Repeats in memory the steps of the transaction, in the same order. A sibling
                // that is not in this tree is passed over, while the moved node itself has to be
                // placed or the tree is read again.
                auto tree = s->collectionModelList;
                if (e.siblingSortOrders)
                    for (const auto& [id, order] : *e.siblingSortOrders)
                        if (auto updated = CollectionUtils::updateNodeInTree(
                                tree, id,
                                [o = order](const CollectionItemModel& n) { return n.copyWith({.sortOrder = o}); }))
                            tree = std::move(*updated);
                std::optional<CollectionTree> placed;
                if (sameParent)
                    placed = CollectionUtils::updateNodeInTree(tree, e.nodeId, [&](const CollectionItemModel& n) {
                        return n.copyWith({.sortOrder = e.newSortOrder});
                    });
                else
                    placed = CollectionUtils::moveNodeInTree(tree, e.newParentId, e.nodeId, e.newSortOrder);
                if (placed) {
                    emitCopy([&](CollectionLoaded& next) {
                        next.collectionModelList = std::move(*placed);
                        clearOperationIn(next);
                    });
                    return;
                }
            }
            // Reached without a loaded state or when the node could not be placed.
            if (currentWorkspaceId_)
                loadTree(*currentWorkspaceId_, false, [this](Tree tree) {
                    const auto* now = loaded();
                    emitState(CollectionLoaded::fresh(std::move(tree), now ? now->selectedId : std::nullopt));
                });
        },
        [this](std::exception_ptr failure) {
            clearOperation();
            log().logBlocError("_onReorderNode", LogError(errorDetail(failure)));
        });
}

void CollectionBloc::on(const DeleteNode& e) {
    work([repo = deps_.repository, id = e.nodeId] { return repo->deleteNode(id); },
         [this, e](std::vector<std::int64_t> ids) {
             log().logNodeDeleted(ids);
             deps_.collectionEvents->emitEvent(NodesDeleted{.nodeIds = ids});
             log().logSyncDisabled();
             if (loaded()) {
                 emitCopy([&](CollectionLoaded& next) {
                     next.collectionModelList = CollectionUtils::removeNodeFromTree(next.collectionModelList, e.nodeId);
                     next.isTabUpdateRequired = true;
                     // The selection may lie deeper than the deleted node. Deleting folder 5 with
                     // request 9 inside it selected clears the selection, because 9 is among the
                     // returned ids.
                     if (contains(ids, next.selectedId)) next.selectedId.reset();
                 });
             } else {
                 reloadRespectingSearch(true);
             }
             if (e.onDone) e.onDone(true);
         },
         [e](std::exception_ptr failure) {
             // Nothing was taken out of the tree before the write, so there is nothing to put
             // back.
             log().logBlocError("_onDeleteNode", LogError(errorDetail(failure)));
             if (e.onDone) e.onDone(false);
         });
}

void CollectionBloc::on(const DeleteCollectionItem& e) {
    markOperation(CollectionOperationType::deleting, e.nodeId);
    // A copy is kept because the success state sent below takes the place of the loaded one, after
    // which loaded() finds nothing. It is made after markOperation and so can carry the operation
    // mark, which is cleared before the copy goes out again.
    std::optional<CollectionLoaded> remembered;
    if (const auto* s = loaded()) remembered = *s;
    work([repo = deps_.repository, id = e.nodeId] { return repo->deleteNode(id); },
         [this, e, remembered](std::vector<std::int64_t> ids) {
             // Every removed node is named, as a deletion from the tree names them: the tabs of
             // the folders and requests inside close with the node's own.
             log().logNodeDeleted(ids);
             deps_.collectionEvents->emitEvent(NodesDeleted{.nodeIds = ids});
             emitState(CollectionActionSuccess{"Collection deleted successfully", "delete"});
             log().logSyncDisabled();
             // A remembered search result is not patched; the search is run again. The same path
             // serves when no tree was loaded at the start.
             if (!remembered || remembered->isSearchActive) {
                 reloadRespectingSearch(true);
                 if (e.onDone) e.onDone(true);
                 return;
             }
             CollectionLoaded next = *remembered;
             next.collectionModelList = CollectionUtils::removeNodeFromTree(next.collectionModelList, e.nodeId);
             next.isTabUpdateRequired = true;
             clearOperationIn(next);
             if (contains(ids, next.selectedId)) next.selectedId.reset();
             emitState(std::move(next));
             if (e.onDone) e.onDone(true);
         },
         [this, e](std::exception_ptr failure) {
             // The operation fields belong to the loaded state, so they are cleared before the
             // error state replaces it.
             clearOperation();
             emitState(CollectionError{errorMessage("Failed to delete collection", failure)});
             if (e.onDone) e.onDone(false);
         });
}

// ---- clipboard and duplication ----

void CollectionBloc::on(const CopyNodeEvent& e) {
    // The clipboard holds one node, so a copy replaces an earlier cut and the mark on the cut node
    // is taken off.
    clipboard_ = Clipboard{false, e.nodeId};
    emitCopy([](CollectionLoaded& s) { s.cutNodeId.reset(); });
}

// A cut only remembers and marks the node; nothing moves until the paste.
void CollectionBloc::on(const CutNodeEvent& e) {
    clipboard_ = Clipboard{true, e.nodeId};
    emitCopy([&](CollectionLoaded& s) { s.cutNodeId = e.nodeId; });
}

void CollectionBloc::on(const CancelCutEvent&) {
    // A copied node stays on the clipboard, as there is no cut to cancel.
    if (!clipboard_ || !clipboard_->isCut) return;
    clipboard_.reset();
    emitCopy([](CollectionLoaded& s) { s.cutNodeId.reset(); });
}

void CollectionBloc::on(const PasteNodeEvent& e) {
    if (!clipboard_) return;
    const auto* s = loaded();
    if (!s) return;
    const auto* target = CollectionUtils::findNodeById(s->collectionModelList, e.targetNodeId);
    // Requests hold no children, so they cannot be a target.
    if (!target || target->type == NodeType::request) return;
    const auto clip = *clipboard_;
    if (clip.isCut) {
        // Pasting a cut folder onto itself or into its own subtree does nothing. The return comes
        // before the clipboard is emptied, so another target can still be chosen.
        if (e.targetNodeId == clip.nodeId ||
            CollectionUtils::isDescendantOf(s->collectionModelList, e.targetNodeId, clip.nodeId))
            return;
        emitCopy([](CollectionLoaded& next) { next.cutNodeId.reset(); });
        // The move is left to the UpdateNodeParent handler, which checks the target again against
        // the stored rows.
        add(UpdateNodeParent{clip.nodeId, e.targetNodeId});
        // A cut can be pasted once, while a copied node stays on the clipboard and can be pasted
        // again.
        clipboard_.reset();
        return;
    }
    add(DuplicateCollection{.nodeId = clip.nodeId, .onDuplicated = {}, .targetParentId = e.targetNodeId});
}

void CollectionBloc::on(const DuplicateCollection& e) {
    markOperation(CollectionOperationType::duplicating, e.nodeId);
    work(
        [repo = deps_.repository, e] {
            // The source is looked up at this point because it may have been deleted since it was
            // copied.
            const auto row = repo->getNodeById(e.nodeId);
            if (!row || row->deletedAt) throw NodeMissing();
            const auto id = repo->duplicateCollection(e.nodeId, "Copy of " + row->name);
            if (e.targetParentId) repo->updateParentReference(id, *e.targetParentId);
            // For a request in folder 3 that is pasted into folder 5, revealParent is 5.
            // Duplicated without a target it is 3, the parent of the source.
            Duplicated out{.id = id,
                           .revealParent = e.targetParentId ? e.targetParentId : row->parentId,
                           .item = std::nullopt,
                           .sourceType = row->type};
            if (out.revealParent) repo->expandAncestorsBatchSilent({*out.revealParent});
            if (row->type == "request") {
                if (auto copy = repo->getNodeById(id)) {
                    auto item = treeItemFromRow(*copy);
                    if (item.requestData) item.requestData->auth = Auth{};
                    out.item = std::move(item);
                }
            } else {
                out.item = repo->getNodeWithChildren(id);
                if (out.item) out.item->parentId = out.revealParent;
            }
            return out;
        },
        [this, e](Duplicated copy) {
            // The cached tree was built without the copy, so it is dropped before the load further
            // down can use it.
            deps_.repository->invalidateTreeCache("collection_duplicated");
            auto finish = [e, copy] {
                if (e.onDuplicated) e.onDuplicated(copy.id);
                log().logNodeDuplicated(e.nodeId, copy.id, copy.sourceType);
                log().logSyncDisabled();
            };
            // Without an item there is nothing to add to the tree in memory, so the copy appears
            // through a full load instead.
            if (const auto* s = loaded(); s && copy.item) {
                auto tree =
                    withExpanded(CollectionUtils::addNodeToTree(s->collectionModelList, *copy.item, copy.revealParent),
                                 copy.revealParent);
                emitCopy([&](CollectionLoaded& next) {
                    next.collectionModelList = std::move(tree);
                    next.selectedId = copy.id;
                    clearOperationIn(next);
                });
                finish();
                return;
            }
            if (currentWorkspaceId_)
                loadTree(*currentWorkspaceId_, false, [this, finish, id = copy.id](Tree tree) {
                    emitState(CollectionLoaded::fresh(std::move(tree), id));
                    finish();
                });
        },
        [this](std::exception_ptr failure) {
            // Comes before the error states below, which replace the loaded state that holds the
            // operation fields.
            clearOperation();
            try {
                // Thrown again to tell the failure by its type: a missing source gets a short
                // message of its own, and everything else goes on to the general one.
                std::rethrow_exception(failure);
            } catch (const NodeMissing&) {
                emitState(CollectionError{"Node not found"});
                return;
            } catch (...) {
            }
            const auto message = errorMessage("Failed to duplicate", failure);
            emitState(CollectionError{message});
            log().logBlocError("_onDuplicateCollection", LogError(message));
        });
}

}  // namespace tolvo
