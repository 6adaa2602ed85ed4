#include "services/context/post_auth_initialization_service.h"

#include <algorithm>

#include "core/required.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

namespace {

std::string idText(std::optional<std::int64_t> id) {
    return id ? std::to_string(*id) : "null";
}

bool holds(const std::vector<AccountWorkspace>& list, std::int64_t id) {
    return std::any_of(list.begin(), list.end(), [id](const auto& w) { return w.id == id; });
}

// Runs `call` on the holder's current database; without one, or when it fails, logs and gives
// the empty answer.
template <class R, class F>
R onCurrentDatabase(DatabaseManager& holder, const AppLogger& log, const char* skipped, const char* failed, F call) {
    auto database = holder.currentDbOrNull();
    if (!database) {
        log.debug(skipped);
        return R{};
    }
    try {
        return call(*database);
    } catch (const std::exception& e) {
        log.warning(failed, {.error = LogError(e)});
        return R{};
    }
}

}  // namespace

std::string InitializationResult::toString() const {
    return "InitializationResult(workspaces: " + std::to_string(workspaces.size()) +
           ", selectedWorkspaceId: " + idText(selectedWorkspaceId) +
           ", organizations: " + std::to_string(organizations.size()) +
           ", selectedOrganizationId: " + idText(selectedOrganizationId) +
           ", needsWorkspaceCreation: " + (needsWorkspaceCreation ? "true" : "false") + ")";
}

PostAuthInitializationService::PostAuthInitializationService(Dependencies deps)
    : deps_(std::move(deps)),
      holder_(required(deps_.holder, "PostAuthInitializationService: database manager")),
      log_(AppLogger::shared().scoped("lifecycle", "App")) {}

InitializationResult PostAuthInitializationService::initialize(bool isSessionRestore,
                                                               std::optional<std::int64_t> preloadedWorkspaceId) {
    log_.info(std::string("Starting initialization (isSessionRestore: ") + (isSessionRestore ? "true" : "false") +
              ", preloadedWorkspaceId: " + idText(preloadedWorkspaceId) + ")");
    try {
        setupEncryptionCallbacks();
        const auto row = deps_.accounts->getActiveContext();
        log_.debug("Active context: contextType=" + (row ? row->contextType : std::string("null")) +
                   ", orgId=" + idText(row ? row->orgId : std::nullopt) +
                   ", activeWorkspaceId=" + idText(row ? row->activeWorkspaceId : std::nullopt));
        const bool organizationRow = row && row->contextType == WorkspaceContextManager::kOrganization;
        const auto contextOrg = organizationRow ? row->orgId : std::nullopt;

        log_.debug("Starting parallel fetch of workspaces and orgs");
        auto workspacesFetch = std::async(std::launch::async, [&] { return fetchWorkspacesWithFallback(contextOrg); });
        auto organizations = fetchOrganizationsWithFallback(isSessionRestore);
        auto workspaces = workspacesFetch.get();
        log_.info("Parallel fetch complete: " + std::to_string(workspaces.size()) + " workspaces, " +
                  std::to_string(organizations.size()) + " orgs");

        if (workspaces.empty()) {
            log_.info("No workspaces in local database - needs creation");
            if (contextOrg) log_.debug("Preserving org context: " + std::to_string(*contextOrg));
            return InitializationResult{{}, std::nullopt, {}, contextOrg, true};
        }

        std::int64_t chosen = workspaces.front().id;
        const auto firstId = std::to_string(chosen);
        if (preloadedWorkspaceId) {
            if (holds(workspaces, *preloadedWorkspaceId)) {
                chosen = *preloadedWorkspaceId;
                log_.info("Using preloaded workspace from registration: " + std::to_string(chosen));
            } else {
                log_.warning("Preloaded workspace " + std::to_string(*preloadedWorkspaceId) +
                             " not found in list, using first: " + firstId);
            }
        } else if (!row || !row->activeWorkspaceId) {
            log_.info("No previous selection, using first workspace: " + firstId);
        } else if (holds(workspaces, *row->activeWorkspaceId)) {
            chosen = *row->activeWorkspaceId;
            log_.info("Restored previous workspace: " + std::to_string(chosen));
        } else {
            log_.warning("Previous workspace " + std::to_string(*row->activeWorkspaceId) +
                         " no longer valid, defaulting to first: " + firstId);
        }

        std::string contextType = row ? row->contextType : WorkspaceContextManager::kPersonal;
        std::optional<std::int64_t> contextOrgToRecord = row ? row->orgId : std::nullopt;
        std::optional<std::int64_t> selectedOrganization;
        if (organizationRow && row->orgId) {
            const auto orgId = *row->orgId;
            const bool valid = std::any_of(organizations.begin(), organizations.end(),
                                           [orgId](const auto& o) { return o.id == orgId; });
            if (valid) {
                log_.info("Validated organization context: " + std::to_string(orgId));
                selectedOrganization = orgId;
            } else {
                log_.warning("Organization " + std::to_string(orgId) +
                             " no longer valid (removed from org?), switching to personal context");
                workspaces = fetchWorkspacesWithFallback(std::nullopt);
                if (workspaces.empty()) {
                    log_.info("No personal workspaces after org removal - needs creation");
                    if (const auto user = deps_.accounts->getCurrentUser()) {
                        deps_.accounts->updateActiveContext(std::nullopt, WorkspaceContextManager::kPersonal, user->id,
                                                            std::nullopt);
                    }
                    return InitializationResult{{}, std::nullopt, organizations, std::nullopt, true};
                }
                chosen = row->activeWorkspaceId && holds(workspaces, *row->activeWorkspaceId) ? *row->activeWorkspaceId
                                                                                              : workspaces.front().id;
                log_.info("Re-selected personal workspace: " + std::to_string(chosen) + " after org removal");
                contextType = WorkspaceContextManager::kPersonal;
                contextOrgToRecord = std::nullopt;
            }
        }

        if (const auto user = deps_.accounts->getCurrentUser()) {
            persistWorkspaceSelection(chosen, user->id, contextType, contextOrgToRecord);
        }
        prefetchEncryptionKeys(workspaces);
        log_.debug(isSessionRestore ? "Session restore - sync will be triggered by workspace selection"
                                    : "Fresh login - sync will be triggered by CurrentWorkspaceBloc");
        InitializationResult result{std::move(workspaces), chosen, std::move(organizations), selectedOrganization,
                                    false};
        log_.info("Initialization complete: " + result.toString());
        return result;
    } catch (const std::exception& e) {
        log_.error("Unexpected error during initialization", {.error = LogError(e)});
        throw;
    }
}

std::vector<AccountWorkspace> PostAuthInitializationService::fetchWorkspacesWithFallback(
    std::optional<std::int64_t> orgId) {
    try {
        log_.debug("Syncing workspaces from API");
        deps_.workspaces->listWorkspaces(orgId, false);
        log_.info("Workspace API sync successful");
    } catch (const std::exception& e) {
        log_.warning("Workspace API sync failed", {.error = LogError(e)});
    }
    return deps_.workspaces->listWorkspacesFromLocal(orgId).value_or(std::vector<AccountWorkspace>{});
}

std::vector<AccountOrganization> PostAuthInitializationService::fetchOrganizationsWithFallback(bool isSessionRestore) {
    try {
        log_.debug("Syncing organizations from API");
        deps_.organizations->listOrganizations(false);
        log_.info("Organization API sync successful");
        if (!isSessionRestore) {
            auto organizations = deps_.organizations;
            auto log = log_;
            background_.push_back(std::async(std::launch::async, [organizations, log] {
                try {
                    organizations->syncAllOrganizationMembers();
                    log.info("Organization members synced in background");
                } catch (const std::exception& e) {
                    log.warning("Failed to sync org members (non-fatal)", {.error = LogError(e)});
                }
            }));
        }
    } catch (const std::exception& e) {
        log_.warning("Organization API sync failed", {.error = LogError(e)});
    }
    return deps_.organizations->listOrganizationsFromLocal().value_or(std::vector<AccountOrganization>{});
}

void PostAuthInitializationService::waitForBackgroundWork() {
    for (auto& f : background_) f.wait();
    background_.clear();
}

void PostAuthInitializationService::persistWorkspaceSelection(std::int64_t workspaceId, std::int64_t userId,
                                                              const std::string& contextType,
                                                              std::optional<std::int64_t> orgId) {
    deps_.accounts->updateActiveContext(workspaceId, contextType, userId, orgId);
    log_.debug("Persisted workspace " + std::to_string(workspaceId) + " to ActiveContext");
}

void PostAuthInitializationService::setupEncryptionCallbacks() {
    const auto token = deps_.tokens->getAccessToken();
    if (!token) {
        log_.warning("No access token - skipping encryption callbacks setup");
        return;
    }
    deps_.keys->initialize(*token, deps_.tokens->getUserId(), keyStorage());
    log_.info("WorkspaceKeyService initialized with database persistence");
}

WorkspaceKeyStorage PostAuthInitializationService::keyStorage() {
    DatabaseManager* holder = &holder_;
    auto log = log_;
    WorkspaceKeyStorage storage;
    storage.storeVersions = [holder, log](std::int64_t workspaceId, const auto& versions, std::int64_t current) {
        onCurrentDatabase<bool>(*holder, log, "Skipping key versions storage - no active database",
                                "Failed to store key versions to DB", [&](WorkspaceDatabase& db) {
                                    db.storeEncryptionKeyVersions(workspaceId, versions, current);
                                    return true;
                                });
    };
    storage.loadKey = [holder, log](std::int64_t workspaceId) {
        return onCurrentDatabase<std::optional<db::Bytes>>(
            *holder, log, "Skipping key load - no active database", "Failed to load key from DB",
            [&](WorkspaceDatabase& db) { return db.getEncryptionKey(workspaceId); });
    };
    storage.loadVersion = [holder, log](std::int64_t workspaceId, std::int64_t version) {
        return onCurrentDatabase<std::optional<db::Bytes>>(
            *holder, log, "Skipping key version load - no active database", "Failed to load key version from DB",
            [&](WorkspaceDatabase& db) -> std::optional<db::Bytes> {
                const auto row = db.getEncryptionKeyByVersion(workspaceId, version);
                if (!row) return std::nullopt;
                return row->encryptedKey;
            });
    };
    storage.listVersions = [holder, log](std::int64_t workspaceId) {
        return onCurrentDatabase<std::vector<std::int64_t>>(
            *holder, log, "Skipping available versions fetch - no active database",
            "Failed to get key versions from DB",
            [&](WorkspaceDatabase& db) { return db.getAvailableKeyVersions(workspaceId); });
    };
    return storage;
}

void PostAuthInitializationService::prefetchEncryptionKeys(const std::vector<AccountWorkspace>& workspaces) {
    try {
        std::vector<std::int64_t> ids;
        for (const auto& w : workspaces) ids.push_back(w.id);
        const auto ready = deps_.keys->prefetchKeys(ids);
        log_.info("Prefetched " + std::to_string(ready) + " encryption keys from local DB");
    } catch (const std::exception& e) {
        log_.warning("Key prefetch failed (non-fatal)", {.error = LogError(e)});
    }
}

}  // namespace tolvo
