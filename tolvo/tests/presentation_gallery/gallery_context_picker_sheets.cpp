// The title bar's organization and workspace pickers over the fake backend on loopback.
#include <QCursor>
#include <algorithm>

#include "core/event_loop.h"
#include "core/responses/response_file_manager.h"
#include "gallery.h"
#include "presentation/auth/user_profile_widget.h"
#include "presentation/context_selector/organization_picker.h"
#include "presentation/context_selector/workspace_picker.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::gallery {
namespace {

using namespace std::chrono_literals;

// Stands in for the workspace sync. It reports a successful first sync through a future that is
// ready at once, so selecting a workspace does not wait for real sync work.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// A signed-in user in the personal space with two organizations, one of them suspended, and
// two personal workspaces, the second shared and current.
struct PickerWorld : testing::AuthStack {
    // By the time this body runs all members below are built, so the blocs exist and wait for
    // events. The order is: sign in, fill the fake backend, then let each bloc load and wait until
    // it has settled before the next step builds on it.
    PickerWorld() {
        signIn();
        manager.getCurrentWorkspaceDb();
        const auto acme = orgs.addOrganization("Acme Payments", user.id);
        orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
        const auto frozen = orgs.addOrganization("Legacy Partners", user.id);
        orgs.addMember(frozen, user.id, "member", user.fullName, user.email);
        orgs.addWorkspace("Personal Space", std::nullopt, user.id);
        // The id is kept because this workspace is selected as the current one further down.
        sandbox = orgs.addWorkspace("API Sandbox", std::nullopt, user.id, "shared");
        organization.add(LoadCurrentOrganization{});
        // The personal space has to be in place before the lists load, since the workspace list
        // asks for the current organization's id.
        until([this] { return std::holds_alternative<CurrentOrganizationPersonal>(organization.state()); });
        auto body = testkit::FakeBackend::envelope({{"organizations", nlohmann::json::array()}});
        // The list reply is put together by hand from the stored organizations plus the fields
        // that depend on the user. Acme Payments gets the role owner, is enabled and has 12
        // members; Legacy Partners gets the role member, is disabled and has 3.
        for (const auto& [id, role, disabled] : std::vector<std::tuple<std::int64_t, const char*, bool>>{
                 {acme, "owner", false}, {frozen, "member", true}}) {
            auto o = *orgs.organization(id);
            o["my_role"] = role;
            o["is_disabled"] = disabled;
            o["member_count"] = disabled ? 3 : 12;
            body["data"]["organizations"].push_back(o);
        }
        // Has to agree with the number of organizations pushed above.
        body["data"]["total"] = 2;
        // The reply must be registered before LoadOrganizations is sent, or the list would load
        // without the roles and the suspended state set above.
        backend.respondWith("GET", "/api/v0/org", 200, body, 50);
        organizations.add(LoadOrganizations{true});
        workspaces.add(LoadWorkspaces{true});
        // The two lists load side by side, so the wait covers both.
        until([this] { return organizations.idle() && workspaces.idle(); });
        current.add(SelectWorkspace{sandbox});
        until([this] { return std::holds_alternative<CurrentWorkspaceLoaded>(current.state()); });
        // The profile menu reads this bloc, so the world counts as ready only once it is
        // Authenticated.
        auth.add(AppStarted{});
        until([this] { return std::holds_alternative<Authenticated>(auth.state()); });
    }
    // Timers here run on the fixture's clock, which moves only when told to. Each round therefore
    // advances it by 100 ms and gives the event loop up to 10 ms to react. That allows 30 seconds
    // of fixture time in about 3 seconds of waiting; after that it returns without reporting
    // anything.
    void until(const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            clock.advance(100ms);
            runEventLoopUntil(done, 10);
        }
    }

    // From here on the order of declaration counts: the file manager takes this directory's path,
    // the history takes the file manager, and the blocs take the buses and repositories declared
    // before them.
    testkit::TempDir responses;
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    EntityRefreshEventBus refreshBus;
    OrganizationListBloc organizations{{.accountDatabase = db,
                                        .repository = links.organizationRepository,
                                        .accessBus = &orgBus,
                                        .databases = &holder,
                                        .refreshBus = &refreshBus,
                                        .clock = &clock,
                                        .timers = &clock}};
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // The organization is read through a function, so the list uses the one that is current at the
    // time of each call. It refers to `organization`, which is declared above and so outlives this
    // bloc.
    WorkspaceListBloc workspaces{
        {.currentOrganizationId = [this] { return currentOrganizationIdOf(organization.state()); },
         .repository = links.workspaceRepository,
         .history = history,
         .clock = &clock,
         .timers = &clock}};
    AuthBloc auth{authDependencies()};
    std::int64_t sandbox = 0;
};

// Built on the first call and shared by all sheets of this file, so the sign-in and the loading
// happen once.
PickerWorld& world() {
    static PickerWorld& instance = keep<PickerWorld>();
    return instance;
}

// Takes a picker without a parent, places it in a new window and returns that window. The pointer
// is moved far away first, so that it does not hover over a row and change its look.
QWidget* pickerSheet(QWidget* picker, int width, int height) {
    QCursor::setPos(4000, 4000);
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    // Zoomed in, the picker is wider than at the first zoom: the sheet takes it whole.
    window->resize(std::max(width, picker->width() + 40), height);
    // Done before the window is shown, because show() then makes the picker visible as well. A
    // child added to a visible window would need a show() of its own. Moving it to x = 20 leaves
    // half of the extra 40 pixels on either side.
    picker->setParent(window);
    picker->move(20, 16);
    window->show();
    // A picker may ask its lists to load again when it appears; waiting until both are idle keeps
    // a loading state out of the picture.
    world().until([] { return world().organizations.idle() && world().workspaces.idle(); });
    pump(120);
    return window;
}

std::vector<Sheet> contextPickerSheets() {
    return {
        {QStringLiteral("organization_picker"),
         [](QWidget*&) {
             auto& w = world();
             return pickerSheet(new OrganizationPickerPopover({.organization = &w.organization,
                                                               .organizations = &w.organizations,
                                                               .clock = &w.clock,
                                                               .onDismiss = {},
                                                               .showHeader = true,
                                                               .actions = {}}),
                                340, 380);
         }},
        {QStringLiteral("workspace_picker"),
         [](QWidget*&) {
             auto& w = world();
             return pickerSheet(new WorkspacePickerPopover({.organization = &w.organization,
                                                            .workspace = &w.current,
                                                            .workspaces = &w.workspaces,
                                                            .clock = &w.clock,
                                                            .onDismiss = {},
                                                            .showHeader = true,
                                                            .actions = {}}),
                                360, 380);
         }},
        {QStringLiteral("profile_menu"),
         [](QWidget*& grab) {
             auto& w = world();
             auto* window = new QWidget;
             window->setAutoFillBackground(true);
             // Just large enough for the profile button. What is photographed is the menu, handed
             // over through `grab`.
             window->resize(320, 60);
             auto* profile =
                 new UserProfileWidget({.auth = &w.auth, .workspace = &w.current, .timers = &w.clock}, window);
             profile->move(260, 10);
             window->show();
             pump(50);
             // Opened only after the window is on screen, since the menu is placed relative to its
             // button. Its pointer is read after that, when the menu exists.
             profile->openMenu();
             pump(100);
             grab = profile->menu();
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(contextPickerSheets);

}  // namespace
}  // namespace tolvo::gallery
