// The session side of the application: the account and sync state holders, the root listeners
// that tie the session to navigation and to the workspace services, and the home page's status
// controls. Part of TolvoApplication; kept apart so that the start-up sequence stays readable.
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/application.h"

#include <QHBoxLayout>

#include "app/import_wiring.h"
#include "app/mcp_wiring.h"
#include "app/process_objects.h"
#include "app/settings_area.h"
#include "app/sign_in_area.h"
#include "core/auth/deep_link_handler.h"
#include "core/encryption/encryption_events.h"
#include "core/encryption/encryption_manager.h"
#include "core/events/event_buses.h"
#include "core/events/org_access_event_bus.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "core/platform_info.h"
#include "core/security/monitoring_credential_service.h"
#include "data/database_manager.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/account_setup/invitation_action_dialog.h"
#include "presentation/auth/account_screens.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/auth/profile_dialog.h"
#include "presentation/auth/user_profile_widget.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/dialogs/settings/help_faq_dialog.h"
#include "presentation/home/home_page.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/sync/sync_dialog.h"
#include "services/sync_keys/field_encryptor.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"
#include "windows_os_app.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("lifecycle", "App");
    return logger;
}

// Calls `f(previous, next)` for every state `bloc` emits from now on.
template <class B, class F>
Subscription onTransition(B& bloc, F f) {
    // Starts from the state at the time of subscribing, so the first emission already has
    // something to be compared with. The shared pointer lets copies of the callback work on one
    // remembered state.
    auto previous = std::make_shared<typename B::StateType>(bloc.state());
    return bloc.listen([previous, f = std::move(f)](const typename B::StateType& next) mutable {
        // The remembered state moves on before `f` runs. If `f` makes the bloc emit again at once,
        // the nested call then sees the right predecessor.
        const auto before = *previous;
        *previous = next;
        f(before, next);
    });
}

template <class S, class V>
bool is(const V& state) {
    return std::holds_alternative<S>(state);
}

// True on the change into S and false while S is repeated: LocalModeActive to Authenticated enters
// Authenticated, whereas a second Authenticated in a row does not.
template <class S, class V>
bool entered(const V& previous, const V& next) {
    return is<S>(next) && !is<S>(previous);
}

// Narrower than "has a session": AuthenticatedNeedsWorkspace and TokenRefreshing do not count
// here, although the workspace listener in listenToSession accepts both.
bool signedIn(const AuthState& state) {
    return is<Authenticated>(state) || is<AuthenticatedInitializing>(state);
}

// Empty for every state but the loaded one, so a caller that must tell "still loading" from "none"
// has to look at the state itself.
std::optional<std::int64_t> loadedWorkspaceId(const CurrentWorkspaceState& state) {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state)) return loaded->workspace.id;
    return std::nullopt;
}

std::string lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so the characters pass through
    // unsigned char first.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Starting local mode fails again and again only when the local database cannot be opened; a
// few tries are enough to tell.
constexpr int kLocalModeAttempts = 3;

}  // namespace

// Builds the state holders in the order in which they need one another. The current organization's
// holder must exist beforehand because its pointer is captured here. Callbacks and dependencies
// hold raw pointers, so the holders, services and process objects have to outlive their use.
// listenToSession connects the finished holders and must run afterwards.
void TolvoApplication::buildSessionHolders() {
    auto& s = *services_;
    auto& h = holders_;
    auto& keys = WorkspaceKeyService::instance();
    h.auth = std::make_unique<AuthBloc>(AuthBlocDependencies{
        .api = s.authApi,
        .accountDatabase = s.authDatabase,
        .contexts = s.contextManager,
        .devices = s.devices,
        .postAuth = s.postAuth,
        .localMode = s.localMode,
        .profiles = s.profiles,
        .tokens = s.tokens,
        .databases = &DatabaseManager::instance(),
        .session = &UserSessionManager::instance(),
        .rateLimiter = s.rateLimiter.get(),
        .localModePreferences = s.localModePreferences.get(),
        .clearEncryptionKeys =
            encryptionKeyCleanup(keys, EncryptionManager::instance(), TransportKeyService::instance(), *s.clientSecret),
        .platform = &LinuxPlatformInfo::shared(),
        .clock = &Clock::system(),
        .timers = &TimerFactory::system(),
        .retrySleeper = {},
    });
    // A refresh that the backend client cannot mend ends the session.
    s.requestSignOut = [auth = h.auth.get()] { auth->add(LogoutRequested{}); };

    h.organizationList = std::make_unique<OrganizationListBloc>(OrganizationListBlocDependencies{
        .accountDatabase = s.authDatabase,
        .repository = s.accounts.organizationRepository,
        .accessBus = &OrgAccessEventBus::shared(),
        .databases = &DatabaseManager::instance(),
        .removeOrganizationDatabase =
            [contexts = s.contextManager, session = processObjects_->session.get()](std::int64_t orgId) {
                // The files are located by organization and user together. Without a signed-in
                // user there is nothing to address, and the callback reports 0.
                const auto userId = session->currentUserId();
                return userId ? contexts->deleteOrganizationDatabaseFiles(orgId, *userId) : 0;
            },
        .refreshBus = &EntityRefreshEventBus::instance(),
        .clock = &Clock::system(),
        .timers = &TimerFactory::system(),
    });
    // The organization is read from its holder at each call instead of being stored, so a list
    // loaded after a switch belongs to the new context. The pointer is captured now and must not
    // be null.
    h.workspaceList = std::make_unique<WorkspaceListBloc>(WorkspaceListBlocDependencies{
        .currentOrganizationId =
            [organizations = h.currentOrganization.get()] { return currentOrganizationIdOf(organizations->state()); },
        .repository = s.accounts.workspaceRepository,
        .history = s.history,
        .clock = &Clock::system(),
        .timers = &TimerFactory::system(),
    });
    // Sync state is kept apart from the transfer work: this holder gets the shared coordinator,
    // the same one that syncAfterImport and the sync dialog use.
    h.sync = std::make_unique<SyncBloc>(SyncBlocDependencies{
        .dataSource = s.localSyncData,
        .coordinator = s.syncCoordinator.get(),
        .contexts = s.contextManager,
        .environments = s.environmentSyncCoordinator,
        .preferences = s.stores.preferences,
        .clock = &Clock::system(),
    });
    h.encryptionHealth = std::make_unique<EncryptionHealthBloc>(EncryptionHealthBlocDependencies{
        .database = s.workspaceDatabase,
        .keys = encryptionKeyOperations(keys, FieldEncryptor::shared()),
        .bus = &EncryptionEventBus::instance(),
        .timers = &TimerFactory::system(),
    });
    // Polling takes a reference to the notifications holder, which must therefore be built first
    // and outlive it.
    h.notifications = std::make_unique<NotificationBloc>(s.notifications, Clock::system());
    h.notificationPolling =
        std::make_unique<NotificationPollingBloc>(*h.notifications, Clock::system(), TimerFactory::system());
    h.localDataImport = std::make_unique<LocalDataImportBloc>(LocalDataImportBlocDependencies{
        .localMode = s.localMode,
        .preferences = s.localModePreferences.get(),
        .databases = &DatabaseManager::instance(),
        .localDatabase = {},
        .importer = s.localDataImport,
    });
    // Shares the token store, the account database and the rate limiter with the AuthBloc above.
    // Its finished sign-ins are handed to that bloc by the first listener in listenToSession.
    h.workosAuth = std::make_unique<WorkOSAuthBloc>(WorkOSAuthBlocDependencies{
        .accountDatabase = s.authDatabase,
        .contexts = s.contextManager,
        .devices = s.devices,
        .magicLink = s.magicLink,
        .oauth = s.oauth,
        .tokens = s.tokens,
        .email = s.workosEmail,
        .rateLimiter = s.rateLimiter.get(),
        .clock = &Clock::system(),
    });
    h.emailVerification = std::make_unique<EmailVerificationBloc>(s.authApi, s.profiles, s.tokens, Clock::system());
    h.orgInvitation =
        std::make_unique<OrgInvitationBloc>(std::make_shared<OrganizationApiService>(s.backend), s.profiles, s.tokens);
    h.passwordReset = std::make_unique<PasswordResetBloc>(s.authApi, s.rateLimiter.get());
    h.userProfile = std::make_unique<UserProfileBloc>(s.authApi, s.profiles, s.tokens);
    h.invitations = std::make_unique<InvitationBloc>(
        s.accounts.organizationRepository, EntityRefreshEventBus::instance(), Clock::system(), TimerFactory::system());
    h.organizationDetails = std::make_unique<OrganizationDetailsBloc>(s.accounts.organizationRepository);
    h.memberManagement =
        std::make_unique<MemberManagementBloc>(s.accounts.organizationRepository, TimerFactory::system());
}

// ---- root listeners ----

void TolvoApplication::listenToSession() {
    // The subscriptions are stored in `listeners_`, and their callbacks capture this object. Most
    // of them only translate one holder's state into an event for another, so the holders need no
    // knowledge of each other. The holders used here must all have been built.
    auto& h = holders_;
    // Every sign-in of the sign-in service ends in the session; a browser sign-in comes back as
    // a link of the application's scheme.
    listeners_.push_back(forwardSignInToSession(*h.workosAuth, *h.auth));
    // A finished e-mail verification or organization join continues the session's sign-in.
    listeners_.push_back(h.emailVerification->listen([this](const EmailVerificationState& next) {
        const auto forward = [this](const User& user, const std::string& token, Clock::TimePoint expiresAt) {
            // A session that is already authenticated is left alone, so a late or repeated
            // verification state does not start the sign-in work again.
            if (is<Authenticated>(holders_.auth->state())) return;
            log().info("EmailVerification completed - bridging to AuthBloc", {.function = "emailVerificationBridge"});
            holders_.auth->add(ExternalAuthCompleted{user, token, expiresAt, std::nullopt, std::nullopt});
        };
        // Verifying and skipping lead to the same session. The two are separate state types that
        // carry the same user, token and expiry.
        if (const auto* done = std::get_if<EmailVerificationCompleted>(&next))
            forward(done->user, done->accessToken, done->expiresAt);
        else if (const auto* skipped = std::get_if<EmailVerificationSkipped>(&next))
            forward(skipped->user, skipped->accessToken, skipped->expiresAt);
    }));
    // A name the backend saved (or sent back on a load) becomes the session's; a save that failed
    // leaves the session's name as it was.
    listeners_.push_back(h.userProfile->listen([this](const UserProfileState& next) {
        // The name is taken over only from an online profile of the very user in the session.
        // Comparing the names keeps repeated profile states from sending needless updates.
        const auto* loaded = std::get_if<ProfileLoaded>(&next);
        const auto* session = std::get_if<Authenticated>(&holders_.auth->state());
        if (loaded && !loaded->isOffline && session && session->user.id == loaded->user.id &&
            session->user.fullName != loaded->user.fullName)
            holders_.auth->add(ProfileUpdated{loaded->user.fullName});
    }));
    listeners_.push_back(h.orgInvitation->listen([this](const OrgInvitationState& next) {
        const auto* done = std::get_if<OrgInvitationCompleted>(&next);
        if (!done) return;
        log().info("OrgInvitation completed - bridging to AuthBloc", {.function = "orgInvitationBridge"});
        // Unlike the e-mail bridge, this passes on the workspace that came with the invitation.
        holders_.auth->add(
            ExternalAuthCompleted{done->user, done->accessToken, done->expiresAt, done->workspaceId, std::nullopt});
    }));
    deepLinks_->setOnAuthCallback([this](const QUrl& link) {
        // invokeMethod with this object as context runs the handler on the thread this object
        // lives in, whichever thread delivers the link. The holder is checked inside, at the time
        // the handler runs.
        QMetaObject::invokeMethod(this, [this, link] {
            if (holders_.workosAuth) holders_.workosAuth->add(OAuthTokensReceived::fromCallback(link));
        });
    });
    listeners_.push_back(onTransition(
        *h.auth, [this](const AuthState& previous, const AuthState& next) { onSessionState(previous, next); }));
    listeners_.push_back(onTransition(*h.localDataImport,
                                      [this](const LocalDataImportState& previous, const LocalDataImportState& next) {
                                          // The offer is considered on the change into
                                          // LocalDataAvailable, while the work after an import
                                          // follows each LocalDataImported state that is emitted.
                                          if (entered<LocalDataAvailable>(previous, next)) maybeShowImportDialog();
                                          if (const auto* imported = std::get_if<LocalDataImported>(&next))
                                              afterLocalDataImport(*imported);
                                      }));
    listeners_.push_back(h.organizationList->listen([this](const OrganizationListState& next) {
        if (const auto* list = std::get_if<OrganizationListLoaded>(&next)) crossCheckOrganizations(*list);
    }));
    listeners_.push_back(onTransition(
        *h.currentOrganization, [this](const CurrentOrganizationState& previous, const CurrentOrganizationState& next) {
            // A context the user switches to is theirs to set up when it has no workspace yet.
            if (const auto* switching = std::get_if<CurrentOrganizationSwitching>(&next))
                contextJustChosen_ = ChosenContext{switching->targetOrgId};
            // A failed switch withdraws the choice. Otherwise a later loss of the last workspace
            // would be taken for a fresh context and lead straight to the set-up screen.
            if (is<CurrentOrganizationError>(next)) contextJustChosen_.reset();
            // Workspaces are loaded on the change into a ready context. A loaded state that is
            // merely emitted again, for instance with updated details, does not load them a second
            // time.
            if (entered<CurrentOrganizationLoaded>(previous, next) ||
                entered<CurrentOrganizationPersonal>(previous, next)) {
                log().debug("Org context set - dispatching LoadWorkspaces", {.function = "_onOrgContextReady"});
                holders_.workspaceList->add(LoadWorkspaces{});
            }
        }));
    listeners_.push_back(onTransition(*h.sync, [this](const SyncState& previous, const SyncState& next) {
        // Only the change into the error state counts, so a sync that keeps reporting errors does
        // not refresh the list over and over.
        if (const auto* error = std::get_if<SyncError>(&next); error && !is<SyncError>(previous)) {
            const auto message = lowered(error->message);
            // The error is recognized by its text, in lower case: "Permission denied" becomes
            // "permission denied" and matches. Rewording these messages at their source can
            // silently switch this refresh off.
            if (message.find("permission") != std::string::npos || message.find("forbidden") != std::string::npos) {
                log().warning("Sync forbidden error detected - refreshing workspace list",
                              {.function = "_onSyncError"});
                holders_.workspaceList->add(RefreshWorkspaces{});
            }
        }
        // A finished sync refreshes the workspace list, and the listener below compares that list
        // with the open workspace. That is how a changed role or a withdrawn workspace is noticed
        // without a restart.
        if (is<SyncCompleted>(next)) {
            log().debug("Sync completed - refreshing workspace list to detect role changes",
                        {.function = "_onSyncCompleted"});
            holders_.workspaceList->add(RefreshWorkspaces{});
        }
    }));
    listeners_.push_back(h.workspaceList->listen([this](const WorkspaceListState& next) {
        if (const auto* list = std::get_if<WorkspaceListLoaded>(&next)) crossCheckWorkspaces(*list);
    }));
    listeners_.push_back(onTransition(
        *h.currentWorkspace, [this](const CurrentWorkspaceState& previous, const CurrentWorkspaceState& next) {
            // Once a workspace of the chosen context has loaded, the choice is used up. Losing the
            // last workspace there later is then handled by leaveEmptyContext.
            if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&next);
                loaded && contextJustChosen_ && loaded->workspace.orgId == contextJustChosen_->orgId)
                contextJustChosen_.reset();
            // A signed-in user left without a workspace here (the last one was deleted or taken
            // away) goes on in another context that has one, else sets one up; a context the user
            // has just chosen is set up at once.
            const auto& auth = holders_.auth->state();
            // A token refresh in progress still counts as a session, so losing a workspace during
            // it is not ignored.
            const bool hasSession =
                is<Authenticated>(auth) || is<AuthenticatedNeedsWorkspace>(auth) || is<TokenRefreshing>(auth);
            // Redirects start only from the home page. On other routes, such as the initialization
            // or set-up screen, the user is already being led somewhere.
            if (!entered<CurrentWorkspaceNone>(previous, next) || !hasSession || !window_ ||
                window_->currentRoute() != QLatin1String("/home"))
                return;
            if (contextJustChosen_) {
                log().info("User authenticated (state: " + authStateName(auth) + "), redirecting to create-workspace",
                           {.function = "_onWorkspaceStateChanged"});
                window_->replaceRoutes(QStringLiteral("/create-workspace"));
                return;
            }
            leaveEmptyContext();
        }));
}

// Looks for another context with a workspace in the background and switches to the first one
// found, or else opens the set-up screen. The result comes back later, so the state and the route
// are checked again before acting.
void TolvoApplication::leaveEmptyContext() {
    const auto* org = std::get_if<CurrentOrganizationLoaded>(&holders_.currentOrganization->state());
    const std::optional<std::int64_t> current = org ? std::optional(org->organization.id) : std::nullopt;
    // The personal context is none; `found` is none when no other context has a workspace.
    using Context = std::optional<std::int64_t>;
    runInBackground([workspaces = services_->accounts.workspaceRepository,
                     organizations = services_->accounts.organizationRepository, current]() -> std::optional<Context> {
        std::vector<Context> contexts;
        // Inside an organization the personal context is tried first, then the other organizations
        // in listed order. With 4 open and 4, 7 and 9 listed, the order is personal, 7, 9. From
        // the personal context just the organizations are tried.
        if (current) contexts.push_back(std::nullopt);
        try {
            if (const auto listed = organizations->listOrganizations(true))
                for (const auto& o : *listed)
                    if (o.id != current) contexts.push_back(o.id);
            // A context whose list cannot be read is passed over like an empty one. The search
            // stops at the first context with a workspace, so the order above decides which one
            // wins.
            for (const auto& context : contexts)
                if (const auto listed = workspaces->listWorkspaces(context, true); listed && !listed->empty())
                    return context;
        } catch (const std::exception& e) {
            // An exception ends the whole search. It falls through to "none found", and the user
            // reaches the set-up screen instead of staying on an empty page.
            log().warning("Could not look for another workspace", {.error = LogError(e)});
        }
        return std::nullopt;
    }).then(this, [this](const std::optional<Context>& found) {
        // A workspace may have been loaded or the window closed while the search ran. Acting on
        // the old finding would then pull the user out of the new workspace.
        if (!window_ || !std::holds_alternative<CurrentWorkspaceNone>(holders_.currentWorkspace->state())) return;
        if (found) {
            log().info("No workspace left here - switching to another context that has one",
                       {.function = "leaveEmptyContext"});
            // `found` holds an optional inside an optional. An outer value with an empty inner one
            // means the personal context, which is why the test here is on the inner value.
            if (*found)
                holders_.currentOrganization->add(SelectOrganization{**found});
            else
                holders_.currentOrganization->add(SelectPersonal{});
            return;
        }
        log().info("Fallback navigation to create-workspace (auth: " + authStateName(holders_.auth->state()) + ")",
                   {.function = "build"});
        // The route is compared again because the user may have left the home page during the
        // search.
        if (window_->currentRoute() == QLatin1String("/home"))
            window_->replaceRoutes(QStringLiteral("/create-workspace"));
    });
}

// Central reaction to session changes. The blocks are independent and run from top to bottom, so
// one transition can trigger several of them: entering LocalModeActive from LoggingOut resets the
// holders and also stops polling and the cookie service. Some blocks react to the entry into a
// state, others to each emission of it.
void TolvoApplication::onSessionState(const AuthState& previous, const AuthState& next) {
    auto& h = holders_;
    // Only an exhausted token refresh is published as an expired session. Other authentication
    // errors are not announced on the bus.
    if (const auto* error = std::get_if<AuthError>(&next);
        error && error->errorType == AuthErrorType::tokenRefreshFailed) {
        log().warning("AuthError.tokenRefreshFailed detected - emitting to event bus", {.function = "build"});
        SessionExpirationEventBus::shared().emitEvent(SessionExpiredEvent::refreshExhausted(error->message));
    }
    if (is<LoggingOut>(next)) onLoggingOut();
    if (entered<LocalModeFailed>(previous, next)) onLocalModeFailed();
    // Local mode is set up after a sign-out or after its own initialization. A LocalModeActive
    // state that follows another one does not clear the holders again.
    if (is<LocalModeActive>(next) && (is<LoggingOut>(previous) || is<LocalModeInitializing>(previous))) {
        onLocalModeActive();
    } else if (is<Unauthenticated>(next) && !is<AuthInitial>(previous)) {
        log().info("Unauthenticated - transitioning to local mode (no /login)", {.function = "_onUnauthenticated"});
        // The counter is raised before the comparison, so attempts 1, 2 and 3 are started and a
        // fourth Unauthenticated state is only logged. onLocalModeActive sets it back to 0, which
        // keeps separate sign-outs from adding up.
        if (++localModeAttempts_ <= kLocalModeAttempts) {
            h.auth->add(InitializeLocalMode{});
        } else {
            log().error("Local mode could not be started; giving up", {.function = "_onUnauthenticated"});
        }
    }
    if (is<Authenticated>(next)) {
        h.notificationPolling->add(StartPolling{});
        // The cookie service is a side service: an exception from starting it is logged, and the
        // rest of this method still runs.
        try {
            services_->cookieMaintenance->start().then(this, [] {
                log().info("Cookie background service started on auth", {.function = "_onAuthStateChanged"});
            });
        } catch (const std::exception& e) {
            log().warning("Failed to start cookie background service",
                          {.function = "_onAuthStateChanged", .error = LogError(e)});
        }
    } else if (is<Unauthenticated>(next) || is<LocalModeActive>(next)) {
        // Both states can follow a sign-out that has already stopped these two in onLoggingOut, so
        // stopping them must remain harmless when repeated.
        h.notificationPolling->add(StopPolling{});
        try {
            services_->cookieMaintenance->stop();
            log().info("Cookie background service stopped", {.function = "_onAuthStateChanged"});
        } catch (const std::exception& e) {
            log().warning("Failed to stop cookie background service",
                          {.function = "_onAuthStateChanged", .error = LogError(e)});
        }
    }
    if (const auto* init = std::get_if<AuthenticatedInitializing>(&next);
        init && init->phase == InitializationPhase::syncingCollections) {
        // The phase is compared with the previous state's phase because the type stays
        // AuthenticatedInitializing throughout. One check for local data is thus sent when the
        // phase begins, not with each progress update.
        const auto* before = std::get_if<AuthenticatedInitializing>(&previous);
        if (!before || before->phase != InitializationPhase::syncingCollections)
            h.localDataImport->add(CheckLocalData{});
    }
    // The other half of the import offer. Local data is usually looked for before the session is
    // complete, so the offer is tried again on reaching Authenticated.
    if (entered<Authenticated>(previous, next)) maybeShowImportDialog();
    followInitialization(previous, next);
}

// The work after a sign-in shows its progress on the initialization screen, which then leads on.
void TolvoApplication::followInitialization(const AuthState& previous, const AuthState& next) {
    // Later phases stay within AuthenticatedInitializing and do not navigate again. The route test
    // avoids rebuilding the screen when it is already showing.
    if (entered<AuthenticatedInitializing>(previous, next) && window_ &&
        window_->currentRoute() != QLatin1String("/initializing"))
        window_->replaceRoutes(QStringLiteral("/initializing"));
}

// Every service of the signed-in workspace stops before the sign-out closes its databases.
void TolvoApplication::onLoggingOut() {
    // Each service that may throw is stopped in its own try block, so that a failure in one does
    // not leave the next ones running. New steps should keep to this pattern, and must finish or
    // be harmless by the time the databases close.
    constexpr const char* kFunction = "_onLoggingOut";
    log().info("Logout starting - stopping background services", {.function = kFunction});
    if (mcp_) mcp_->stop("logout");
    try {
        services_->collections->stopCacheManager();
        log().info("TreeCacheManager stopped", {.function = kFunction});
    } catch (const std::exception& e) {
        log().warning("Failed to stop cache manager", {.function = kFunction, .error = LogError(e)});
    }
    try {
        // The coordinator is given its dependencies again by startWorkspaceSync when a workspace
        // loads in the next session.
        services_->environmentSyncCoordinator->dispose();
        log().info("EnvironmentSyncCoordinator disposed", {.function = kFunction});
    } catch (const std::exception& e) {
        log().warning("Failed to dispose EnvironmentSyncCoordinator", {.function = kFunction, .error = LogError(e)});
    }
    try {
        // This ends the periodic runs while the workspace is still in place. The SyncBloc itself
        // is reset later, in onLocalModeActive.
        services_->syncCoordinator->stopPeriodicSync();
    } catch (const std::exception& e) {
        log().warning("Failed to stop periodic sync", {.function = kFunction, .error = LogError(e)});
    }
    holders_.notificationPolling->add(StopPolling{});
    try {
        services_->cookieMaintenance->stop();
    } catch (const std::exception& e) {
        log().warning("Failed to stop cookie background service", {.function = kFunction, .error = LogError(e)});
    }
    // These two process-wide objects outlive the session, so what they hold from the old account
    // is dropped here and does not reach the next one.
    MonitoringCredentialService::instance().clear();
    AccountSuspensionEventBus::instance().reset();
}

// Moves every holder from the signed-in context to the local one. It runs after a sign-out and
// equally after local mode has been initialized, for example at a start without an account.
void TolvoApplication::onLocalModeActive() {
    auto& h = holders_;
    localModeAttempts_ = 0;
    log().info("Logout complete - transitioning to local mode", {.function = "_onLocalModeActive"});
    // The organization is cleared before the local workspace is set, and the lists are emptied
    // with it. The cross-checks against organizations and workspaces then have no entries of the
    // old account to compare with.
    h.currentOrganization->add(ClearCurrentOrganization{});
    h.currentWorkspace->add(SetLocalWorkspace{});
    h.organizationList->add(ClearOrganizationList{});
    h.workspaceList->add(ClearWorkspaceList{});
    // Resetting the sync state matters for the next sign-in: startWorkspaceSync treats an initial
    // sync state as a first load and initializes sync and encryption health from it.
    h.sync->add(SyncReset{});
    h.encryptionHealth->add(EncryptionHealthReset{});
    h.notifications->add(ClearNotifications{});
    // Leaves the splash or another screen for the home page. When home is already showing it is
    // kept as it is.
    if (window_ && window_->currentRoute() != QLatin1String("/home")) window_->replaceRoutes(QStringLiteral("/home"));
    log().info("State cleanup dispatched for local mode", {.function = "_onLocalModeActive"});
}

// The local workspace cannot be opened (damaged, not writable, or failed otherwise): the splash
// screen says so and offers the ways on, standard error says it to a terminal that started the
// app, and the MCP server answers meanwhile, so that an AI client learns that no workspace is
// loaded.
void TolvoApplication::onLocalModeFailed() {
    // The failure is read from the holder to get its reason. The log gets that reason, while the
    // terminal gets the same title and message that the splash screen uses.
    if (const auto* failure = std::get_if<LocalModeFailed>(&holders_.auth->state())) {
        log().error("Local mode could not be started: " + failure->reason, {.function = "_onLocalModeFailed"});
        std::fprintf(stderr, "%s\n%s\n", qPrintable(SplashScreen::problemTitle(*failure)),
                     qPrintable(SplashScreen::problemMessage(*failure)));
    }
    if (window_ && window_->currentRoute() != QLatin1String("/splash"))
        window_->replaceRoutes(QStringLiteral("/splash"));
    // Told last and whatever the window's state, so a start without a window still has the server
    // answering.
    if (mcp_) mcp_->workspaceUnavailable();
}

// The offer to import local-mode data opens once both hold: signed in, and data to offer.
void TolvoApplication::maybeShowImportDialog() {
    // The flag covers the time from scheduling the dialog until show() has returned. Two listeners
    // call this method, and without the flag both could queue a dialog for the same offer.
    if (importDialogShown_) return;
    const auto* offer = std::get_if<LocalDataAvailable>(&holders_.localDataImport->state());
    if (!offer || !is<Authenticated>(holders_.auth->state())) return;
    importDialogShown_ = true;
    // Opening waits for the next turn of the event loop, so no dialog is opened from inside a
    // state holder's notification. The offer is copied because the holder's state may be replaced
    // before then.
    QTimer::singleShot(0, this, [this, offer = *offer] {
        if (!window_ || !window_->isVisible()) {
            log().warning("Cannot show LocalDataImportDialog - root navigator not mounted yet",
                          {.function = "_maybeShowImportDialog"});
            // Lowered again without having shown anything, so a later call can still make the
            // offer.
            importDialogShown_ = false;
            return;
        }
        LocalDataImportDialog::show(window_.get(), *holders_.localDataImport, offer);
        importDialogShown_ = false;
    });
}

// Refreshes what is on screen first, then starts the sync, and finally reports renamed items. The
// rename dialog does not wait for the sync, and its absence does not mean that the sync has ended.
void TolvoApplication::afterLocalDataImport(const LocalDataImported& imported) {
    EntityRefreshEventBus::instance().notifyEnvironmentsRefreshed();
    // The imported collections show at once, before the sync that follows.
    holders_.collections->add(RefreshTreeSilently{});
    syncAfterImport();
    if (!imported.result.hasWarnings()) return;
    // The renamed items are copied into the callback, since the import state they come from may be
    // gone when it runs.
    QTimer::singleShot(0, this, [this, renamed = imported.result.nameChanges] {
        if (!window_ || !window_->isVisible()) {
            log().warning("Cannot show rename warnings dialog - root navigator not mounted",
                          {.function = "LocalDataImportedListener"});
            return;
        }
        window_->showRenameWarningsDialog(renamed);
    });
}

// The sync that sends what an import brought in. The import can end while the signed-in
// workspace is still loading (after a sign-in): the sync then starts once it has loaded, rather
// than not at all, which left the imported data unsent until some later sync.
void TolvoApplication::syncAfterImport() {
    // A wait left over from an earlier import is dropped first, so two imports during one load
    // lead to a single sync once the workspace is there.
    postImportSync_.cancel();
    const auto start = [this](std::int64_t workspaceId) {
        // Marked as a manual trigger, and not waited for. Its outcome only matters for the log: a
        // failed status is recorded, other statuses pass without a message.
        services_->syncCoordinator->syncNow(workspaceId, {.manualTrigger = true})
            .then(this, [](const SyncCoordinatorResult& result) {
                if (result.status == SyncCoordinatorResultStatus::failed)
                    log().warning(
                        "Post-import sync failed; entities will flush on next cycle: " + result.message.value_or(""),
                        {.function = "postImportSync"});
            });
    };
    const auto& now = holders_.currentWorkspace->state();
    // A loaded workspace needs no waiting, so the sync starts at once with its id.
    if (const auto workspaceId = loadedWorkspaceId(now)) return start(*workspaceId);
    // With no workspace loaded and none on its way there is nothing to wait for, and no
    // subscription is left behind.
    if (!std::holds_alternative<CurrentWorkspaceLoading>(now)) return;
    postImportSync_ = holders_.currentWorkspace->listen([this, start](const CurrentWorkspaceState& next) {
        // Repeated loading states keep the wait alive. The first state of another kind ends it,
        // and a sync follows only if that state holds a workspace: an error or an empty context
        // ends the wait without one.
        if (std::holds_alternative<CurrentWorkspaceLoading>(next)) return;
        const auto workspaceId = loadedWorkspaceId(next);
        postImportSync_.cancel();
        if (workspaceId) QTimer::singleShot(0, this, [start, id = *workspaceId] { start(id); });
    });
}

// An organization that went away, or was disabled, while it is the open one.
void TolvoApplication::crossCheckOrganizations(const OrganizationListLoaded& list) {
    const auto* current = std::get_if<CurrentOrganizationLoaded>(&holders_.currentOrganization->state());
    // The personal context has no organization that could be withdrawn.
    if (!current) return;
    const auto id = current->organization.id;
    const auto found = std::ranges::find_if(list.organizations, [id](const auto& o) { return o.id == id; });
    if (found != list.organizations.end() && !found->isDisabled) return;
    // An organization that is present and enabled has returned above, so being found here can only
    // mean disabled. With 5 open, a list of 3 and 8 gives "removed", and a list with a disabled 5
    // gives "disabled".
    const bool disabled = found != list.organizations.end();
    const auto reason = disabled ? OrgAccessRevokedReason::disabled : OrgAccessRevokedReason::removed;
    log().warning("Current org " + std::to_string(id) +
                      (disabled ? " has isDisabled=true - triggering access revoked"
                                : " no longer in org list - triggering access revoked"),
                  {.function = "_onOrgListRefreshed"});
    // A removed organization has no entry in the list, so its name comes from the state that still
    // has it open. The iterator may be dereferenced only in the disabled case.
    const auto name = disabled ? std::optional(found->name) : std::optional(current->organization.name);
    holders_.currentOrganization->add(HandleAccessRevoked{OrgAccessRevokedEvent(id, reason, name)});
}

// The open workspace's role changed, or the workspace is no longer the user's.
void TolvoApplication::crossCheckWorkspaces(const WorkspaceListLoaded& list) {
    constexpr const char* kFunction = "_onWorkspaceListRefreshed";
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&holders_.currentWorkspace->state());
    if (!loaded) return;
    // A copy, because the entries of other organizations are erased from it below while the
    // original list is still needed for comparison.
    std::vector<Workspace> workspaces = list.workspaces;
    if (const auto* org = std::get_if<CurrentOrganizationLoaded>(&holders_.currentOrganization->state())) {
        std::erase_if(workspaces, [id = org->organization.id](const Workspace& w) { return w.orgId != id; });
        // A list that has entries, but none for the open organization, says nothing reliable about
        // it and may belong to another context. With organization 5 open and two workspaces of 3
        // listed, the check is skipped. A completely empty list does count and goes on to the
        // clearing below.
        if (workspaces.empty() && !list.workspaces.empty()) {
            log().debug("Workspace list has no entries for org " + std::to_string(org->organization.id) +
                            " - skipping cross-check",
                        {.function = kFunction});
            return;
        }
    }
    const auto id = loaded->workspace.id;
    const auto entry = std::ranges::find_if(workspaces, [id](const Workspace& w) { return w.id == id; });
    if (entry != workspaces.end()) {
        // A missing role is compared as an empty text, so a workspace that had no role and now has
        // one also counts as changed.
        const auto stored = loaded->workspace.myRole.value_or("");
        if (entry->myRole != stored) {
            log().info("Role changed for workspace " + std::to_string(id) + ": " + stored + " → " + entry->myRole,
                       {.function = kFunction});
            // Only the id is sent, and the current-workspace holder is asked to update itself.
            // When it emits the loaded workspace again with the same id, startWorkspaceSync can
            // pass the new role to the sync.
            holders_.currentWorkspace->add(UpdateCurrentWorkspace{id});
        }
        return;
    }
    log().warning("Current workspace " + std::to_string(id) + " no longer in workspace list - auto-switching",
                  {.function = kFunction});
    if (!workspaces.empty()) {
        // Takes the first workspace in list order. After the filter above it belongs to the open
        // organization, so this switch does not change the context.
        const auto& first = workspaces.front();
        log().info("Auto-switching to workspace " + std::to_string(first.id) + " (" + first.name + ")",
                   {.function = kFunction});
        holders_.currentWorkspace->add(SelectWorkspace{first.id});
    } else {
        log().info("No workspaces remaining in org - showing workspace setup", {.function = kFunction});
        // When this ends in CurrentWorkspaceNone, the listener in listenToSession decides between
        // another context and the set-up screen.
        holders_.currentWorkspace->add(ClearCurrentWorkspace{});
    }
}

// ---- a workspace loaded while signed in ----

void TolvoApplication::startWorkspaceSync(const CurrentWorkspaceLoaded& loaded,
                                          std::optional<std::int64_t> previousId) {
    constexpr const char* kFunction = "_onWorkspaceLoaded";
    auto& h = holders_;
    // Local workspaces are not synced. A workspace that loads during the initialization after a
    // sign-in is accepted, because signedIn covers that state.
    if (!signedIn(h.auth->state())) return;
    const auto id = loaded.workspace.id;
    const auto role = workspaceRoleFromString(loaded.workspace.myRole);
    const auto roleText = " (role: " + workspaceRoleName(role) + ")";
    // The workspace the SyncBloc believes to be open can differ from `previousId`: after a context
    // was cleared there is no previous workspace here, while the sync state may still name the old
    // one.
    const auto syncedWorkspace = syncBase(h.sync->state()).workspaceId;
    // Separates a first load or reload from a switch. With sync already initialized, no previous
    // id, sync on 3 and 8 loaded gives WorkspaceChanged from 3 to 8. Previous 8 and 8 loaded again
    // gives RoleChanged. Previous 3 and 8 loaded takes the switch branch.
    if (!previousId || *previousId == id) {
        if (is<SyncInitial>(h.sync->state())) {
            log().info("First workspace load: " + std::to_string(id) + roleText, {.function = kFunction});
            h.sync->add(SyncInitialized{id, role});
            h.encryptionHealth->add(EncryptionHealthInitialized{id});
        } else if (!previousId && syncedWorkspace != id) {
            log().info("SyncBloc stale after context reset: " +
                           (syncedWorkspace ? std::to_string(*syncedWorkspace) : std::string("none")) + " -> " +
                           std::to_string(id) + roleText,
                       {.function = kFunction});
            h.sync->add(WorkspaceChanged{syncedWorkspace, id, role});
            h.encryptionHealth->add(EncryptionHealthWorkspaceChanged{id});
        } else {
            // The workspace is the same, so the sync state is kept and only the role, which may
            // have changed, is passed on. Encryption health does not need to be told.
            h.sync->add(RoleChanged{role});
        }
    } else {
        log().info("Workspace SWITCH: " + std::to_string(*previousId) + " -> " + std::to_string(id) + roleText,
                   {.function = kFunction});
        h.sync->add(WorkspaceChanged{previousId, id, role});
        h.encryptionHealth->add(EncryptionHealthWorkspaceChanged{id});
    }
    // Sent after each of the branches above, so the environment sync follows reloads as well as
    // switches.
    h.environmentSync->add(UpdateActiveWorkspaceEvent{id});
    try {
        auto& s = *services_;
        // Runs on every load that gets this far, which also restores the dependencies after
        // onLoggingOut has disposed the coordinator. A failure is logged and the workspace stays
        // usable.
        s.environmentSyncCoordinator->initializeNetworkListener(s.environmentApi, s.authDatabase, s.workspaceDatabase,
                                                                s.environmentSync, s.tokens, id);
        log().info("EnvironmentSyncCoordinator deps cached for workspace " + std::to_string(id) + " (no listener)",
                   {.function = kFunction});
    } catch (const std::exception& e) {
        log().warning("Failed to initialize EnvironmentSyncCoordinator", {.function = kFunction, .error = LogError(e)});
    }
}

// ---- the home page's status controls ----

void TolvoApplication::openSyncDialog(QWidget* context, std::int64_t workspaceId) {
    // The dialog works on the same sync holder and coordinator as the title bar, so a sync started
    // there shows in both. The collection and environment buses let it announce changes to the
    // open panels.
    auto& s = *services_;
    SyncDialog::show(context,
                     SyncDialogServices{
                         .sync = holders_.sync.get(),
                         .coordinator = s.syncCoordinator.get(),
                         .preferences = s.stores.preferences,
                         .database = s.workspaceDatabase,
                         // The environments panel follows the environment bus, which the discard
                         // itself notifies.
                         .reloadEnvironments = {},
                         .collections = &CollectionEventBus::instance(),
                         .environments = &EnvironmentEventBus::instance(),
                         .clock = &Clock::system(),
                         .timers = &TimerFactory::system(),
                     },
                     workspaceId);
}

// Qt parents own the widgets made here: deleting `controls` deletes the row and its contents. The
// callbacks capture this object and read its members when clicked, so the application must outlive
// the controls.
QWidget* TolvoApplication::buildStatusControls(QWidget* parent) {
    auto* controls = new QWidget(parent);
    controls->setObjectName(QStringLiteral("titleBarControls"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(buildSessionControls(controls));
    row->addWidget(new UserProfileWidget(
        {.auth = holders_.auth.get(),
         .workspace = holders_.currentWorkspace.get(),
         .timers = &processObjects_->timers,
         .localDataImport = holders_.localDataImport.get(),
         .localPreferences = services_->localModePreferences.get(),
         .localDatabaseExists = [local = services_->localMode] { return local && local->isLocalDatabaseExists(); },
         .openProfile =
             [this](QWidget* context) {
                 // Opened over the top-level window and not over the small control that was
                 // clicked, which keeps the dialog independent of that control.
                 ProfileDialog::show(context->window(), {.profile = holders_.userProfile.get(),
                                                         .verification = holders_.emailVerification.get(),
                                                         .timers = &processObjects_->timers});
             },
         .openSettings = [this](QWidget* context) { settings_->open(context->window(), SettingsCategory::theme); },
         .openHelp = [](QWidget* context) { HelpFaqDialog::showModal(context->window()); },
         .signIn =
             [this](QWidget* context) {
                 // The main window is passed as a getter, so the sign-in screens get the window
                 // that exists when they ask for it.
                 AuthGateSheet::showLogin(context,
                                          signInScreenDependencies(
                                              holders_, [this] { return window_.get(); }, TimerFactory::system()));
             },
         .importInto = [open = importOpener(*services_, *processObjects_, holders_)](
                           QWidget* context,
                           std::int64_t workspaceId) { open(context, workspaceId, ImportTabType::file); }},
        controls));
    return controls;
}

// Hands over a function that makes the indicators instead of finished widgets. ShellStatusControls
// watches the session and can thus decide when the row is filled, with `row` as the parent of what
// is created.
QWidget* TolvoApplication::buildSessionControls(QWidget* parent) {
    return new ShellStatusControls(
        *holders_.auth,
        [this](QWidget* row) -> std::vector<QWidget*> {
            auto& h = holders_;
            NotificationActionHandler actions;
            actions.showInvitation = [this](QWidget* context, std::int64_t invitationId, const QString& organization,
                                            const QString& role, const QString& inviter) {
                InvitationActionDialog::show(
                    context, *holders_.invitations,
                    {.invitationId = invitationId, .organizationName = organization, .role = role, .inviter = inviter});
            };
            actions.openUrl = [](const QString& url) {
                // Failing to open a link is reported as an exception, so the notification code
                // that invoked the action can tell it from success.
                if (!QDesktopServices::openUrl(QUrl(url)))
                    throw std::runtime_error("No application opens " + url.toStdString());
            };
            return {new EncryptionStatusIndicator(*h.encryptionHealth, row),
                    new NotificationBellWidget(*h.notifications, std::move(actions), Clock::system(), row),
                    new SyncButtonWidget(
                        *h.sync, *h.currentWorkspace,
                        [this](QWidget* context, std::int64_t workspaceId) { openSyncDialog(context, workspaceId); },
                        Clock::system(), row)};
        },
        parent);
}

// The state of the bundled command-line tool comes from the CLI helper; its button opens the
// helper's page.
QWidget* TolvoApplication::buildCliBanner(QWidget* parent) {
    // The QPointer becomes null when the parent is destroyed, so a click handled after that does
    // nothing instead of touching a deleted widget.
    QPointer<QWidget> host = parent;
    return new CliHealthBanner(
        settings_->cliStatus(),
        [this, host] {
            if (host) settings_->open(host->window(), SettingsCategory::cliHelper);
        },
        TimerFactory::system(), parent);
}

}  // namespace tolvo
