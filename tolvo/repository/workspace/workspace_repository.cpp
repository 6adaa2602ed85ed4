/*
 * Lists, creates and deletes workspaces on the server and keeps a local copy in step. The direct
 * calls get a token, wait for the server and then write the copy, from which lists are read back.
 * getWorkspacesOfflineFirst turns this round: it answers from the copy and, when the last sync is
 * too old, starts a refresh in the background. That refresh reports through the sync record in the
 * auth database and, for auth errors, through the session bus. The collaborators sit in one shared
 * Parts object, which keeps them available to a refresh that outlives the repository.
 */
#include "repository/workspace/workspace_repository.h"

#include <set>

#include "core/future.h"
#include "core/logging/app_logger.h"
#include "core/required.h"
#include "core/validation/staleness_config.h"
#include "network/backend/network_checker.h"
#include "repository/workspace/workspace_repository_parts.h"
#include "repository/workspace/workspace_rows.h"

namespace tolvo {

const AppLogger& workspaceRepositoryLog() {
    static const AppLogger scoped = AppLogger::shared().scoped("data", "Workspace");
    return scoped;
}

namespace {

const AppLogger& logger() {
    return workspaceRepositoryLog();
}

// The "_user_" part ends the number: organization 1 looks for "1_user_" and so does not match an
// identifier starting with "12_user_".
bool isDatabaseOfOrganization(const WorkspaceDatabase& db, std::int64_t orgId) {
    return db.type() == WorkspaceType::organization && db.identifier().starts_with(std::to_string(orgId) + "_user_");
}

// Whether a list answer describes every workspace the open database should hold.
bool answerCoversDatabase(const WorkspaceDatabase& db, std::optional<std::int64_t> orgId) {
    // A list asked for without an organization covers a personal database. False tells
    // cacheWorkspaces to add and update but delete nothing.
    return orgId ? isDatabaseOfOrganization(db, *orgId) : db.type() == WorkspaceType::personal;
}

// An absent time stays absent, meaning no sync is on record; a present one is cast to the clock's
// resolution for the staleness check.
std::optional<Clock::TimePoint> timePointOf(const std::optional<db::DateTime>& time) {
    if (!time) return std::nullopt;
    return std::chrono::time_point_cast<Clock::TimePoint::duration>(time->instant);
}

// Swallows its own failure because it also runs inside the refresh's catch block, where a new
// exception would escape the background task.
void recordRefreshFailure(AuthDatabase& authDb, const std::string& message) {
    try {
        authDb.updateSyncStatus(WorkspaceRepository::kSyncEntity, "failed", message);
    } catch (const std::exception& e) {
        logger().error("Failed to record the refresh failure",
                       {.function = "_refreshWorkspacesInBackground", .error = LogError(e)});
    }
}

}  // namespace

WorkspaceRepository::WorkspaceRepository(std::shared_ptr<WorkspaceApiService> api, std::shared_ptr<AuthDatabase> authDb,
                                         WorkspaceDatabaseGetter workspaceDb,
                                         std::shared_ptr<AuthTokenRepository> tokens, Options options) {
    // The clock and session bus are kept as plain pointers, so they must outlive a background
    // refresh as well as the repository.
    parts_ = std::make_shared<Parts>(Parts{
        .api = std::move(api),
        .authDb = std::move(authDb),
        .workspaceDb = WorkspaceDatabaseAccess(std::move(workspaceDb)),
        .tokens = std::move(tokens),
        .clock = &required(options.clock, "WorkspaceRepository: clock"),
        .hasConnection = requiredHook(options.hasConnection, "WorkspaceRepository: connection check"),
        .startInBackground = options.startInBackground
                                 ? std::move(options.startInBackground)
                                 : [](std::function<void()> task) { startOnThreadPool(std::move(task)); },
        .sessionBus = &required(options.sessionBus, "WorkspaceRepository: session expiration bus"),
    });
}

// ---- shared steps ----

WorkspaceRepository::Workspaces WorkspaceRepository::Parts::cachedWorkspaces(std::optional<std::int64_t> orgId) const {
    return workspacesFromRows(workspaceDb()->getWorkspacesByOrgId(orgId));
}

// An upsert, so the same step serves a new workspace, a changed one and one merely read again.
void WorkspaceRepository::Parts::cacheWorkspace(const Workspace& workspace) const {
    workspaceDb()->workspaces().upsert(cachedWorkspaceRow(workspace, now()));
}

// Makes the copy match the answer where the answer is complete. With 1, 2, 3 stored and 2, 3, 4
// answered, 1 is deleted, 2 and 3 are updated and 4 is added.
void WorkspaceRepository::Parts::cacheWorkspaces(const Workspaces& answer, std::optional<std::int64_t> orgId) const {
    // One handle for the whole method: the coverage check must be about the same database the
    // deletions run on.
    const auto db = workspaceDb();
    // Without this test, an organization's list arriving while a personal database is open would
    // delete the personal workspaces.
    if (answerCoversDatabase(*db, orgId)) {
        std::set<std::int64_t> answered;
        for (const auto& w : answer) answered.insert(w.id);
        for (const auto& row : db->getAllWorkspaces())
            if (!answered.contains(row.id)) db->hardDeleteWorkspaceById(row.id);
    }
    for (const auto& w : answer) db->workspaces().upsert(cachedWorkspaceRow(w, now()));
}

// A check that throws counts as offline, so the offline-first call still returns its cached list
// and just skips the refresh.
bool WorkspaceRepository::Parts::hasNetworkConnection() const {
    try {
        return hasConnection();
    } catch (const std::exception& e) {
        logger().warning("Network check failed", {.function = "_hasNetworkConnection", .error = LogError(e)});
        return false;
    }
}

// Runs as a background task with no caller to report to, so results go to the sync record:
// "syncing" first, then synced or "failed". Exceptions from the local databases end in the catch
// block and are recorded as failures too.
void WorkspaceRepository::Parts::refreshWorkspacesInBackground(std::optional<std::int64_t> orgId) const {
    logger().debug("Triggering background refresh for workspaces", {.function = "_refreshWorkspacesInBackground"});
    const LogArgs where{.function = "_refreshWorkspacesInBackground"};
    try {
        authDb->updateSyncStatus(kSyncEntity, "syncing", std::nullopt);
        const auto token = accessToken();
        // A missing token is turned into the same outcome type as a failed request, so one set of
        // branches below handles both.
        const auto answer = token ? api->listWorkspaces(*token, orgId).wait()
                                  : BackendOutcome<ListWorkspacesResponse>(std::unexpected(token.error()));
        if (answer) {
            cacheWorkspaces(answer->workspaces, orgId);
            // Comes after the cache write: if storing the list throws, the record says failed and
            // does not pass old rows off as fresh.
            authDb->markSynced(kSyncEntity);
            logger().info("Background refresh completed successfully", where);
            return;
        }
        const BackendException& e = answer.error();
        if (e.type == BackendExceptionType::auth) {
            logger().error("Auth error during background refresh", {.function = where.function, .error = e.toString()});
            // Only an auth error announces an expired session; being offline or a server fault
            // says nothing about the login.
            sessionBus->emitEvent(SessionExpiredEvent("Background sync failed: authentication required",
                                                      SessionExpirationReason::sessionNotFound));
        } else if (e.type == BackendExceptionType::network) {
            logger().warning("Network error during background refresh (offline mode)",
                             {.function = where.function, .error = e.toString()});
        } else {
            logger().error("Background refresh failed", {.function = where.function, .error = e.toString()});
        }
        recordRefreshFailure(*authDb, e.toString());
    } catch (const std::exception& e) {
        logger().error("Background refresh failed", {.function = where.function, .error = LogError(e)});
        recordRefreshFailure(*authDb, e.what());
    }
}

// ---- lists ----

BackendOutcome<WorkspaceRepository::Workspaces> WorkspaceRepository::listWorkspaces(std::optional<std::int64_t> orgId,
                                                                                    bool forceRefresh) {
    // A token failure ends the call before the copy is considered, even without forceRefresh.
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    auto answer = parts_->api->listWorkspaces(*token, orgId).wait();
    if (answer) {
        parts_->cacheWorkspaces(answer->workspaces, orgId);
        // Read back from the copy rather than passed on, so online and cached results come through
        // the same query and row conversion.
        return parts_->cachedWorkspaces(orgId);
    }
    const BackendException& e = answer.error();
    // forceRefresh asks for the server's state, so no cached list may stand in for it.
    if (forceRefresh) return std::unexpected(e);
    if (e.type == BackendExceptionType::network) {
        logger().warning("Network error, serving from cache", {.function = "listWorkspaces", .error = e.toString()});
        auto cached = parts_->cachedWorkspaces(orgId);
        // An empty copy would look like "no workspaces", so the network error is returned instead.
        // After a server error, below, an empty copy is returned as it is.
        if (cached.empty()) return std::unexpected(e);
        return cached;
    }
    if (e.type == BackendExceptionType::server) {
        logger().warning("Server error, serving from cache", {.function = "listWorkspaces", .error = e.toString()});
        return parts_->cachedWorkspaces(orgId);
    }
    return std::unexpected(e);
}

// Returns without waiting for the refresh it may start, so the result still describes the copy
// before it; a caller sees newer rows on a later call.
CachedResult<WorkspaceRepository::Workspaces> WorkspaceRepository::getWorkspacesOfflineFirst(
    std::optional<std::int64_t> orgId, bool allowBackgroundRefresh) {
    CachedResult<Workspaces> result;
    result.data = parts_->cachedWorkspaces(orgId);
    const auto record = parts_->authDb->getSyncMetadata(kSyncEntity);
    if (record) {
        result.lastSyncedAt = timePointOf(record->lastSyncedAt);
        if (!record->syncStatus.empty()) result.syncStatus = record->syncStatus;
    }
    // Without a sync record the time is still absent here, and the staleness rule decides what
    // that means.
    result.isStale = StalenessConfig::isEntityStale(kSyncEntity, result.lastSyncedAt, *parts_->clock);
    // The connection check comes last, so it runs only when a refresh is allowed and due.
    if (allowBackgroundRefresh && result.isStale && parts_->hasNetworkConnection()) {
        // Captures the shared Parts and not `this`, since the repository may be destroyed before
        // the task runs.
        parts_->startInBackground([parts = parts_, orgId] { parts->refreshWorkspacesInBackground(orgId); });
    }
    return result;
}

// Needs neither token nor network. None stands for an empty copy as well as a failed read; only
// the log tells them apart.
std::optional<WorkspaceRepository::Workspaces> WorkspaceRepository::listWorkspacesFromLocal(
    std::optional<std::int64_t> orgId) {
    try {
        auto cached = parts_->cachedWorkspaces(orgId);
        if (cached.empty()) return std::nullopt;
        return cached;
    } catch (const std::exception& e) {
        logger().warning("Error reading from local DB", {.function = "listWorkspacesFromLocal", .error = LogError(e)});
        return std::nullopt;
    }
}

// ---- create and delete ----

BackendOutcome<Workspace> WorkspaceRepository::createWorkspace(const std::string& name,
                                                               const std::optional<std::string>& description,
                                                               std::optional<std::int64_t> ownerOrgId,
                                                               const std::string& workspaceType) {
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    CreateWorkspaceRequest request;
    request.name = name;
    request.description = description;
    request.ownerOrgId = ownerOrgId;
    request.workspaceType = workspaceType;
    auto answer = parts_->api->createWorkspace(*token, request).wait();
    if (!answer) return std::unexpected(answer.error());
    // Cached from the answer, because the request carries no id to store the row under.
    parts_->cacheWorkspace(answer->data);
    return answer->data;
}

// The local row goes only after the server has confirmed. Deleting it first would lose it from the
// copy even when the server refuses.
BackendOutcome<void> WorkspaceRepository::deleteWorkspace(std::int64_t workspaceId) {
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    auto answer = parts_->api->deleteWorkspace(*token, workspaceId).wait();
    if (!answer) return std::unexpected(answer.error());
    parts_->workspaceDb()->hardDeleteWorkspaceById(workspaceId);
    return {};
}

}  // namespace tolvo
