#pragma once

#include <memory>
#include <string>

#include "core/auth/oauth_session_manager.h"
#include "core/credential_store.h"
#include "core/encryption/client_secret_service.h"
#include "core/preferences_store.h"
#include "core/validation/rate_limiter.h"
#include "data/auth_database.h"
#include "domain/auth/magic_link_use_case.h"
#include "domain/auth/oauth_use_case.h"
#include "domain/auth/workos_email_auth_use_case.h"
#include "features/scripts/domain/services/run_script_variables.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "model/request_data.h"
#include "network/backend/app_dio_client.h"
#include "network/cookies/cookie_interceptor.h"
#include "network/dio_request_data_source.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "repository/collections/collection_repository.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/devices/device_repository.h"
#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"
#include "repository/history/response_history_repository.h"
#include "repository/notifications/notification_repository.h"
#include "repository/requests/request_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "repository/tabs/tab_entry_repository.h"
#include "services/account_link/account_links.h"
#include "services/auth/auth_api_service.h"
#include "services/auth/token_interceptor_wiring.h"
#include "services/auth/workos_auth_service.h"
#include "services/context/context_repository.h"
#include "services/context/post_auth_initialization_service.h"
#include "services/context/workspace_context_manager.h"
#include "services/cookies/cookie_background_service.h"
#include "services/environment_sync/environment_api_service.h"
#include "services/environment_sync/environment_sync_repository.h"
#include "services/local_mode/local_data_import_service.h"
#include "services/local_mode/local_mode_preferences.h"
#include "services/local_mode/local_mode_service.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "services/sync_batch/local_sync_data_source.h"
#include "services/sync_coordinator/environment_sync_coordinator.h"
#include "services/sync_coordinator/sync_coordinator.h"

namespace tolvo {

// Where the application keeps what it knows between runs. Tests hand in their own stores.
struct AppStores {
    PreferencesStore* preferences = nullptr;  // required
    CredentialStore* credentials = nullptr;   // required
};

class ProcessObjects;

// Every long-lived service of the desktop application, built once at start-up in the order the
// start-up sequence gives and handed to the screens from here. Nothing below reaches for a
// process-wide instance of its own: what it needs comes from this graph and from the
// process-wide objects the root built before it (`process`).
struct AppServices {
    AppStores stores;
    ProcessObjects* process = nullptr;  // outlives the services

    // Start-up's core objects (the process-wide ones the services use most).
    std::shared_ptr<AuthDatabase> authDatabase;
    WorkspaceContextManager* contextManager = nullptr;
    LocalModeService* localMode = nullptr;
    WorkspaceDatabaseGetter workspaceDatabase;  // the current workspace database, or a state error
    std::shared_ptr<HttpClient> userRequestClient;

    // Accounts and the backend.
    std::shared_ptr<AuthTokenRepository> tokens;
    std::shared_ptr<AppDioClient> backend;
    std::unique_ptr<TokenInterceptorWiring> tokenInterceptor;
    AccountLinks accounts;  // account store, workspace API and repository, organizations
    std::shared_ptr<ContextRepository> contextRepository;

    // Cookies, environments and sending.
    std::shared_ptr<CookieRepository> cookies;
    std::shared_ptr<CookieInterceptor> cookieInterceptor;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<DioRequestDataSource> requestDataSource;
    std::shared_ptr<CookieBackgroundService> cookieMaintenance;

    // The repository providers of the screens.
    std::shared_ptr<TabEntryRepository> tabEntries;
    std::shared_ptr<RequestSettingsRepository> requestSettings;
    std::shared_ptr<RequestRepository> requests;
    std::shared_ptr<ResponseHistoryRepository> history;
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<CollectionRepository> collectionTabRepository;  // the collection-tab holder's own

    // Sync.
    std::shared_ptr<LocalSyncDataSource> localSyncData;
    std::shared_ptr<BatchSyncApiService> batchSyncApi;  // also what the server said of each workspace's encryption
    std::shared_ptr<EnvironmentApiService> environmentApi;
    std::shared_ptr<EnvironmentSyncRepository> environmentSync;
    std::shared_ptr<EnvironmentOfflineRepository> environmentOffline;
    std::unique_ptr<SyncCoordinator> syncCoordinator;
    // Manual environment syncs of the loaded workspace; given its collaborators when a workspace
    // loads while signed in, disposed on sign-out.
    EnvironmentSyncCoordinator* environmentSyncCoordinator = nullptr;  // the process's own

    // The session: sign-in and its limiter, the stored profile and this device's registration,
    // what a sign-in sets up, notifications, and the import of local-mode data after a sign-in.
    ClientSecretService* clientSecret = nullptr;  // the one the account wiring uses
    std::shared_ptr<AuthApiService> authApi;
    std::shared_ptr<AuthUserProfileRepository> profiles;
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<PostAuthInitializationService> postAuth;
    std::unique_ptr<RateLimiter> rateLimiter;
    std::unique_ptr<LocalModePreferences> localModePreferences;
    std::shared_ptr<NotificationRepository> notifications;
    std::shared_ptr<LocalDataImportService> localDataImport;
    // The hosted sign-in service's flows: e-mail and password, the mailed code and the browser.
    std::unique_ptr<WorkOSAuthService> workos;
    std::unique_ptr<DesktopUrlOpener> browser;
    std::unique_ptr<OAuthSessionManager> oauthSessions;
    std::shared_ptr<WorkOSEmailAuthUseCase> workosEmail;
    std::shared_ptr<MagicLinkUseCase> magicLink;
    std::shared_ptr<OAuthUseCase> oauth;

    // Scripts around sends.
    // What scripts set for the later sends and runs of the session.
    std::unique_ptr<ScriptRuntimeVariables> scriptRuntimeVariables;
    std::unique_ptr<RunScriptVariables> runScriptVariables;  // the same for collection runs
    std::unique_ptr<ScriptExecutionFactory> scripts;
    // The Runner page of a collection or folder tab (node id, is a collection, name, workspace id,
    // host); set by the application once its runner is wired.
    std::function<QWidget*(std::int64_t, bool, const QString&, std::int64_t, QWidget*)> runnerPage{};
    // "Run All" of node tabs and "Run" of the tree (node id, is a collection, name, workspace id,
    // host, what to do when a run starts); set with runnerPage.
    std::function<void(std::int64_t, bool, const QString&, std::int64_t, QWidget*, std::function<void()>)> runNode{};
    // Whether a node has runner presets (node id, is a collection, workspace id, told now and on
    // changes while the handle lives); set with runnerPage.
    std::function<std::shared_ptr<void>(std::int64_t, bool, std::int64_t, std::function<void(bool)>)>
        watchRunnerPresets{};
    // The export dialogs, opened over a window; set by the application once its state holders
    // exist. An entry left empty offers no export.
    struct ExportOpeners {
        std::function<void(QWidget*, std::int64_t collectionId, const QString& name, std::int64_t workspaceId)>
            collection{};
        std::function<void(QWidget*, std::int64_t environmentId, const std::string& name, std::int64_t workspaceId)>
            environment{};
        // In local mode the sign-in sheet comes first, and the export only follows a sign-in.
        std::function<void(QWidget*, std::int64_t workspaceId, const QString& name)> workspace{};
        std::function<void(QWidget*, const RequestData& request, std::int64_t nodeId, const QString& title)> curl{};
    } exports;

    // Called when a dead session must end (a refresh that cannot be mended). The session state
    // holder installs itself here once it exists.
    std::function<void()> requestSignOut;
};

// Builds the graph over `process`, which must outlive it. `backendBaseUrl` is the backend the
// clients talk to.
std::unique_ptr<AppServices> buildAppServices(AppStores stores, ProcessObjects& process,
                                              const std::string& backendBaseUrl);

}  // namespace tolvo
