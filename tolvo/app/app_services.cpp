#include "app/app_services.h"

#include "app/process_objects.h"
#include "app/service_adapters.h"
#include "core/cache/cookie_cache_manager.h"
#include "core/event_loop.h"
#include "data/database_manager.h"
#include "network/oauth2_token_service.h"
#include "network/organization/organization_api_service.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "repository/devices/device_api_service.h"
#include "services/account_link/workspace_key_hooks.h"
#include "services/cookies/cookie_security_service.h"
#include "services/runner_preset_sync/runner_preset_batch_applier.h"
#include "services/runner_preset_sync/runner_preset_batch_pull_use_case.h"
#include "services/runner_preset_sync/runner_preset_batch_push_use_case.h"
#include "services/sync_apply/auto_commit_service.h"
#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_batch/batch_push_use_case.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "services/sync_batch/preflight_directives.h"
#include "services/sync_coordinator/batch_pull_use_case.h"
#include "services/sync_coordinator/batch_sync_use_case.h"
#include "services/sync_keys/workspace_key_wiring.h"

namespace tolvo {

namespace {

// The collection tree's caches, clock and timers, for every repository that keeps one.
CollectionRepositoryOptions collectionOptions(ProcessObjects& p) {
    return {.tabContent = p.tabContent.get(), .clock = &p.clock, .timers = &p.timers};
}

std::function<std::optional<std::int64_t>()> currentUserOf(ProcessObjects& p) {
    return [session = p.session.get()] { return session->currentUserId(); };
}

// A pull's key side: the client secret's digest, the signed-in user, the delivered key bundles
// and the decryption of pulled values, all through this process's key services.
BatchPullKeyHooks batchPullKeyHooks(ProcessObjects& p) {
    BatchPullKeyHooks hooks;
    hooks.clientSecretHash = [secrets = p.clientSecret.get()] {
        return secrets->getSecretHash().then([](const std::string& hash) { return Result<std::string>(hash); });
    };
    hooks.currentUserId = currentUserOf(p);
    hooks.processWorkspaceData = asyncWorkspaceDataProcessor(*p.transportKeys);
    hooks.decryptBatchPull = asyncBatchPullDecryptor(
        E2EResponseTransformer([fields = p.fieldEncryptor.get()](const std::string& value, std::int64_t workspaceId) {
            return fields->decryptOrKeep(value, workspaceId);
        }));
    return hooks;
}

// Accounts: the token store, the backend client with its token interceptor, and the account
// side of the workspace context.
void buildAccounts(AppServices& s, const std::string& baseUrl) {
    auto& p = *s.process;
    s.tokens = std::make_shared<AuthTokenRepository>(*s.stores.credentials, *p.sessionExpiration, p.clock);
    BackendClientSetup backend;
    backend.deviceId = [ids = p.deviceId.get()] { return ids->cachedDeviceId(); };
    backend.orgAccessBus = p.orgAccess.get();
    backend.suspensionBus = p.accountSuspension.get();
    s.backend = std::make_shared<AppDioClient>(baseUrl, std::move(backend));
    s.tokenInterceptor = std::make_unique<TokenInterceptorWiring>(
        s.backend, *s.tokens,
        [&s] {
            if (s.requestSignOut) s.requestSignOut();
        },
        *p.sessionExpiration);
    auto* checker = p.networkChecker.get();
    s.accounts = makeAccountLinks(AccountLinkParts{
        .database = s.authDatabase,
        .tokens = s.tokens,
        .client = s.backend,
        .secrets = s.clientSecret,
        .currentUserId = currentUserOf(p),
        .processWorkspaceData = {},
        .keySetup = [keys = p.workspaceKeys.get()](
                        std::shared_ptr<WorkspaceApiService> api,
                        std::shared_ptr<SessionTokenSource> tokens) -> std::shared_ptr<WorkspaceKeySetup> {
            return std::make_shared<WorkspaceKeySetupAdapter>(api, tokens, *keys);
        },
        .workspaceDatabase = s.workspaceDatabase,
        .organizationOptions = {.clock = &p.clock,
                                .sessionBus = p.sessionExpiration.get(),
                                .hasConnection = [checker] { return checker->hasConnectionNow(); }},
        .workspaceOptions = {.clock = &p.clock,
                             .hasConnection = [checker] { return checker->hasConnection().wait(); },
                             .sessionBus = p.sessionExpiration.get()},
    });
    s.contextRepository = std::make_shared<ContextRepository>(s.accounts.accounts);
}

// An OAuth 2 token renewed while sending goes where the old one was stored, and the tabs of the
// folders and collections that hold it read their auth again (a request's tab follows its row).
OAuth2AutoRefresher::RefreshedSink storeRenewedTokens(AppServices& s) {
    return [&s, events = s.process->collectionEvents.get()](const RequestData& original, const Auth& renewed) {
        if (!s.requests) return;
        const auto changed = s.requests->storeRenewedOAuth2Token(original.auth.oauth2RefreshToken, renewed);
        postToEventLoop([events, changed] {
            for (const auto& [id, type] : changed)
                if (type != "request")
                    events->emitEvent(NodeSyncDataUpdated{.nodeId = id, .nodeType = type, .source = "token_refresh"});
        });
    };
}

// The cookie jar, the environments and the data source every send goes through.
void buildSending(AppServices& s) {
    auto& p = *s.process;
    const auto database = s.workspaceDatabase;
    s.cookies = std::make_shared<CookieRepository>(
        [database]() -> std::shared_ptr<ICookieTable> { return std::make_shared<WorkspaceCookieTable>(database()); },
        CookieRepository::snowflakeIds());
    s.cookieInterceptor = std::make_shared<CookieInterceptor>(s.cookies);
    s.environments = std::make_shared<EnvironmentRepository>(
        database, EnvironmentRepository::Options{
                      .variableCache = p.environmentVariables.get(), .clock = &p.clock, .timers = &p.timers});
    s.userRequestClient = DioRequestDataSource::createRequestClient();
    s.requestDataSource = std::make_shared<DioRequestDataSource>(DioRequestDataSource::Collaborators{
        .client = s.userRequestClient,
        .cookieInterceptor = s.cookieInterceptor,
        .environments = std::make_shared<EnvironmentRepositoryVariables>(s.environments),
        .tokenRefresher = std::make_shared<OAuth2AutoRefresher>(std::make_shared<OAuth2TokenService>(), p.clock,
                                                                storeRenewedTokens(s)),
    });
    // Started and stopped with the sign-in state by the root window, never here.
    s.cookieMaintenance = std::make_shared<CookieBackgroundService>(
        std::make_shared<CookieCacheUpkeep>(std::make_shared<CookieCacheManager>()), MaintenanceConfig{}, s.cookies,
        std::make_shared<CookieSecurityService>(), p.clock, p.timers);
}

// The repositories that screens read.
void buildRepositories(AppServices& s) {
    auto& p = *s.process;
    const auto database = s.workspaceDatabase;
    s.tabEntries = std::make_shared<TabEntryRepository>(database);
    s.requestSettings = std::make_shared<RequestSettingsRepository>(database, s.tabEntries, &p.clock);
    s.requests = std::make_shared<RequestRepository>(database, RequestRepository::Options{
                                                                   .dataSource = s.requestDataSource,
                                                                   .settings = s.requestSettings,
                                                                   .files = p.responseFiles.get(),
                                                                   .collections = collectionOptions(p),
                                                                   .clock = &p.clock,
                                                               });
    s.history = std::make_shared<ResponseHistoryRepository>(database, p.responseFiles.get(), &p.clock);
    s.collections = makeAutoCommittingCollectionRepository(database, collectionOptions(p));
    s.collectionTabRepository = makeAutoCommittingCollectionRepository(database, collectionOptions(p));
}

// The collection-tree sync and the environment sync, built but not started: the sign-in state
// decides when they run.
void buildSync(AppServices& s) {
    auto& p = *s.process;
    const auto database = s.workspaceDatabase;
    s.localSyncData = std::make_shared<LocalSyncDataSource>(database);
    auto api = std::make_shared<BatchSyncApiService>(
        s.backend, BatchSyncApiSetup{.keys = batchPullKeyHooks(p), .crypto = p.fieldCrypto.get(), .timers = &p.timers});
    s.batchSyncApi = api;

    auto presetApi = std::make_shared<RunnerPresetSyncApi>(
        s.backend, RunnerPresetSyncApiSetup{.timers = &p.timers, .clock = &p.clock});
    auto presetPull = std::make_shared<RunnerPresetBatchPullUseCase>(
        database, presetApi, std::make_shared<RunnerPresetBatchApplier>(database, &p.clock));
    auto presetPush = std::make_shared<RunnerPresetBatchPushUseCase>(database, presetApi, &p.clock);

    BatchSyncUseCaseParts parts;
    parts.api = api;
    parts.pull = std::make_shared<BatchPullUseCase>(
        api, std::make_shared<EntityBatchApplier>(database, EntityBatchApplierOptions{.clock = &p.clock}),
        LocalSyncDataSource(database));
    parts.push = std::make_shared<BatchPushUseCase>(api, database);
    parts.directives = std::make_shared<PreflightDirectiveHandler>(database, MonitoringHooks::processDefaults());
    parts.pullRunnerPresets = [presetPull](const std::string& token, bool fullSync, std::int64_t workspaceId) {
        return runInBackground([presetPull, token, fullSync, workspaceId]() -> Result<void> {
            auto pulled = presetPull->call(token, fullSync, workspaceId);
            if (!pulled) return std::unexpected(pulled.error());
            return {};
        });
    };
    parts.pushRunnerPresets = [presetPush](const std::string& token, std::int64_t workspaceId) {
        return runInBackground([presetPush, token, workspaceId]() -> Result<void> {
            auto pushed = presetPush->call(token, workspaceId);
            if (!pushed) return std::unexpected(pushed.error());
            return {};
        });
    };
    parts.clock = &p.clock;

    s.environmentApi =
        std::make_shared<EnvironmentApiService>(s.backend, workspaceKeyHooks(*p.clientSecret, currentUserOf(p)));
    s.environmentSync = std::make_shared<EnvironmentSyncRepository>(
        database, s.environmentApi, s.environments,
        EnvironmentSyncRepository::Options{
            .encryption = p.encryption.get(), .clock = &p.clock, .events = p.environmentEvents.get()});
    s.environmentOffline = std::make_shared<EnvironmentOfflineRepository>(database, p.clock);

    SyncCoordinator::Options options;
    options.batchSync = std::make_shared<BatchSyncUseCase>(std::move(parts));
    options.getAccessToken = [tokens = s.tokens] {
        return runInBackground([tokens] { return tokens->getAccessToken(); });
    };
    options.syncEnvironments = [sync = s.environmentSync](const std::string& token, bool force,
                                                          std::int64_t workspaceId) {
        return sync->syncEnvironmentsAsync(token, force, workspaceId)
            .then([](const BackendOutcome<EnvironmentSyncResult>& outcome) -> Result<void> {
                if (!outcome) return fail("environment_sync", outcome.error().toString());
                return {};
            });
    };
    options.ensureAllKeysAvailable = asyncKeyReadinessCheck(*p.workspaceKeys);
    options.isLocalMode = [manager = s.contextManager] { return manager->isLocalMode(); };
    options.networkChecker = p.networkChecker.get();
    options.connectivity = p.connectivity.get();
    options.clock = &p.clock;
    options.timers = &p.timers;
    s.syncCoordinator = std::make_unique<SyncCoordinator>(std::move(options));
    s.environmentSyncCoordinator = p.environmentSync.get();
}

// What the session state holders work with: sign-in, the profile and device of the signed-in
// user, the work after a sign-in, notifications and the import of local-mode data.
void buildSession(AppServices& s) {
    auto& p = *s.process;
    s.authApi = std::make_shared<AuthApiService>(s.backend);
    s.profiles = std::make_shared<AuthUserProfileRepository>(s.authDatabase);
    s.devices = std::make_shared<DeviceRepository>(std::make_shared<DeviceApiService>(s.backend), s.authDatabase,
                                                   *s.tokens, *p.platform, p.clock);
    s.postAuth = std::make_shared<PostAuthInitializationService>(PostAuthInitializationService::Dependencies{
        .accounts = s.accounts.accounts,
        .organizations = s.accounts.organizations,
        .workspaces = s.accounts.workspaces,
        .keys = s.accounts.keys,
        .tokens = s.accounts.tokens,
        .holder = p.databases.get(),
    });
    s.rateLimiter = std::make_unique<RateLimiter>(p.clock);
    s.localModePreferences = std::make_unique<LocalModePreferences>(*s.stores.preferences);
    s.notifications =
        std::make_shared<NotificationRepository>(std::make_shared<OrganizationApiService>(s.backend), *s.tokens);
    s.localDataImport = std::make_shared<LocalDataImportService>();
    s.workos = std::make_unique<WorkOSAuthService>(s.backend);
    s.browser = std::make_unique<DesktopUrlOpener>();
    s.oauthSessions = std::make_unique<OAuthSessionManager>(*s.browser);
    s.workosEmail = std::make_shared<WorkOSEmailAuthUseCase>(*s.workos, *s.tokens, *s.profiles, *p.platform, p.clock);
    s.magicLink = std::make_shared<MagicLinkUseCase>(*s.workos, *s.tokens, *s.profiles, *p.platform, p.clock);
    s.oauth = std::make_shared<OAuthUseCase>(*s.workos, *s.oauthSessions, *s.authApi, *s.tokens, *s.profiles, p.clock);
}

void buildScripts(AppServices& s) {
    s.scriptRuntimeVariables = std::make_unique<ScriptRuntimeVariables>();
    s.runScriptVariables = std::make_unique<RunScriptVariables>(*s.scriptRuntimeVariables, *s.process->scriptSettings,
                                                                s.workspaceDatabase);
    s.scripts = std::make_unique<ScriptExecutionFactory>(s.workspaceDatabase,
                                                         ScriptExecutionFactory::sendThrough(s.requestDataSource),
                                                         std::make_shared<RequestSettingsSource>(s.requestSettings),
                                                         *s.process->scriptSettings, s.scriptRuntimeVariables.get());
}

}  // namespace

std::unique_ptr<AppServices> buildAppServices(AppStores stores, ProcessObjects& process,
                                              const std::string& backendBaseUrl) {
    if (stores.preferences == nullptr || stores.credentials == nullptr)
        throw std::invalid_argument("The application needs its preferences and credential stores");
    auto s = std::make_unique<AppServices>();
    s->stores = stores;
    s->process = &process;
    s->authDatabase = process.authDatabase;
    s->contextManager = process.contextManager.get();
    s->localMode = process.localMode.get();
    s->workspaceDatabase = s->contextManager->databaseGetter();
    // The key services of sync read the process's client secret, so the account wiring and the
    // sign-out clear that same one.
    s->clientSecret = process.clientSecret.get();

    buildAccounts(*s, backendBaseUrl);
    buildSending(*s);
    buildRepositories(*s);
    buildSync(*s);
    buildSession(*s);
    buildScripts(*s);
    return s;
}

}  // namespace tolvo
