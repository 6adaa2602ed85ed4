#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/auth/user_session_manager.h"
#include "core/cache/environment_caches.h"
#include "core/cache/tab_caches.h"
#include "core/cache/tab_operation_queue.h"
#include "core/cli/tolvo_cli.h"
#include "core/clock.h"
#include "core/encryption/client_secret_service.h"
#include "core/encryption/e2e_request_transformer.h"
#include "core/encryption/encryption_events.h"
#include "core/encryption/encryption_manager.h"
#include "core/events/event_buses.h"
#include "core/events/org_access_event_bus.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/platform_info.h"
#include "core/responses/response_cleanup_service.h"
#include "core/responses/response_file_manager.h"
#include "core/timer.h"
#include "core/update/appcast_updater.h"
#include "core/update/auto_update_service.h"
#include "core/validation/rate_limiter.h"
#include "data/auth_database.h"
#include "data/database_key_service.h"
#include "data/database_manager.h"
#include "features/graphql/data/graphql_introspection_service.h"
#include "features/graphql/data/graphql_schema_cache.h"
#include "features/scripts/domain/services/built_in_functions_service.h"
#include "features/scripts/domain/services/script_settings.h"
#include "network/backend/network_checker.h"
#include "repository/environments/environment_models.h"
#include "services/context/workspace_context_manager.h"
#include "services/local_mode/local_mode_service.h"
#include "services/sync_coordinator/connectivity_monitor.h"
#include "services/sync_coordinator/environment_sync_coordinator.h"
#include "services/sync_keys/field_encryptor.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"
#include "utils/device_id_service.h"

namespace tolvo {

struct AppStores;

// The objects of the desktop application that code reaches through a process-wide accessor
// (`X::instance()`, `X::shared()`) where it cannot be handed one. Each is built here once, in
// start-up order and wired from the ones before it, then installed, so that its accessor returns
// it; the services built afterwards get them through their constructors. They are taken back out
// of their accessors, newest first, before they go away, so a second application in the same
// process (the shell tests) never reaches the objects of the first.
class ProcessObjects {
public:
    // Throws std::invalid_argument when a store is missing. `clock` is the wall clock of everything
    // built here and over these objects (tests pass one they move by hand).
    explicit ProcessObjects(const AppStores& stores, Clock& clock = Clock::system());
    ~ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    Clock& clock;
    TimerFactory& timers;

    // The platform and the databases.
    std::unique_ptr<LinuxPlatformInfo> platform;
    std::unique_ptr<DatabaseKeyService> databaseKeys;
    std::shared_ptr<AuthDatabase> authDatabase;
    std::unique_ptr<DatabaseManager> databases;
    std::unique_ptr<LocalModeService> localMode;
    std::unique_ptr<WorkspaceContextManager> contextManager;
    std::unique_ptr<DeviceIdService> deviceId;

    // The buses.
    std::unique_ptr<OrgAccessEventBus> orgAccess;
    std::unique_ptr<AccountSuspensionEventBus> accountSuspension;
    std::unique_ptr<SessionExpirationEventBus> sessionExpiration;
    std::unique_ptr<CollectionEventBus> collectionEvents;
    std::unique_ptr<EnvironmentEventBus> environmentEvents;
    std::unique_ptr<HistoryEventBus> historyEvents;
    std::unique_ptr<EntityRefreshEventBus> entityRefresh;
    std::unique_ptr<EncryptionEventBus> encryptionEvents;

    // The session and the keys.
    std::unique_ptr<UserSessionManager> session;
    std::unique_ptr<EncryptionManager> encryption;
    std::unique_ptr<ClientSecretService> clientSecret;
    std::unique_ptr<E2EFieldCryptoImpl> fieldCrypto;
    std::unique_ptr<WorkspaceKeyService> workspaceKeys;
    std::unique_ptr<TransportKeyService> transportKeys;
    std::unique_ptr<FieldEncryptor> fieldEncryptor;

    // Caches.
    std::unique_ptr<TabContentCache> tabContent;
    std::unique_ptr<EnhancedCacheManager> tabCaches;
    std::unique_ptr<TabUIStateCache> tabUiState;
    std::unique_ptr<TabLifecycleManager> tabLifecycle;
    std::unique_ptr<TabOperationQueue> tabOperations;
    std::unique_ptr<DebouncedTabManager> debouncedTabs;
    std::unique_ptr<EnvironmentContentCache<EnvironmentVariableModel>> environmentVariables;

    // Reachability.
    std::unique_ptr<NetworkChecker> networkChecker;
    std::unique_ptr<PollingConnectivityMonitor> connectivity;

    // Responses, limits, scripts, GraphQL, updates and the environment sync bookkeeping.
    std::unique_ptr<ResponseFileManager> responseFiles;
    std::unique_ptr<ResponseCleanupService> responseCleanup;
    std::unique_ptr<RateLimiter> rateLimiter;
    std::unique_ptr<ScriptSettings> scriptSettings;
    std::unique_ptr<BuiltInFunctionsService> builtInFunctions;
    std::unique_ptr<GraphQLSchemaCache> graphqlSchemas;
    std::unique_ptr<GraphQLIntrospectionService> graphqlIntrospection;
    std::unique_ptr<AppcastUpdater> updater;
    std::unique_ptr<AutoUpdateService> autoUpdate;
    std::unique_ptr<EnvironmentSyncCoordinator> environmentSync;

    // The command-line tool that runs, imports, exports and parses cURL for the application.
    std::unique_ptr<TolvoCli> cli;

private:
    void build(const AppStores& stores);
    void uninstallAll();
    // Keeps `object` in `slot` and installs it; the destructor takes it out again.
    template <class T>
    T& keep(std::unique_ptr<T>& slot, std::unique_ptr<T> object);

    std::vector<std::function<void()>> uninstall_;
};

}  // namespace tolvo
