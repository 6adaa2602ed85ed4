// The sync dialog, the shell's status indicators, the local-data import offer, the create-workspace
// dialog and the initial workspace set-up page, over real state holders on databases in a
// temporary folder (nothing reaches a backend).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/credential_store.h"
#include "core/preferences_store.h"
#include "data/database_key_service.h"
#include "gallery.h"
#include "network/backend/network_checker.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/sync/sync_dialog.h"
#include "repository/notifications/notification_repository.h"
#include "services/sync_coordinator/sync_coordinator.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_account_context_store.h"
#include "testing/temp_dir.h"

namespace tolvo::gallery {
namespace {

using namespace std::chrono_literals;

// A run that never finishes: the dialog is photographed, not synced.
struct IdleRun : BatchSyncRunner {
    // The promise is a temporary that nothing else holds, so no code is left that could supply a
    // result to the future it returns.
    Future<Result<BatchSyncResult>> call(const std::string&, bool, BatchSyncProgressCallback, std::int64_t) override {
        return Promise<Result<BatchSyncResult>>().future();
    }
};

// Reports one wifi link whenever it is asked. SyncWorld gives the same object to the network
// checker and to the polling monitor, so both work from the same answer: a device that has a
// network.
struct NoConnectivity : ConnectivitySource {
    Result<std::vector<ConnectivityKind>> currentKinds() override { return std::vector{ConnectivityKind::wifi}; }
};

// Registration is ignored and the initial sync is a future that is ready at once with a successful
// outcome, so code that waits on it goes on without a real run.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// An account without organizations or workspaces of its own: the set-up screens start empty.
struct NoOrganizations : OrganizationSource {
    // The sources give two kinds of nothing: the plain listing returns an empty list, while the
    // local lookups return no value at all. Fetching one organization by id has no empty answer to
    // give, so it throws.
    std::vector<AccountOrganization> listOrganizations(bool) override { return {}; }
    std::optional<std::vector<AccountOrganization>> listOrganizationsFromLocal() override { return std::nullopt; }
    AccountOrganization getOrganization(std::int64_t) override { throw std::runtime_error("no organization"); }
    std::optional<AccountOrganization> getOrganizationFromLocal(std::int64_t) override { return std::nullopt; }
    void deleteOrganizationLocally(std::int64_t) override {}
    void syncAllOrganizationMembers() override {}
};
// Follows NoOrganizations: an empty list from the plain call, no value from the local one,
// whatever organization id is passed.
struct NoWorkspaces : WorkspaceListSource {
    std::vector<AccountWorkspace> listWorkspaces(std::optional<std::int64_t>, bool) override { return {}; }
    std::optional<std::vector<AccountWorkspace>> listWorkspacesFromLocal(std::optional<std::int64_t>) override {
        return std::nullopt;
    }
};

// One workspace database with pending local changes and the sync state holder over it.
struct SyncWorld {
    // Members are built from top to bottom and destroyed in reverse, and many hold pointers to
    // earlier ones, so their order matters. The folder comes first because the database is created
    // in it, and it is removed after the members below are gone.
    testkit::TempDir dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"gallery", "gallery"}; }, DatabaseLog::shared()};
    // Called for both the workspace database and the local mode service, so the two share one
    // folder and one key service. The result holds the address of keys and a lambda over this
    // object, so a SyncWorld has to stay where it was built.
    WorkspaceDatabase::Options options() {
        WorkspaceDatabase::Options o;
        o.directory = [this] { return dir.path(); };
        o.keys = &keys;
        o.log = &DatabaseLog::shared();
        o.clock = &Clock::system();
        return o;
    }
    std::shared_ptr<WorkspaceDatabase> db =
        std::make_shared<WorkspaceDatabase>(WorkspaceType::personal, "1", options());
    std::shared_ptr<NoConnectivity> source = std::make_shared<NoConnectivity>();
    // The address is on the loopback interface, so a check made through it stays on this machine.
    NetworkChecker checker{source, [] { return std::optional<std::string>("http://127.0.0.1:9"); }};
    PollingConnectivityMonitor monitor{source, TimerFactory::system()};
    // makeCoordinator() hands out the addresses of checker and monitor, so this stays below both:
    // they exist before the coordinator and are destroyed after it.
    std::unique_ptr<SyncCoordinator> coordinator = makeCoordinator();
    // The lambda captures its own copy of the shared pointer, so the data source keeps the
    // database alive by itself and does not depend on this object's member.
    std::shared_ptr<LocalSyncDataSource> data = std::make_shared<LocalSyncDataSource>([d = db] { return d; });
    // The lambda returns a null account database, so this manager has no account data to offer to
    // the context manager and the organization holder that share it.
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    LocalModeService localMode{options(), Clock::system()};
    WorkspaceContextManager contexts{
        WorkspaceContextManager::Options{.accounts = std::make_shared<testkit::FakeAccountContextStore>(),
                                         .holder = &holder,
                                         .localMode = &localMode,
                                         .timers = &TimerFactory::system()}};
    EntityRefreshEventBus refresh;
    // environmentOptions() takes the address of refresh, which is therefore declared just above.
    EnvironmentSyncCoordinator environments{environmentOptions()};
    InMemoryPreferencesStore preferences;
    // Holds plain pointers to the coordinator, contexts, environments and preferences, and owns
    // none of them. Keep it below all four, so that it is destroyed before they are.
    SyncBloc bloc{{.dataSource = data,
                   .coordinator = coordinator.get(),
                   .contexts = &contexts,
                   .environments = &environments,
                   .preferences = &preferences,
                   .clock = &Clock::system()}};
    CollectionEventBus collections;
    EnvironmentEventBus environmentBus;

    EnvironmentSyncCoordinator::Options environmentOptions() {
        EnvironmentSyncCoordinator::Options o;
        o.isLocalMode = [] { return false; };
        o.clock = &Clock::system();
        o.refresh = &refresh;
        return o;
    }
    std::unique_ptr<SyncCoordinator> makeCoordinator() {
        SyncCoordinator::Options o;
        o.batchSync = std::make_shared<IdleRun>();
        // The token is a fixed text in a future that is already complete, so the coordinator gets
        // one without any sign-in.
        o.getAccessToken = [] { return makeReadyFuture(std::optional<std::string>("token")); };
        o.networkChecker = &checker;
        o.connectivity = &monitor;
        o.clock = &Clock::system();
        o.timers = &TimerFactory::system();
        return std::make_unique<SyncCoordinator>(std::move(o));
    }

    // The order is rows first, then the interval, then the start of the bloc, then a finished run.
    // The bloc is started last among the set-up steps so that its first look at the database
    // already finds the pending rows.
    SyncWorld() {
        auto w = db::WorkspacesCompanion::insert("Main", db::DateTime::now());
        // The id is set by hand because the rest relies on it: the nodes, the environment,
        // SyncInitialized and the dialogs all name workspace 1.
        w.id = 1;
        db->workspaces().insert(w);
        // Parents are inserted before their children, so a parent id refers to a row that is
        // already there. The result is collection 1 holding folder 2, which holds requests 3, 4
        // and 5, with create, update and delete all represented.
        node(1, "collection", std::nullopt, "create", "Payments API");
        node(2, "folder", 1, "update", "Invoices");
        node(3, "request", 2, "create", "Create invoice", R"({"method":"POST"})");
        node(4, "request", 2, "delete", "Delete invoice", R"({"method":"DELETE"})");
        node(5, "request", 2, "update", "List invoices", R"({"method":"GET"})");
        // An environment lives in its own table, so node() cannot write it and the two pending
        // fields are set here. With the five nodes this makes six rows waiting to be pushed.
        auto e = db::EnvironmentsCompanion::insert("Staging", 1);
        e.id = 10;
        e.syncStatus = std::string("pending_push");
        e.pendingSyncOperation = std::string("update");
        db->environments().insert(e);
        preferences.setInt(SyncBloc::kIntervalKey, 240);
        bloc.add(SyncInitialized{1, WorkspaceRole::editor});
        // Being idle is not enough, since the bloc could be idle before it has seen the rows. The
        // count above zero shows that the pending changes reached its state.
        runEventLoopUntil([this] { return bloc.idle() && syncBase(bloc.state()).pendingChangesCount > 0; }, 5000);
        // No run took place; the event alone puts a finished one into the state, with 2 items
        // downloaded and 1 uploaded in 1.2 seconds. Held-back changes are left out here and come
        // in with syncHeldBackSheet().
        bloc.add(SyncCompletedEvent{2, 1, 1200ms});
        runEventLoopUntil([this] { return bloc.idle(); }, 5000);
    }
    // Inserts one node of workspace 1 that waits to be pushed with the operation op. The uuid is
    // made from the id, so node 3 gets "uuid-3" and ids must differ between calls. Without a
    // request text the JSON field is left as insert() made it, as for the collection and the
    // folder.
    void node(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent, const std::string& op,
              const std::string& name, std::optional<std::string> request = std::nullopt) {
        auto n = db::NodesCompanion::insert(type, name, "uuid-" + std::to_string(id), 1, db::DateTime::now(),
                                            db::DateTime::now());
        n.id = id;
        n.parentId = parent;
        n.syncStatus = std::string("pending_push");
        n.pendingSyncOperation = op;
        if (request) n.requestJson = request;
        db->nodes().insert(n);
    }
    // The pointers lead into this object, so it must outlive the dialogs that receive them. The
    // database goes in as a shared pointer copy, and reloading environments does nothing.
    SyncDialogServices services() {
        return {.sync = &bloc,
                .coordinator = coordinator.get(),
                .preferences = &preferences,
                .database = [d = db] { return d; },
                .reloadEnvironments = [](std::int64_t) {},
                .collections = &collections,
                .environments = &environmentBus,
                .clock = &Clock::system(),
                .timers = &TimerFactory::system()};
    }
};

// The first call builds the world and waits for its bloc to settle; later calls return the same
// object. State changed by one sheet is therefore still there for the next.
SyncWorld& world() {
    static SyncWorld& instance = keep<SyncWorld>();
    return instance;
}

// The window is visible on return. Qt does not show a child that is added to a visible parent by
// itself, which is why the dialogs built on it call show() themselves.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// Opens the dialog for workspace 1 and returns once its list of pending changes has settled,
// followed by a short pump of the event loop for layout and painting. The window is the parent and
// so owns the dialog.
SyncDialog* syncDialog(QWidget* window) {
    auto* dialog = new SyncDialog(1, world().services(), window);
    dialog->show();
    runEventLoopUntil([dialog] { return dialog->pendingChanges().idle(); }, 5000);
    pump(80);
    return dialog;
}

Sheet syncMainSheet() {
    return {QStringLiteral("sync-dialog-main"), [](QWidget*& grab) {
                QWidget* window = backdrop(760, 620);
                auto* dialog = syncDialog(window);
                // Opens the advanced part by sending its header a left-button release at its
                // centre. The buttons argument is NoButton because at a release none is held down
                // any more. sendEvent() delivers before it returns and takes no ownership, so the
                // event can live on the stack.
                QMetaObject::invokeMethod(dialog->advancedHeader(), [h = dialog->advancedHeader()] {
                    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(h->rect().center()),
                                        h->mapToGlobal(QPointF(h->rect().center())), Qt::LeftButton, Qt::NoButton,
                                        Qt::NoModifier);
                    QCoreApplication::sendEvent(h, &release);
                });
                // A longer pump than the usual 80, giving the change set off by the release time
                // to finish before the picture.
                pump(400);
                // Hands out the dialog as the widget to picture, while the returned window stays
                // its parent and owner.
                grab = dialog;
                return window;
            }};
}

// A run that left changes behind says why in the status card. It changes the shared sync state,
// so it comes after the other sync sheets.
Sheet syncHeldBackSheet() {
    return {
        QStringLiteral("sync-dialog-held-back"), [](QWidget*& grab) {
            auto& bloc = world().bloc;
            // Differs from the event in SyncWorld's constructor by one refused and two held-back
            // changes. The bloc is left to settle before the dialog is created, so the dialog
            // opens on the new state.
            bloc.add(SyncCompletedEvent{
                .downloadedCount = 2, .uploadedCount = 1, .duration = 1200ms, .refusedCount = 1, .heldBackCount = 2});
            runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
            QWidget* window = backdrop(760, 620);
            auto* dialog = syncDialog(window);
            grab = dialog;
            return window;
        }};
}

Sheet syncAllChangesSheet() {
    return {QStringLiteral("sync-dialog-all-changes"), [](QWidget*& grab) {
                QWidget* window = backdrop(760, 620);
                auto* dialog = syncDialog(window);
                // The page is switched before the selection is made. The ids 3 and 4 are those of
                // "Create invoice" and "Delete invoice" in SyncWorld. syncDialog() waited before
                // these events were added, so a second wait is needed.
                dialog->navigateToAllChanges();
                dialog->pendingChanges().add(ToggleItemSelection{3});
                dialog->pendingChanges().add(ToggleItemSelection{4});
                runEventLoopUntil([dialog] { return dialog->pendingChanges().idle(); }, 5000);
                pump(80);
                grab = dialog;
                return window;
            }};
}

// The account-side holders the set-up screens send their events to; nothing here reaches a backend.
struct AccountWorld {
    // The three dependency builders are static because they run while the members are being
    // initialised, when the object is not yet complete. Fields they do not set keep their
    // defaults.
    static AuthBlocDependencies authDependencies() {
        AuthBlocDependencies deps;
        deps.clock = &Clock::system();
        deps.timers = &TimerFactory::system();
        return deps;
    }
    static WorkspaceListBlocDependencies listDependencies() {
        WorkspaceListBlocDependencies deps;
        // No organization is current, so the workspace list has no organization id to work with.
        deps.currentOrganizationId = [] { return std::optional<std::int64_t>(); };
        deps.clock = &Clock::system();
        deps.timers = &TimerFactory::system();
        return deps;
    }
    static LocalDataImportBlocDependencies importDependencies() {
        LocalDataImportBlocDependencies deps;
        deps.localMode = &world().localMode;
        return deps;
    }

    AuthBloc auth{authDependencies()};
    WorkspaceListBloc list{listDependencies()};
    // Shares the context manager with SyncWorld but has an account store of its own, as does the
    // organization holder below. Reaching world() here builds SyncWorld first if it does not exist
    // yet.
    CurrentWorkspaceBloc current{{.accounts = std::make_shared<testkit::FakeAccountContextStore>(),
                                  .manager = &world().contexts,
                                  .sync = std::make_shared<NoStarts>(),
                                  .clock = &Clock::system()}};
    OrgAccessEventBus bus;
    CurrentOrganizationBloc organization{{.accounts = std::make_shared<testkit::FakeAccountContextStore>(),
                                          .organizations = std::make_shared<NoOrganizations>(),
                                          .workspaces = std::make_shared<NoWorkspaces>(),
                                          .manager = &world().contexts,
                                          .holder = &world().holder,
                                          .bus = &bus,
                                          .timers = &TimerFactory::system()}};
    LocalDataImportBloc import{importDependencies()};
    InMemoryCredentialStore credentials;
    SessionExpirationEventBus sessionBus;
    // Built from credentials and sessionBus, so both must be declared above it; the notification
    // repository below needs tokens in turn.
    AuthTokenRepository tokens{credentials, sessionBus, Clock::system()};
    std::shared_ptr<NotificationRepository> notificationRepository = std::make_shared<NotificationRepository>(
        std::make_shared<OrganizationApiService>(AppDioClient::plain("http://127.0.0.1:9")), tokens);
    NotificationBloc notifications{notificationRepository, Clock::system()};
    // The key callbacks give fixed answers: keys are configured, yet none is fetched and nothing
    // is decrypted again. The database is the one in SyncWorld.
    EncryptionHealthBloc health{
        {.database = [] { return world().db; },
         .keys = {.isConfigured = [] { return true; },
                  .prefetchKeys = [](const std::vector<std::int64_t>&) { return 0; },
                  .resetCooldown = [](std::int64_t) {},
                  .fetchAllKeyVersions = [](std::int64_t) { return false; },
                  .reDecrypt = [](std::shared_ptr<WorkspaceDatabase>, std::int64_t) { return 0; }},
         .bus = &EncryptionEventBus::instance(),
         .timers = &TimerFactory::system()}};

    // Brings the health bloc into its degraded state, which the indicator and the flyout then
    // draw. It is initialised for workspace 1 and left to settle before the missing key is
    // announced, so that it is ready for the bus event.
    AccountWorld() {
        health.add(EncryptionHealthInitialized{1});
        runEventLoopUntil([this] { return health.idle(); }, 2000);
        EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{1, 3});
        // Waits for the state itself, since idle() could already be true before the event from the
        // bus has been handled.
        runEventLoopUntil([this] { return std::holds_alternative<EncryptionDegraded>(health.state()); }, 2000);
    }
};

// Built on first use and then shared by the set-up, create, import and indicator sheets. It
// depends on world(), while SyncWorld does not call back here, so building one inside the other
// cannot loop.
AccountWorld& accounts() {
    static AccountWorld& instance = keep<AccountWorld>();
    return instance;
}

Sheet setupSheet() {
    // The output parameter is left unset because the screen is a top-level widget of its own, with
    // no backdrop behind it.
    return {QStringLiteral("initial-workspace-setup"), [](QWidget*&) {
                auto& a = accounts();
                auto* screen = new InitialWorkspaceSetupScreen({.auth = &a.auth,
                                                                .workspaces = &a.list,
                                                                .currentWorkspace = &a.current,
                                                                .currentOrganization = &a.organization,
                                                                .isAdminOf = [](std::int64_t) { return false; },
                                                                .hasConnection = [] { return true; },
                                                                .goHome = [] {},
                                                                .timers = &TimerFactory::system()});
                screen->resize(960, 720);
                return screen;
            }};
}

Sheet createWorkspaceSheet() {
    return {QStringLiteral("create-workspace-dialog"), [](QWidget*& grab) {
                QWidget* window = backdrop(760, 620);
                // Works on the same list and current-workspace holders as the set-up screen, so a
                // change made through one is seen by the other.
                auto* dialog = new CreateWorkspaceDialog(accounts().list, accounts().current, 7, window);
                dialog->show();
                pump(60);
                grab = dialog;
                return window;
            }};
}

Sheet localImportSheet() {
    return {QStringLiteral("local-data-import-dialog"), [](QWidget*& grab) {
                QWidget* window = backdrop(760, 620);
                // The summary is filled in by hand, not counted from a database, so the numbers in
                // the picture do not depend on the rows in SyncWorld.
                LocalDataSummary summary;
                summary.collectionCount = 3;
                summary.requestCount = 24;
                // The two rows exist just in this vector, and fields not set below keep their
                // defaults. The default workspace is put second, so a picker that starts on the
                // default looks different from one that starts on the first entry.
                std::vector<db::Workspace> workspaces(2);
                workspaces[0].id = 500;
                workspaces[0].name = "Team Workspace";
                workspaces[1].id = 501;
                workspaces[1].name = "My Workspace";
                workspaces[1].isDefault = true;
                auto* dialog = new LocalDataImportDialog(accounts().import, summary, workspaces, window);
                dialog->show();
                pump(60);
                grab = dialog;
                return window;
            }};
}

// The same with its "Import to workspace" list open.
Sheet localImportListSheet() {
    return {QStringLiteral("local-data-import-dialog-workspace-list"), [](QWidget*& grab) {
                // Builds the whole dialog sheet again and relies on it to set grab to the new
                // dialog, which the cast below depends on.
                QWidget* window = localImportSheet().build(grab);
                window->show();
                // Lets the dialog settle first, because a combo box places its list by its own
                // position on the screen.
                pump(100);
                auto* dialog = static_cast<LocalDataImportDialog*>(grab);
                dialog->workspacePicker()->showPopup();
                // The open list is a window of its own in Qt, so a picture of the dialog alone
                // would lack it. view()->window() finds that window for withPopup() to join with
                // the dialog.
                grab = withPopup(dialog, dialog->workspacePicker()->view()->window());
                return window;
            }};
}

// The shell's indicators in a strip, with the CLI banner above and the two flyouts beside.
Sheet statusIndicatorsSheet() {
    return {QStringLiteral("shell-status-indicators"), [](QWidget*&) {
                auto& a = accounts();
                QWidget* window = backdrop(860, 640);
                auto* column = new QVBoxLayout(window);
                // Two banners with fixed statuses show both messages in one picture. Their listen
                // callback is empty, so the status stays as current gives it.
                column->addWidget(new CliHealthBanner(
                    {.current = [] { return CliHelperStatus::blockedByPolicy; }, .listen = {}}, [] {},
                    TimerFactory::system(), window));
                column->addWidget(new CliHealthBanner(
                    {.current = [] { return CliHelperStatus::binaryNotBundled; }, .listen = {}}, [] {},
                    TimerFactory::system(), window));
                auto* strip = new QWidget(window);
                auto* row = new QHBoxLayout(strip);
                // The stretch comes before the indicators and takes the spare width, pushing them
                // to the far end of the strip.
                row->addStretch(1);
                row->addWidget(new EncryptionStatusIndicator(a.health, strip));
                row->addWidget(new NotificationBellWidget(a.notifications, {}, Clock::system(), strip));
                row->addWidget(new SyncButtonWidget(
                    world().bloc, a.current, [](QWidget*, std::int64_t) {}, Clock::system(), strip));
                column->addWidget(strip);
                auto* flyouts = new QHBoxLayout;
                // Aligned to the top so that each flyout keeps its own height and is not stretched
                // to that of the taller one beside it.
                flyouts->addWidget(new EncryptionFlyoutContent(
                                       a.health, [] {}, window),
                                   0, Qt::AlignTop);
                auto* notifications = new NotificationFlyoutContent(
                    a.notifications, {}, Clock::system(), [] {}, window);
                notifications->setFixedHeight(300);
                flyouts->addWidget(notifications, 0, Qt::AlignTop);
                flyouts->addStretch(1);
                column->addLayout(flyouts);
                // Takes the height left over, so the banners, strip and flyouts stay together at
                // the top of the window.
                column->addStretch(1);
                return window;
            }};
}

}  // namespace

// The order counts because the sheets share state. The held-back sheet follows the two other sync
// dialogs, and when sheets are built in this order the sync button in the last one draws the state
// it left behind.
static std::vector<Sheet> accountSyncSheets() {
    return {syncMainSheet(),        syncAllChangesSheet(), syncHeldBackSheet(),    setupSheet(),
            createWorkspaceSheet(), localImportSheet(),    localImportListSheet(), statusIndicatorsSheet()};
}

TOLVO_GALLERY_SHEETS(accountSyncSheets);

}  // namespace tolvo::gallery
