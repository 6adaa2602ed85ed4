/*
 * Serves the data that a node's own pages show beside the tree: overview, breadcrumb, ancestors,
 * scripts, variables and console lines. Results reach the view as a changed copy of the loaded
 * state, as a state of their own, or through a callback carried by the event. Script edits rest in
 * pendingScripts_ until saveScriptsNow moves them to savingScripts_; variables go straight to
 * variablesWriting_, and a list that comes meanwhile waits in pendingVariables_. withUnsavedEdits
 * lays these four maps over each row read for the script slot, so that a reload does not put older
 * stored text over what the user typed.
 */
#include "core/logging/collection_logger.h"
#include "presentation/tree/bloccollection/collection_bloc.h"

namespace tolvo {

namespace {

const CollectionLogger& log() {
    return CollectionLogger::shared();
}

// Stands in where the repository answers false instead of throwing, as there is then no exception
// to take a message from.
constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

}  // namespace

// Ends in a node or in an error text. A read that succeeds without a row counts as an error too:
// for the type "folder" it gives "Folder not found", while a read that throws is reported under
// "Failed to load folder".
void CollectionBloc::on(const LoadNodeForOverview& e) {
    const std::string notFound = capitalizeFirst(e.nodeType) + " not found";
    auto show = [this, e, notFound](std::optional<CollectionItemModel> node, std::optional<std::string> error) {
        if (!error && !node) error = notFound;
        if (loaded()) {
            emitCopy([&](CollectionLoaded& s) {
                s.overviewNodeId = e.nodeId;
                s.overviewNode = node;
                s.overviewError = error;
                // UpdateNodeFromOverview reports a finished save with this flag, so a plain load
                // must lower it or it would look like another save.
                s.overviewUpdated = false;
            });
            return;
        }
        // The overview fields live in CollectionLoaded, so when the page asks before a tree is
        // there, the tree is loaded first to carry them. Without a workspace there is no tree to
        // load.
        if (!currentWorkspaceId_) return;
        loadTree(*currentWorkspaceId_, false, [this, e, node, error](Tree tree) {
            auto next = CollectionLoaded::fresh(std::move(tree), std::nullopt);
            next.overviewNodeId = e.nodeId;
            next.overviewNode = node;
            next.overviewError = error;
            emitState(std::move(next));
        });
    };
    work([repo = deps_.repository, id = e.nodeId] { return repo->getNodeForOverview(id); },
         [show](std::optional<CollectionItemModel> node) { show(std::move(node), std::nullopt); },
         [show, e](std::exception_ptr failure) {
             show(std::nullopt, errorMessage("Failed to load " + e.nodeType, failure));
         });
}

void CollectionBloc::on(const UpdateNodeFromOverview& e) {
    work([repo = deps_.repository, e] { return repo->updateNodeInfo(e.nodeId, e.name); },
         [this, e](bool stored) {
             // The repository answers false for a write that did not happen: that is a failure.
             if (!stored) {
                 emitCopy([&](CollectionLoaded& s) {
                     s.overviewError = std::string("Failed to update: ") + kUnexpected;
                     s.overviewNodeId = e.nodeId;
                     s.overviewUpdated = false;
                 });
                 return;
             }
             log().logSyncDisabled();
             // Sent only once the repository has accepted the name, so listeners do not take over
             // a name that was refused.
             deps_.collectionEvents->emitEvent(NodeRenamed{.nodeId = e.nodeId, .newName = e.name});
             if (!currentWorkspaceId_) return;
             // Reloads (respecting a search), then tells the overview that its save went through.
             const auto workspaceId = *currentWorkspaceId_;
             auto done = [this, e](Tree tree, bool search, std::optional<std::string> query) {
                 // The selection is looked up when the tree arrives and not when the load starts,
                 // because it may have moved in between.
                 const auto* now = loaded();
                 auto next = CollectionLoaded::fresh(std::move(tree), now ? now->selectedId : std::nullopt);
                 next.isSearchActive = search;
                 next.searchQuery = query;
                 next.overviewUpdated = true;
                 next.overviewNodeId = e.nodeId;
                 emitState(std::move(next));
             };
             // During a search the tree in view holds the matches, so the search is run again
             // instead of loading the full tree, which would drop the filter. The query is copied
             // because the state it comes from can be replaced before the result is there.
             if (const auto* s = loaded(); s && s->isSearchActive) {
                 const auto query = s->searchQuery.value_or("");
                 work([repo = deps_.repository, query,
                       workspaceId] { return repo->searchNodesHierarchy(query, workspaceId); },
                      [done, query](Tree tree) { done(std::move(tree), true, query); }, [](std::exception_ptr) {});
                 return;
             }
             loadTree(workspaceId, false, [done](Tree tree) { done(std::move(tree), false, std::nullopt); });
         },
         [this, e](std::exception_ptr failure) {
             emitCopy([&](CollectionLoaded& s) {
                 s.overviewError = errorMessage("Failed to update", failure);
                 s.overviewNodeId = e.nodeId;
                 s.overviewUpdated = false;
             });
         });
}

void CollectionBloc::on(const GetBreadcrumbForNode& e) {
    Future<std::optional<std::string>> text;
    // The call can throw before it hands out a future. follow() sees only the future, so this
    // early failure has to be caught here.
    try {
        text = deps_.repository->getBreadcrumb(e.nodeId, currentWorkspaceId_);
    } catch (const std::exception& failure) {
        log().logBreadcrumbLoadFailed(e.nodeId, LogError(failure));
        return;
    }
    follow(text, [this, id = e.nodeId](const std::optional<std::string>& breadcrumb) {
        // The breadcrumb goes out as a state of its own and takes the place of the loaded one. The
        // copy made here puts the tree back straight after; without it loaded() would find nothing
        // from then on. A missing breadcrumb is sent as an empty text.
        const auto before = state();
        emitState(NodeBreadcrumbLoaded{breadcrumb.value_or(""), id});
        if (std::holds_alternative<CollectionLoaded>(before)) emitState(before);
    });
}

void CollectionBloc::on(const LoadAncestorIds& e) {
    Future<std::vector<std::int64_t>> ids;
    try {
        ids = deps_.repository->getAncestorIds(e.nodeId, e.workspaceId);
    } catch (const std::exception& failure) {
        log().logAncestorLoadFailed(LogError(failure));
        // The callback is answered on this path as well, with an empty list, so that the caller is
        // not left waiting.
        if (e.onLoaded) e.onLoaded({});
        return;
    }
    follow(ids, [e](const std::vector<std::int64_t>& found) {
        if (e.onLoaded) e.onLoaded(found);
    });
}

void CollectionBloc::on(const GetNodeInfo& e) {
    work([repo = deps_.repository, id = e.nodeId] { return repo->getNodeById(id); },
         [e](std::optional<db::Node> row) {
             if (!e.onResult) return;
             // The caller gets the same empty answer for a missing row and for a failed read; only
             // the failure is logged.
             if (!row) return e.onResult(std::nullopt);
             e.onResult(NodeInfo{row->id, row->name, row->type});
         },
         [e](std::exception_ptr failure) {
             log().logNodeInfoFailed(LogError(errorDetail(failure)));
             if (e.onResult) e.onResult(std::nullopt);
         });
}

// A reload (after a send's script stored a variable, or a sync) shows the stored row, except
// where the page holds an edit that is not stored yet: that edit is what the page shows, and
// what is stored next.
void CollectionBloc::on(const LoadNodeScriptsAndVariables& e) {
    work([repo = deps_.repository, id = e.nodeId] { return repo->getNodeById(id); },
         [this, e](std::optional<db::Node> stored) {
             if (!stored) return;
             const auto row = std::optional<db::Node>(withUnsavedEdits(std::move(*stored)));
             if (const auto* s = loaded()) {
                 // The variables page's editor already holds a list it is writing.
                 const bool changed = s->scriptsNodeId == e.nodeId && !variablesWriting_.contains(e.nodeId) &&
                                      s->scriptsVariablesData != row->variablesData;
                 emitCopy([&](CollectionLoaded& next) {
                     next.scriptsNodeId = e.nodeId;
                     next.scriptsPreScript = row->prescript;
                     next.scriptsPostScript = row->postscript;
                     next.scriptsVariablesData = row->variablesData;
                     next.scriptsLoaded = true;
                     // The revision rises when the event asks for it, or when the slot already
                     // showed this node and its variables now differ. Going from node 3 to node 7
                     // is no change in this sense; reading node 7 again and finding another list
                     // is. The comparison is made before emitCopy, since this copy overwrites the
                     // very fields it looks at.
                     if (e.bumpSyncRevision || changed) ++next.syncRevision;
                 });
                 return;
             }
             if (!currentWorkspaceId_) return;
             loadTree(*currentWorkspaceId_, false, [this, e, row = *row](Tree tree) {
                 auto next = CollectionLoaded::fresh(std::move(tree), std::nullopt);
                 next.scriptsNodeId = e.nodeId;
                 next.scriptsPreScript = row.prescript;
                 next.scriptsPostScript = row.postscript;
                 next.scriptsVariablesData = row.variablesData;
                 next.scriptsLoaded = true;
                 emitState(std::move(next));
             });
         },
         [](std::exception_ptr failure) { log().logScriptsLoadFailed(LogError(errorDetail(failure))); });
}

void CollectionBloc::withScriptSlot(std::int64_t nodeId, std::function<void(CollectionLoaded&)> change) {
    const auto* s = loaded();
    if (!s) return;
    // For the node already in the slot the change is applied at once, without a read.
    if (s->scriptsNodeId == nodeId) return emitCopy(change);
    // The slot holds another node: its texts are never mixed with this node's.
    work([repo = deps_.repository, nodeId] { return repo->getNodeById(nodeId); },
         [this, nodeId, change](std::optional<db::Node> row) {
             if (row) row = withUnsavedEdits(std::move(*row));
             emitCopy([&](CollectionLoaded& next) {
                 // The slot passes to this node even when no row was found, so that the change has
                 // a place to go; the texts are then empty rather than the former node's. A save
                 // error left in the slot belonged to that former node and is dropped.
                 next.scriptsNodeId = nodeId;
                 next.scriptsPreScript = row ? std::optional<std::string>(row->prescript) : std::nullopt;
                 next.scriptsPostScript = row ? std::optional<std::string>(row->postscript) : std::nullopt;
                 next.scriptsVariablesData = row ? std::optional<std::string>(row->variablesData) : std::nullopt;
                 next.scriptsSaveError.reset();
                 // Applied last, so that the edit wins over the stored text just copied in.
                 change(next);
             });
         },
         [](std::exception_ptr failure) { log().logScriptsLoadFailed(LogError(errorDetail(failure))); });
}

// An edit goes two ways: into the slot for the view and into pendingScripts_ for the store. The
// second does not depend on the first, so the text is still stored when no tree is loaded and
// withScriptSlot returns early.
void CollectionBloc::on(const UpdateNodePreScript& e) {
    withScriptSlot(e.nodeId, [text = e.preScript](CollectionLoaded& s) {
        s.scriptsPreScript = text;
        s.scriptsLoaded = true;
    });
    scheduleScriptSave(e.nodeId, true, e.preScript);
}

void CollectionBloc::on(const UpdateNodePostScript& e) {
    withScriptSlot(e.nodeId, [text = e.postScript](CollectionLoaded& s) {
        s.scriptsPostScript = text;
        s.scriptsLoaded = true;
    });
    scheduleScriptSave(e.nodeId, false, e.postScript);
}

db::Node CollectionBloc::withUnsavedEdits(db::Node row) const {
    for (const bool pre : {true, false}) {
        const std::pair key{row.id, pre};
        const std::string* text = nullptr;
        // A resting text is newer than one being written, so it is looked up first. If "ab" is
        // being saved while "abc" rests, the row shows "abc".
        if (const auto it = pendingScripts_.find(key); it != pendingScripts_.end())
            text = &it->second;
        else if (const auto saving = savingScripts_.find(key); saving != savingScripts_.end())
            text = &saving->second;
        if (text) (pre ? row.prescript : row.postscript) = *text;
    }
    // The same order holds for variables: the waiting list came after the one being written.
    if (const auto it = pendingVariables_.find(row.id); it != pendingVariables_.end())
        row.variablesData = it->second;
    else if (const auto writing = variablesWriting_.find(row.id); writing != variablesWriting_.end())
        row.variablesData = writing->second;
    return row;
}

// Typing in a script editor sends an edit per key; the store waits until the typing rests.
void CollectionBloc::scheduleScriptSave(std::int64_t nodeId, bool pre, std::string text) {
    // There is one entry for each node and script kind, so a later edit replaces the earlier text.
    // The timer is shared by all entries and starts over with each edit: with a delay of 500 ms,
    // edits at 0, 200 and 400 ms lead to one save at about 900 ms.
    pendingScripts_[{nodeId, pre}] = std::move(text);
    scriptTimer_->start(deps_.scriptSaveDelay);
}

void CollectionBloc::saveScriptsNow() {
    // The map is emptied before the writes start, so an edit made while they run begins a new
    // batch.
    auto batch = std::exchange(pendingScripts_, {});
    for (auto& [key, text] : batch) {
        const auto [nodeId, pre] = key;
        // Entered before this function returns, so withUnsavedEdits has no moment in which it
        // finds the text in neither map.
        savingScripts_[key] = text;
        // Once written (or refused) the text no longer waits, unless a newer one is on its way.
        const auto done = [this, key, text] {
            // Compared by text and not just by key: if the write of "a" ends while "ab" is on its
            // way, the entry holds "ab" and stays.
            if (const auto it = savingScripts_.find(key); it != savingScripts_.end() && it->second == text)
                savingScripts_.erase(it);
        };
        work(
            [repo = deps_.repository, nodeId, pre, text] {
                const bool stored =
                    pre ? repo->updateNodePreScript(nodeId, text) : repo->updateNodePostScript(nodeId, text);
                // Turns a refused write into an exception, so that it is logged and shown on the
                // same path as one that throws.
                if (!stored) throw std::runtime_error(kUnexpected);
            },
            [this, nodeId, done] {
                done();
                log().logSyncDisabled();
                emitCopy([&](CollectionLoaded& s) {
                    // The slot may have passed to another node while this text was written, and
                    // that node's error must stay.
                    if (s.scriptsNodeId == nodeId) s.scriptsSaveError.reset();
                });
            },
            [this, nodeId, pre, done](std::exception_ptr failure) {
                done();
                (pre ? log().logPreScriptUpdateFailed(LogError(errorDetail(failure)))
                     : log().logPostScriptUpdateFailed(LogError(errorDetail(failure))));
                emitCopy([&](CollectionLoaded& s) {
                    if (s.scriptsNodeId == nodeId)
                        s.scriptsSaveError = errorMessage(
                            pre ? "Failed to save the pre-request script" : "Failed to save the post-response script",
                            failure);
                });
            });
    }
}

void CollectionBloc::on(const UpdateNodeVariables& e) {
    // Lists A, B and C sent in quick succession show the rule: A is being written, B waits, C
    // takes B's place, and after A only C is written.
    if (variablesWriting_.contains(e.nodeId)) {
        pendingVariables_[e.nodeId] = e.variablesData;
        return;
    }
    writeNodeVariables(e.nodeId, e.variablesData);
}

void CollectionBloc::writeNodeVariables(std::int64_t nodeId, std::string variablesData) {
    // This entry is what makes later lists wait, so it is set before the write begins. Both
    // outcomes below have to call finishVariablesWrite, or the node's later lists would wait for
    // ever.
    variablesWriting_[nodeId] = variablesData;
    work(
        [repo = deps_.repository, nodeId, variablesData] {
            repo->updateNodeVariables(nodeId, variablesData);
            // The row is read back for its scripts, which are needed if the slot has to pass to
            // this node.
            return repo->getNodeById(nodeId);
        },
        [this, nodeId, variablesData](std::optional<db::Node> row) {
            if (row) row = withUnsavedEdits(std::move(*row));
            emitCopy([&](CollectionLoaded& s) {
                // Scripts are taken from the row only when the slot held another node; otherwise
                // the page's own texts stay. The test has to come before scriptsNodeId is set
                // below.
                if (s.scriptsNodeId != nodeId) {
                    s.scriptsPreScript = row ? std::optional<std::string>(row->prescript) : std::nullopt;
                    s.scriptsPostScript = row ? std::optional<std::string>(row->postscript) : std::nullopt;
                }
                s.scriptsNodeId = nodeId;
                s.scriptsVariablesData = variablesData;
                s.scriptsLoaded = true;
            });
            deps_.collectionEvents->emitEvent(NodeVariablesChanged{.nodeId = nodeId});
            finishVariablesWrite(nodeId);
        },
        [this, nodeId](std::exception_ptr failure) {
            log().logVariablesUpdateFailed(LogError(errorDetail(failure)));
            finishVariablesWrite(nodeId);
        });
}

void CollectionBloc::finishVariablesWrite(std::int64_t nodeId) {
    // Removed even if another list waits, as writeNodeVariables enters that one itself.
    variablesWriting_.erase(nodeId);
    const auto next = pendingVariables_.find(nodeId);
    if (next == pendingVariables_.end()) return;
    // Moved out first, because the erase destroys the entry that holds the text.
    auto text = std::move(next->second);
    pendingVariables_.erase(next);
    writeNodeVariables(nodeId, std::move(text));
}

void CollectionBloc::on(const AddNodeConsoleEntries& e) {
    emitCopy([&](CollectionLoaded& s) {
        // The first entries of a node create its list; later ones are added at the end, in the
        // order they came.
        auto& list = s.nodeConsoleEntries[e.nodeId];
        list.insert(list.end(), e.entries.begin(), e.entries.end());
    });
}

void CollectionBloc::on(const ClearNodeConsoleEntries& e) {
    // The node keeps an empty list instead of losing its key.
    emitCopy([&](CollectionLoaded& s) { s.nodeConsoleEntries[e.nodeId] = {}; });
}

}  // namespace tolvo
