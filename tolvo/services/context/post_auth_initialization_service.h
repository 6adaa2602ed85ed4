#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/logging/app_logger.h"
#include "data/database_manager.h"
#include "services/context/account_context_store.h"
#include "services/context/account_sources.h"

namespace tolvo {

// Reads and writes of the stored workspace keys, always on the database that is current at the
// time of the call, so they keep working across context switches.
struct WorkspaceKeyStorage {
    std::function<void(std::int64_t workspaceId, const std::vector<std::pair<std::int64_t, db::Bytes>>& versions,
                       std::int64_t currentVersion)>
        storeVersions;
    std::function<std::optional<db::Bytes>(std::int64_t workspaceId)> loadKey;
    std::function<std::optional<db::Bytes>(std::int64_t workspaceId, std::int64_t version)> loadVersion;
    std::function<std::vector<std::int64_t>(std::int64_t workspaceId)> listVersions;
};

// What the initialisation needs of the workspace key service.
class WorkspaceKeySetup {
public:
    virtual ~WorkspaceKeySetup() = default;
    virtual void initialize(const std::string& accessToken, std::optional<std::int64_t> userId,
                            WorkspaceKeyStorage storage) = 0;
    // Loads the stored keys of the workspaces; answers how many are ready.
    virtual int prefetchKeys(const std::vector<std::int64_t>& workspaceIds) = 0;
};

// What it needs of the token store.
class SessionTokenSource {
public:
    virtual ~SessionTokenSource() = default;
    virtual std::optional<std::string> getAccessToken() = 0;
    virtual std::optional<std::int64_t> getUserId() = 0;
};

struct InitializationResult {
    std::vector<AccountWorkspace> workspaces;
    std::optional<std::int64_t> selectedWorkspaceId;
    std::vector<AccountOrganization> organizations;
    std::optional<std::int64_t> selectedOrganizationId;
    bool needsWorkspaceCreation = false;

    std::string toString() const;
};

// Runs once after a sign-in and once after a restored sign-in: wires the key service to the
// current database, brings organizations and the recorded context's workspaces in (stored data
// when the backend cannot be reached), chooses and records the workspace to select, and loads
// the stored keys. Switches no database and starts no sync. Blocks; call it off the UI thread.
class PostAuthInitializationService {
public:
    struct Dependencies {
        std::shared_ptr<AccountContextStore> accounts;
        std::shared_ptr<OrganizationSource> organizations;
        std::shared_ptr<WorkspaceListSource> workspaces;
        std::shared_ptr<WorkspaceKeySetup> keys;
        std::shared_ptr<SessionTokenSource> tokens;
        DatabaseManager* holder = nullptr;  // required
    };

    // Throws std::invalid_argument when the database manager is missing.
    explicit PostAuthInitializationService(Dependencies deps);

    // Failures are logged and thrown.
    InitializationResult initialize(bool isSessionRestore = false,
                                    std::optional<std::int64_t> preloadedWorkspaceId = std::nullopt);

    // Waits for the member refresh started by a fresh sign-in (tests, shutdown).
    void waitForBackgroundWork();

private:
    void setupEncryptionCallbacks();
    WorkspaceKeyStorage keyStorage();
    std::vector<AccountWorkspace> fetchWorkspacesWithFallback(std::optional<std::int64_t> orgId);
    std::vector<AccountOrganization> fetchOrganizationsWithFallback(bool isSessionRestore);
    void persistWorkspaceSelection(std::int64_t workspaceId, std::int64_t userId, const std::string& contextType,
                                   std::optional<std::int64_t> orgId);
    void prefetchEncryptionKeys(const std::vector<AccountWorkspace>& workspaces);

    Dependencies deps_;
    DatabaseManager& holder_;
    AppLogger log_;
    std::vector<std::future<void>> background_;
};

}  // namespace tolvo
