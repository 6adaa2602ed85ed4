#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/events/event_buses.h"
#include "core/future.h"
#include "core/logging/sync_logger.h"
#include "data/auth_database.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/common/workspace_database_getter.h"
#include "services/environment_sync/environment_api_service.h"
#include "services/environment_sync/environment_sync_repository.h"

namespace tolvo {

// What an environment sync of the loaded workspace needs, kept from the last workspace load.
struct EnvironmentSyncDependencies {
    std::shared_ptr<EnvironmentApiService> api;
    std::shared_ptr<AuthDatabase> accounts;
    WorkspaceDatabaseGetter databaseGetter;
    std::shared_ptr<EnvironmentSyncRepository> repository;
    std::shared_ptr<AuthTokenRepository> tokens;
    std::optional<std::int64_t> workspaceId;

    bool isComplete() const { return api && accounts && databaseGetter && repository && tokens && workspaceId; }
};

// Runs a forced environment sync of the loaded workspace for the general sync
// flow, with its bookkeeping: never in local mode, one run per workspace at a
// time, the "environments" status in the account database and a refresh notice.
// The work runs on a worker; answers come back as futures.
class EnvironmentSyncCoordinator {
public:
    struct Options {
        std::function<bool()> isLocalMode;
        // The key readiness of the workspace as text; asked and logged, never blocking.
        std::function<std::string(std::int64_t workspaceId)> ensureAllKeysAvailable{};
        const Clock* clock = nullptr;              // required
        EntityRefreshEventBus* refresh = nullptr;  // required
        SyncLogger logger{};
    };

    static constexpr std::chrono::seconds minimumSpacing{5};

    static EnvironmentSyncCoordinator& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EnvironmentSyncCoordinator* object);
    // Throws std::invalid_argument when the clock or refresh bus is missing.
    explicit EnvironmentSyncCoordinator(Options options);

    void initializeNetworkListener(std::shared_ptr<EnvironmentApiService> api, std::shared_ptr<AuthDatabase> accounts,
                                   WorkspaceDatabaseGetter databaseGetter,
                                   std::shared_ptr<EnvironmentSyncRepository> repository,
                                   std::shared_ptr<AuthTokenRepository> tokens, std::int64_t workspaceId);
    EnvironmentSyncDependencies dependencies() const;

    // True when an environment sync ran to its end.
    Future<bool> syncNow();
    Future<bool> syncEnvironments(std::shared_ptr<AuthDatabase> accounts,
                                  std::shared_ptr<EnvironmentSyncRepository> repository,
                                  std::shared_ptr<AuthTokenRepository> tokens, std::int64_t workspaceId,
                                  bool force = false);
    // Environments plus variables waiting to be pushed in the kept workspace; 0 on any failure.
    Future<std::int64_t> getPendingEnvironmentCount();
    // Changes the last finished run of the workspace kept back because their values could not
    // be encrypted.
    std::int64_t heldBackChanges(std::int64_t workspaceId) const;

    void dispose();

    // "H:MM:SS.micro", the form of elapsed times in the log.
    static std::string elapsedText(std::chrono::microseconds elapsed);

private:
    bool runBlocking(AuthDatabase& accounts, EnvironmentSyncRepository& repository, AuthTokenRepository& tokens,
                     std::int64_t workspaceId, bool force);
    bool claim(std::int64_t workspaceId, bool force);
    void release(std::int64_t workspaceId, bool succeeded);

    Options options_;
    const Clock& clock_;
    EntityRefreshEventBus& refresh_;
    mutable std::mutex mutex_;
    EnvironmentSyncDependencies kept_;
    std::map<std::int64_t, bool> inProgress_;
    std::map<std::int64_t, Clock::TimePoint> lastSync_;
    std::map<std::int64_t, std::int64_t> heldBack_;
};

}  // namespace tolvo
