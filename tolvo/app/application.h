#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/app_services.h"
#include "app/variable_suggestions.h"
#include "core/mcp/mcp_ports.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "core/shortcuts/tab_actions_registry.h"
#include "core/zoom/zoom_manager.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/auth/email_verification_bloc.h"
#include "presentation/bloc/auth/org_invitation_bloc.h"
#include "presentation/bloc/auth/password_reset_bloc.h"
#include "presentation/bloc/auth/user_profile_bloc.h"
#include "presentation/bloc/auth/workos_auth_bloc.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/bloc/environments/environment_sync_bloc.h"
#include "presentation/bloc/history/history_bloc.h"
#include "presentation/bloc/local_data/local_data_import_bloc.h"
#include "presentation/bloc/notifications/notification_bloc.h"
#include "presentation/bloc/organization/invitation_bloc.h"
#include "presentation/bloc/organization/organization_details_bloc.h"
#include "presentation/bloc/sync/encryption_health_bloc.h"
#include "presentation/bloc/sync/sync_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/cookies/cookie_management_bloc.h"
#include "presentation/history/history_recent_items.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/bloccollection/collection_tab_bloc.h"
#include "presentation/tree/collection_tree_shortcuts.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "presentation/workspace/database_context_bloc.h"

namespace tolvo {

class AccountSuspendedListener;
class DeepLinkHandler;
class LocalLinkSource;
class LokiLogger;
class OrgAccessRevokedListener;
class SessionExpiredListener;
class ProcessObjects;
class RootShortcutDispatcher;
struct RootShortcutActionsDependencies;
class WindowsOsApp;
class WorkspaceSyncStarter;
struct HomePageParts;

// The app-wide state holders, built once over the services.
struct AppStateHolders {
    std::unique_ptr<DatabaseContextBloc> databaseContext;
    std::unique_ptr<CurrentOrganizationBloc> currentOrganization;
    std::unique_ptr<CurrentWorkspaceBloc> currentWorkspace;
    std::unique_ptr<CookieManagementBloc> cookieManagement;
    std::unique_ptr<TabsBloc> tabs;

    // The session and what follows it (built in session_wiring.cpp).
    std::unique_ptr<AuthBloc> auth;
    std::unique_ptr<OrganizationListBloc> organizationList;
    std::unique_ptr<WorkspaceListBloc> workspaceList;
    std::unique_ptr<SyncBloc> sync;
    std::unique_ptr<EncryptionHealthBloc> encryptionHealth;
    std::unique_ptr<NotificationBloc> notifications;
    std::unique_ptr<NotificationPollingBloc> notificationPolling;
    std::unique_ptr<LocalDataImportBloc> localDataImport;
    std::unique_ptr<CollectionBloc> collections;
    std::unique_ptr<CollectionTabBloc> collectionTab;
    std::unique_ptr<EnvironmentBloc> environments;
    std::unique_ptr<EnvironmentSyncBloc> environmentSync;
    std::unique_ptr<VariableSuggestionSources> variableSuggestions;  // over `environments`
    std::unique_ptr<HistoryBloc> history;

    // The sign-in screens and the account dialogs (session_wiring.cpp).
    std::unique_ptr<WorkOSAuthBloc> workosAuth;
    std::unique_ptr<EmailVerificationBloc> emailVerification;
    std::unique_ptr<OrgInvitationBloc> orgInvitation;
    std::unique_ptr<PasswordResetBloc> passwordReset;
    std::unique_ptr<UserProfileBloc> userProfile;
    std::unique_ptr<InvitationBloc> invitations;
    std::unique_ptr<OrganizationDetailsBloc> organizationDetails;
    std::unique_ptr<MemberManagementBloc> memberManagement;
};

// The desktop application: runs the start-up sequence, owns every service and state holder,
// builds the root window and ties the subsystems together with the root listeners. This is the
// one place that builds the application; screens get what they need from here.
class McpWiring;
class RunnerWiring;
class SettingsArea;
class TerminationSignals;

class TolvoApplication : public QObject {
    Q_OBJECT

public:
    struct Options {
        QStringList arguments{};
        AppStores stores{};        // required
        QString linkServerName{};  // where a second start hands over its link
        bool showWindow = true;    // tests may keep the window hidden
        Clock* clock = nullptr;    // the wall clock; none: the system's
        // Where the MCP server listens; tests let the system pick a port.
        mcp::McpPortRange mcpPorts{};
        // A termination request (SIGTERM, SIGINT, SIGHUP) ends the application (endOnRequest):
        // the program's own start sets it.
        bool endOnSignals = false;
    };

    explicit TolvoApplication(Options options);
    ~TolvoApplication() override;

    // The start-up sequence, up to the root window on screen.
    void start();
    // Stops what start-up started (servers, timers, workers) while the databases are still open.
    void shutDown();
    // The application is asked to end from outside (a log-out, a service manager): nobody may be
    // there to answer, so nothing is asked. Every run under way is cancelled, every dialog closes
    // without an answer and the event loops end; shutDown() follows as after a quit.
    void endOnRequest();

    ProcessObjects& processObjects() { return *processObjects_; }
    AppServices& services() { return *services_; }
    AppStateHolders& holders() { return holders_; }
    EnhancedThemeManager& theme() { return *theme_; }
    WindowsOsApp* rootWindow() const { return window_.get(); }
    AppShortcutManager& shortcuts() { return *shortcutManager_; }
    ZoomManager& zoom() { return *zoom_; }
    // Where each open request tab registers what the shortcuts run in it.
    TabActionsRegistry& tabActions() { return tabActions_; }
    DeepLinkHandler* deepLinks() const { return deepLinks_.get(); }
    // The MCP server's wiring: its lifecycle and audit log.
    McpWiring* mcp() const { return mcp_.get(); }

signals:
    // The home page of a workspace is on screen.
    void homeShown();

private:
    void initializeCoreObjects();
    bool readDarkFlag();
    void buildStateHolders();
    void buildRootWindow();
    void buildShortcuts();
    RootShortcutActionsDependencies shortcutActions();
    void showWindow(bool dark);
    void listenForPasswordResetLinks();
    HomePageParts homePageParts();
    // The keys of an action as a menu row shows them; empty while shortcuts are switched off.
    QString shortcutKeys(ShortcutAction action) const;
    // The session (session_wiring.cpp): its state holders, the root listeners that tie the
    // session to navigation and to the workspace services, and the home page's status controls.
    void buildSessionHolders();
    void listenToSession();
    void onSessionState(const AuthState& previous, const AuthState& next);
    void onLoggingOut();
    void onLocalModeActive();
    void onLocalModeFailed();
    void followInitialization(const AuthState& previous, const AuthState& next);
    void listenForAccountStates();
    void maybeShowImportDialog();
    void afterLocalDataImport(const LocalDataImported& imported);
    void syncAfterImport();
    void crossCheckOrganizations(const OrganizationListLoaded& list);
    void crossCheckWorkspaces(const WorkspaceListLoaded& list);
    // Left without a workspace in the current context: opens another context that has one, else
    // the workspace set-up.
    void leaveEmptyContext();
    void startWorkspaceSync(const CurrentWorkspaceLoaded& loaded, std::optional<std::int64_t> previousId);
    void openSyncDialog(QWidget* context, std::int64_t workspaceId);
    QWidget* buildStatusControls(QWidget* parent);
    QWidget* buildSessionControls(QWidget* parent);
    QWidget* buildCliBanner(QWidget* parent);
    void onWorkspaceLoaded(std::int64_t workspaceId, std::optional<std::int64_t> previousId);
    void onWorkspaceCleared();

    Options options_;
    std::unique_ptr<ProcessObjects> processObjects_;  // outlives everything built over it
    std::shared_ptr<LokiLogger> logShipper_;          // the one this application started, if any
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<EnhancedThemeManager> theme_;
    std::shared_ptr<LocalLinkSource> links_;
    std::unique_ptr<DeepLinkHandler> deepLinks_;
    std::shared_ptr<WorkspaceSyncStarter> syncStarter_;
    AppStateHolders holders_;
    std::vector<Subscription> listeners_;
    Subscription postImportSync_;  // waits for the workspace an import ended in to load
    std::unique_ptr<AppShortcutManager> shortcutManager_;
    std::unique_ptr<ZoomManager> zoom_;
    TabActionsRegistry tabActions_;
    std::unique_ptr<HistoryRecentItems> recentHistory_;  // the welcome screen's recent items
    ShortcutCallbacks shortcutCallbacks_;
    std::unique_ptr<CollectionTreeShortcuts> treeShortcuts_;
    std::unique_ptr<RootShortcutDispatcher> shortcutDispatcher_;
    std::unique_ptr<WindowsOsApp> window_;
    std::unique_ptr<McpWiring> mcp_;          // the MCP server, while a workspace is loaded
    std::unique_ptr<RunnerWiring> runner_;    // the run queue, the scheduler and its tray
    std::unique_ptr<SettingsArea> settings_;  // the settings dialog and the CLI helper
    std::unique_ptr<TerminationSignals> endRequests_;
    // The dialogs of a suspended account, an ended session and lost organization access.
    std::unique_ptr<AccountSuspendedListener> suspendedListener_;
    std::unique_ptr<OrgAccessRevokedListener> revokedListener_;
    std::unique_ptr<SessionExpiredListener> expiredListener_;
    bool importDialogShown_ = false;
    int localModeAttempts_ = 0;
    // The context the user switched to (none: the personal one), while no workspace of it has
    // loaded yet.
    struct ChosenContext {
        std::optional<std::int64_t> orgId;
    };
    std::optional<ChosenContext> contextJustChosen_;
    bool shutDown_ = false;
};

}  // namespace tolvo
