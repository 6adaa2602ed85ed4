/*
 * Creates the objects that live as long as the process and makes most of them reachable through a
 * global install function of their own type. Construction follows the dependencies: databases and
 * workspace context first, then event buses, encryption, tab caches, network and the remaining
 * services. Each installation also registers its undoing, and the list is run backwards on
 * destruction or when construction fails midway. The stores and the clock passed in are only
 * referenced and must outlive this object.
 */
#include "app/process_objects.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <ranges>
#include <stdexcept>

#include "app/app_services.h"
#include "core/platform/update_installer.h"
#include "features/scripts/domain/services/crypto_service.h"
#include "network/backend/backend_config.h"
#include "services/account_link/auth_database_account_store.h"

namespace tolvo {

namespace {

std::filesystem::path standardLocation(QStandardPaths::StandardLocation location) {
    return std::filesystem::path(QStandardPaths::writableLocation(location).toStdString());
}

}  // namespace

// Moves the object into its member, installs it globally and notes how to take it out again. The
// type needs a static install function that accepts null. The returned reference stays valid while
// the slot keeps the object, so later objects can be built on it.
template <class T>
T& ProcessObjects::keep(std::unique_ptr<T>& slot, std::unique_ptr<T> object) {
    slot = std::move(object);
    T::install(slot.get());
    // The undo step captures nothing, since the type alone says which global to clear.
    uninstall_.push_back([] { T::install(nullptr); });
    return *slot;
}

ProcessObjects::ProcessObjects(const AppStores& stores, Clock& wallClock)
    : clock(wallClock), timers(TimerFactory::system()) {
    // Checked before anything is installed, so this failure leaves nothing to undo.
    if (stores.preferences == nullptr || stores.credentials == nullptr)
        throw std::invalid_argument("The application needs its preferences and credential stores");
    // When a constructor throws, the destructor does not run, so the globals have to be cleared
    // here or they would keep pointing at destroyed members.
    try {
        build(stores);
    } catch (...) {
        // What was installed goes out again before the members it points to are destroyed.
        uninstallAll();
        throw;
    }
}

// The order of the statements matters: many objects take references or pointers to earlier ones.
// Moving a line up can hand out a null pointer, for example if the context manager were built
// before the databases it is given as holder.
void ProcessObjects::build(const AppStores& stores) {
    auto& preferences = *stores.preferences;
    auto& log = DatabaseLog::shared();

    // The platform and the databases: every file is keyed from the device's identity.
    auto& device = keep(platform, std::make_unique<LinuxPlatformInfo>());
    keep(databaseKeys, std::make_unique<DatabaseKeyService>(
                           [&device] {
                               // The identity is read when the key service calls this function. A
                               // failed read becomes an exception, so no identity is made up and
                               // no key is derived from an incomplete one.
                               const auto info = device.deviceInformation();
                               if (!info) throw std::runtime_error(info.error().message);
                               return DeviceIdentity{info->deviceId, info->computerName};
                           },
                           log));
    // These options carry plain pointers and are shared by local mode and the context manager, so
    // the key service and the clock must outlive both.
    const WorkspaceDatabase::Options files{.keys = databaseKeys.get(), .log = &log, .clock = &clock};
    // This database is shared, not uniquely owned, so it cannot go through keep; the same three
    // steps of storing, installing and registering the undo are written out instead.
    authDatabase =
        std::make_shared<AuthDatabase>(AuthDatabaseOptions{.keys = files.keys, .log = &log, .clock = &clock});
    AuthDatabase::install(authDatabase);
    uninstall_.push_back([] { AuthDatabase::install(nullptr); });
    // The function holds its own share of the account database, so the manager can still reach it
    // whatever happens to the member.
    keep(databases, std::make_unique<DatabaseManager>(
                        [accounts = authDatabase] { return std::shared_ptr<AccountDatabase>(accounts); }, log));
    localMode = std::make_unique<LocalModeService>(files, clock);  // reached only through its users
    keep(contextManager, std::make_unique<WorkspaceContextManager>(WorkspaceContextManager::Options{
                             .accounts = std::make_shared<AuthDatabaseAccountStore>(authDatabase),
                             .databases = files,
                             .holder = databases.get(),
                             .localMode = localMode.get(),
                             .timers = &timers,
                         }));
    keep(deviceId, std::make_unique<DeviceIdService>(preferences));

    keep(orgAccess, std::make_unique<OrgAccessEventBus>());
    keep(accountSuspension, std::make_unique<AccountSuspensionEventBus>());
    keep(sessionExpiration, std::make_unique<SessionExpirationEventBus>(clock));
    keep(collectionEvents, std::make_unique<CollectionEventBus>());
    keep(environmentEvents, std::make_unique<EnvironmentEventBus>());
    keep(historyEvents, std::make_unique<HistoryEventBus>());
    keep(entityRefresh, std::make_unique<EntityRefreshEventBus>());
    keep(encryptionEvents, std::make_unique<EncryptionEventBus>());

    keep(session, std::make_unique<UserSessionManager>());
    auto& manager = keep(encryption, std::make_unique<EncryptionManager>(clock));
    auto& secrets = keep(clientSecret, std::make_unique<ClientSecretService>(*stores.credentials, timers));
    keep(fieldCrypto, std::make_unique<E2EFieldCryptoImpl>(manager));
    // Built without its transport counterpart, which needs a reference to this object in its
    // constructor; the setter below closes the circle. The secret's hash is likewise passed as a
    // function and fetched when needed.
    auto& keys = keep(workspaceKeys, std::make_unique<WorkspaceKeyService>(manager, clock));
    // The two key services need each other: the transport one stores what it opens in the other.
    keys.setTransportKeyService(&keep(
        transportKeys,
        std::make_unique<TransportKeyService>([&secrets] { return secrets.getSecretHash(); }, manager, keys, clock)));
    keep(fieldEncryptor, std::make_unique<FieldEncryptor>(keys, manager));

    keep(tabContent, std::make_unique<TabContentCache>(clock));
    keep(tabCaches, std::make_unique<EnhancedCacheManager>());
    keep(tabUiState, std::make_unique<TabUIStateCache>());
    keep(tabLifecycle, std::make_unique<TabLifecycleManager>());
    // The queue is kept by reference because the debounced manager on the next line runs on it.
    auto& queue = keep(tabOperations, std::make_unique<TabOperationQueue>(timers));
    keep(debouncedTabs, std::make_unique<DebouncedTabManager>(queue, timers));
    keep(environmentVariables, std::make_unique<EnvironmentContentCache<EnvironmentVariableModel>>(clock, timers));

    // The base address is passed as a function, so the checker can ask for it later and does not
    // depend on it being set at this point.
    keep(networkChecker,
         std::make_unique<NetworkChecker>(std::make_shared<InterfaceConnectivitySource>(), &Config::baseUrlIfSet));
    keep(connectivity,
         std::make_unique<PollingConnectivityMonitor>(std::make_shared<InterfaceConnectivitySource>(), timers));

    keep(responseFiles, std::make_unique<ResponseFileManager>(
                            standardLocation(QStandardPaths::AppDataLocation) / "responses", nullptr, clock));
    keep(responseCleanup, std::make_unique<ResponseCleanupService>(clock, timers));
    keep(rateLimiter, std::make_unique<RateLimiter>(clock));
    keep(scriptSettings, std::make_unique<ScriptSettings>([&preferences] { return &preferences; }));
    keep(builtInFunctions, std::make_unique<BuiltInFunctionsService>(CryptoService::instance()));
    keep(graphqlSchemas, std::make_unique<GraphQLSchemaCache>());
    keep(graphqlIntrospection, std::make_unique<GraphQLIntrospectionService>());
    // Not installed globally, so no undo is registered; it is reached through the auto-update
    // service, which refers to it.
    updater =
        std::make_unique<AppcastUpdater>(buildPackageInfo().version, std::make_shared<UnavailableUpdateInstaller>(),
                                         standardLocation(QStandardPaths::TempLocation) / "tolvo-updates");
    keep(autoUpdate, std::make_unique<AutoUpdateService>(*updater, preferences));
    // Local mode is asked for on each call, so a later switch of mode is noticed. The pointer used
    // for it comes from the context manager built above.
    keep(environmentSync, std::make_unique<EnvironmentSyncCoordinator>(EnvironmentSyncCoordinator::Options{
                              .isLocalMode = [context = contextManager.get()] { return context->isLocalMode(); },
                              .clock = &clock,
                              .refresh = entityRefresh.get(),
                          }));
    // The environment, with the system proxy settings worked into it, comes from a function and is
    // not computed here, so each call reflects the process environment of that moment.
    keep(cli, std::make_unique<TolvoCli>(TolvoCliOptions{
                  .applicationDirectory = QCoreApplication::applicationDirPath().toStdString(),
                  .environment =
                      [] {
                          const EnvironmentProxySettingsSource systemProxy;
                          return WindowsProxyResolver::environmentWithSystemProxy(
                              systemProxy, WindowsProxyResolver::processEnvironment());
                      },
                  .timers = &timers,
              }));
}

// The destructor's body runs before the members are destroyed, so the globals are cleared while
// the objects behind them still exist.
ProcessObjects::~ProcessObjects() {
    uninstallAll();
}

void ProcessObjects::uninstallAll() {
    // Going backwards takes an object out before those it was built on: the context manager leaves
    // before the database manager it uses. Clearing the list afterwards makes a repeated call
    // harmless.
    for (auto& uninstall : std::views::reverse(uninstall_)) uninstall();
    uninstall_.clear();
}

}  // namespace tolvo
