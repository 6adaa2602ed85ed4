/*
 * Pushes a workspace's pending local edits to the backend and records the verdicts in the
 * database. call() plans the changes in the background, cuts them into chunks and lets sendNext()
 * work through them one at a time, recording each answer before the next chunk goes out. One
 * shared Run carries the plan, the position and the totals through these steps. A failed step ends
 * the run with its error, while chunks recorded earlier stay recorded.
 */
#include "services/sync_batch/batch_push_use_case.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>
#include <utility>

namespace tolvo {

namespace {

// Any other pending operation is pushed as a create or update.
bool isDeletion(const db::Node& node) {
    return node.pendingSyncOperation == "delete";
}

// A deletion needs no content, so only the id, type and operation are filled in.
BatchPushChange deletionOf(const db::Node& node) {
    BatchPushChange change;
    change.id = node.id;
    change.entityType = node.type;
    change.operation = "delete";
    return change;
}

std::vector<db::Node> ofType(const std::vector<db::Node>& nodes, const std::string& type, bool deletions) {
    std::vector<db::Node> out;
    for (const auto& n : nodes)
        if (n.type == type && isDeletion(n) == deletions) out.push_back(n);
    return out;
}

// A node of this workspace, never one of another workspace with the same id.
std::optional<db::Node> nodeInWorkspace(WorkspaceDatabase& db, std::int64_t id, std::int64_t workspaceId) {
    return db.nodes().selectFirst({.where = "id = ? AND work_space_id = ?", .params = {id, workspaceId}});
}

}  // namespace

// State of one call(), held by shared pointer so that it lives as long as a pending step refers to
// it. The steps that change it follow one another, which is why it has no lock.
struct BatchPushUseCase::Run {
    std::string accessToken;
    std::int64_t workspaceId = 0;
    Plan plan;
    std::vector<std::vector<BatchPushChange>> chunks;
    std::size_t next = 0;
    BatchPushResult result;
    Promise<Result<BatchPushResult>> promise;
};

// The store sits behind its own shared pointer so that background work can hold it without relying
// on this object.
BatchPushUseCase::BatchPushUseCase(std::shared_ptr<BatchSyncApiService> api, WorkspaceDatabaseGetter getter)
    : api_(std::move(api)),
      store_(std::make_shared<const Store>(Store{WorkspaceDatabaseAccess(getter), LocalSyncDataSource(getter),
                                                 AppLogger::shared().scoped("sync", "BatchPush")})) {}

// Orders folders so that a parent comes before its children. Folders whose parent is not in the
// list start the queue, and placing a folder releases its children. Folders 3 (in 2), 2 (in 1) and
// 1 (in 9, not listed) come out as 1, 2, 3.
std::vector<db::Node> BatchPushUseCase::sortFoldersByHierarchy(const std::vector<db::Node>& folders) {
    if (folders.size() < 2) return folders;
    std::unordered_set<std::int64_t> ids;
    for (const auto& f : folders) ids.insert(f.id);
    std::vector<int> inListParents(folders.size(), 0);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A folder has at most one parent, so the count is 0 or 1. A parent outside the list does
        // not hold a folder back.
        inListParents[i] = folders[i].parentId && ids.contains(*folders[i].parentId) ? 1 : 0;
    }
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (inListParents[i] == 0) queue.push_back(i);
    std::vector<bool> placed(folders.size(), false);
    std::vector<db::Node> sorted;
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::size_t current = queue[q];
        sorted.push_back(folders[current]);
        placed[current] = true;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (folders[i].parentId != folders[current].id) continue;
            if (--inListParents[i] == 0) queue.push_back(i);
        }
    }
    // Folders in a parent cycle never reach a count of 0; they are appended in input order so that
    // none is lost.
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (!placed[i]) sorted.push_back(folders[i]);
    return sorted;
}

// The order matters because changes may refer to one another: containers are created before their
// contents, and contents are deleted before their containers. Nodes of other types produce no
// change, so the result can be shorter than `kept`.
std::vector<BatchPushChange> BatchPushUseCase::buildChanges(const std::vector<db::Node>& kept, const NodesById& known) {
    std::vector<BatchPushChange> changes;
    for (const auto& c : ofType(kept, "collection", false))
        changes.push_back(SyncEntityFormat::buildCollectionChange(c));
    for (const auto& f : sortFoldersByHierarchy(ofType(kept, "folder", false)))
        changes.push_back(SyncEntityFormat::buildFolderChange(f, known));
    for (const auto& r : ofType(kept, "request", false))
        changes.push_back(SyncEntityFormat::buildRequestChange(r, known));
    for (const auto& r : ofType(kept, "request", true)) changes.push_back(deletionOf(r));
    auto deletedFolders = sortFoldersByHierarchy(ofType(kept, "folder", true));
    // Reversing the parents-first order puts the deepest folders first for deletion.
    std::reverse(deletedFolders.begin(), deletedFolders.end());
    for (const auto& f : deletedFolders) changes.push_back(deletionOf(f));
    for (const auto& c : ofType(kept, "collection", true)) changes.push_back(deletionOf(c));
    return changes;
}

// Keeps the order across chunks, so parents still go out before children. With a chunkSize of 2,
// five changes give chunks of 2, 2 and 1. chunkSize must be above zero for the loop to advance.
std::vector<std::vector<BatchPushChange>> BatchPushUseCase::chunked(const std::vector<BatchPushChange>& changes) {
    std::vector<std::vector<BatchPushChange>> chunks;
    for (std::size_t i = 0; i < changes.size(); i += chunkSize) {
        const auto end = std::min(changes.size(), i + chunkSize);
        chunks.emplace_back(changes.begin() + static_cast<std::ptrdiff_t>(i),
                            changes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

BatchPushUseCase::Plan BatchPushUseCase::plan(const Store& store, std::int64_t workspaceId) {
    auto db = store.db();
    std::vector<db::Node> kept;
    for (auto& node : db->getNodesPendingPush(workspaceId)) {
        // Folders and requests without a parent are left out of the push and stay out of
        // keptCount.
        if (node.type == "collection" || node.parentId) kept.push_back(std::move(node));
    }
    Plan plan;
    plan.keptCount = kept.size();
    if (kept.empty()) return plan;

    NodesById known;
    for (const auto& n : kept) known.emplace(n.id, n);
    // Parents that are not pending themselves are looked up so that folder and request changes can
    // be built against them. The set makes sure a parent shared by several nodes is read once.
    std::set<std::int64_t> missingParents;
    for (const auto& n : kept)
        if (n.parentId && !known.contains(*n.parentId)) missingParents.insert(*n.parentId);
    for (const auto id : missingParents) {
        if (auto parent = nodeInWorkspace(*db, id, workspaceId)) known.emplace(id, std::move(*parent));
    }
    plan.changes = buildChanges(kept, known);
    // Remembers each row's update time as read; record() compares it later to notice edits made
    // during the push.
    for (const auto& n : kept) plan.readAt.emplace(n.id, n.updatedAt);
    return plan;
}

Future<Result<BatchPushResult>> BatchPushUseCase::call(const std::string& accessToken, SyncStepProgress onProgress,
                                                       std::int64_t workspaceId) {
    auto run = std::make_shared<Run>();
    run->accessToken = accessToken;
    run->workspaceId = workspaceId;
    runInBackground([store = store_, workspaceId]() -> Result<Plan> {
        return plan(*store, workspaceId);
    }).then(lifetime_.guard([this, run, onProgress = std::move(onProgress)](const Result<Plan>& planned) {
        if (!planned) {
            run->promise.resolve(std::unexpected(planned.error()));
            return;
        }
        run->plan = *planned;
        // Nothing to push counts as success with an empty result, and the push status is left
        // untouched.
        if (run->plan.keptCount == 0) {
            run->promise.resolve(BatchPushResult{});
            return;
        }
        if (onProgress) onProgress("pushing", 0, static_cast<std::int64_t>(run->plan.keptCount));
        run->chunks = chunked(run->plan.changes);
        sendNext(run);
    }));
    return run->promise.future();
}

// Sends one chunk and calls itself again once the answer is recorded. Chunks never overlap in
// time, so a later one can build on what an earlier one created.
void BatchPushUseCase::sendNext(const std::shared_ptr<Run>& run) {
    if (run->next == run->chunks.size()) {
        // Reached with no chunks when the kept nodes yielded no changes; nothing was sent, so no
        // push time is stored.
        if (run->chunks.empty()) {
            run->promise.resolve(run->result);
            return;
        }
        // Runs after the last chunk has been recorded, so a run that fails midway does not update
        // the last push time or the push count.
        runInBackground([store = store_, run]() -> Result<std::monostate> {
            store->status.updateLastPushAt(run->workspaceId);
            store->status.incrementPushCount(run->workspaceId, run->result.acceptedCount);
            return std::monostate{};
        }).then([run](const Result<std::monostate>& done) {
            if (!done) {
                run->promise.resolve(std::unexpected(done.error()));
            } else {
                run->promise.resolve(run->result);
            }
        });
        return;
    }
    const auto& chunk = run->chunks[run->next++];
    api_->batchPush(run->accessToken, BatchPushRequest{chunk}, run->workspaceId)
        .then(lifetime_.guard([store = store_, run, chunk](const Result<BatchPushResponse>& answer) {
            // A failed request is passed on as a ready error, so the next step handles sending and
            // recording failures in one place.
            if (!answer) return makeReadyFuture(Result<std::monostate>(std::unexpected(answer.error())));
            return runInBackground([store, run, chunk, response = *answer]() -> Result<std::monostate> {
                record(*store, *run, chunk, response);
                return std::monostate{};
            });
        }))
        .then(lifetime_.guard([this, run](const Result<std::monostate>& recorded) {
            if (!recorded) {
                run->promise.resolve(std::unexpected(recorded.error()));
                return;
            }
            sendNext(run);
        }));
}

// Applies the verdicts of one chunk in a single transaction. Counts are gathered apart and added
// to the run after it, so an exception inside leaves the totals as they were.
void BatchPushUseCase::record(const Store& store, Run& run, const std::vector<BatchPushChange>& chunk,
                              const BatchPushResponse& answer) {
    std::map<std::int64_t, const BatchPushChange*> sent;
    for (const auto& change : chunk) sent.emplace(change.id, &change);
    auto db = store.db();
    BatchPushResult counted;
    db->transaction([&] {
        for (const auto& result : answer.results) {
            const auto change = sent.find(result.id);
            if (!result.isApplied() || change == sent.end()) {
                if (change == sent.end()) {
                    store.logger.warning("Ignoring a push verdict for a change that was not sent",
                                         {.function = "record", .metadata = LogMetadata{{"node_id", result.id}}});
                    continue;
                }
                ++counted.rejectedCount;
                counted.rejectedIds.push_back(result.id);
                // Held-back changes are a subset of the rejected ones: three rejections, one of
                // them never sent, give 3 and 1.
                if (result.status == BatchSyncApiService::notSentStatus) ++counted.heldBackCount;
                continue;
            }
            ++counted.acceptedCount;
            const auto row = nodeInWorkspace(*db, result.id, run.workspaceId);
            // The row may have gone since planning; the change still counts as accepted, but there
            // is nothing left to update.
            if (!row) continue;
            // A row read at time 100 that now shows 130 was edited in between, and the verdict
            // covers the older state only.
            const bool changedSinceRead = row->updatedAt != run.plan.readAt[result.id];
            // Version 1 stands in when the verdict brings no update time.
            const std::int64_t version = result.updatedAt.value_or(1);
            if (change->second->operation == "delete") {
                // A row touched since the plan was made is kept, so that the newer edit is not
                // thrown away with it.
                if (!changedSinceRead) db->hardDeleteNode(row->id);
            } else if (!changedSinceRead) {
                db->markNodeAsSynced(row->id, change->second->data, version);
            } else {
                // Edited while the push was under way: the pushed state becomes the merge
                // base, and the newer edit stays marked for the next run.
                db::NodesCompanion c;
                c.version = version;
                c.lastSyncedAt = std::optional<db::DateTime>(db::DateTime::now());
                c.lastSyncedSnapshot =
                    std::optional<std::string>(buildNodeSyncSnapshot(*row, change->second->data, version));
                db->nodes().update(c, "id = ? AND work_space_id = ?", {row->id, run.workspaceId});
            }
        }
    });
    run.result.acceptedCount += counted.acceptedCount;
    run.result.rejectedCount += counted.rejectedCount;
    run.result.heldBackCount += counted.heldBackCount;
    run.result.rejectedIds.insert(run.result.rejectedIds.end(), counted.rejectedIds.begin(), counted.rejectedIds.end());
    // Keeps the highest timestamp seen: answers with 500 and then 480 leave 500, and an answer
    // without one reads as 0 and changes nothing.
    run.result.serverTimestamp = std::max(run.result.serverTimestamp, answer.serverTimestamp);
}

}  // namespace tolvo
