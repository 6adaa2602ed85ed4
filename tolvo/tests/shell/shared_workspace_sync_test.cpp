// Two people, each with a profile of their own, share a workspace through the tolvo-test-backend
// program: they sign up, one makes an organization and a shared workspace and lets the other in,
// edits travel both ways, edits made at the same time while one of them was cut off meet, and
// the backend is stopped and started again on its state file. What either screen shows at the
// end is what the other shows and what the backend keeps, with nothing lost.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <QTest>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "presentation/account_setup/account_setup.h"
#include "presentation/account_setup/invitation_action_dialog.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/sync/sync_texts.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/selection_controls.h"
#include "sign_in_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/interactive_process.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tests/shell/request_tab_fixture.h"
#include "tests/shell/secret_forms.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// The test backend as the program a user starts, on 127.0.0.1 with its state in a file.
class BackendProgram {
public:
    explicit BackendProgram(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Starts it on `port` (0: the kernel's choice) and waits until it answers.
    void start(int port = 0) {
        std::filesystem::remove(portFile());
        std::vector<std::string> argv{testkit::programPath("tolvo-test-backend").string(), "--port-file",
                                      portFile().string(), "--state", stateFile().string()};
        if (port != 0) argv.insert(argv.end(), {"--port", std::to_string(port)});
        process_ = std::make_unique<testkit::InteractiveProcess>(argv);
        const auto first = process_->readLine(30s);
        ASSERT_TRUE(first) << process_->errorText();
        ASSERT_TRUE(first->starts_with("Tolvo test backend on ")) << *first;
        std::ifstream in(portFile());
        in >> port_;
        ASSERT_GT(port_, 0);
    }
    // Asks it to end as Ctrl+C would and waits until it has.
    void stop() {
        ASSERT_TRUE(process_);
        ::kill(process_->pid(), SIGTERM);
        EXPECT_EQ(process_->wait(30s), 0) << process_->errorText();
        process_.reset();
    }
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The code it printed for this address last, once it has printed one.
    std::optional<std::string> mailedCode(const std::string& email) {
        while (auto line = process_->readLine(0ms)) printed_.push_back(*line);
        const std::regex mail("Mail to " + email + ": your [a-z ]+ code is ([0-9]{6})");
        for (auto it = printed_.rbegin(); it != printed_.rend(); ++it)
            if (std::smatch found; std::regex_match(*it, found, mail)) return found[1].str();
        return std::nullopt;
    }
    nlohmann::json state() const {
        std::ifstream in(stateFile());
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }

private:
    std::filesystem::path portFile() const { return folder_ / "backend.port"; }
    std::filesystem::path stateFile() const { return folder_ / "backend.json"; }

    std::filesystem::path folder_;
    std::unique_ptr<testkit::InteractiveProcess> process_;
    std::vector<std::string> printed_;
    int port_ = 0;
};

// What one person's copy of the application keeps between its starts. Its credentials go to the
// system keychain through the fallback the program uses; `keychain.failWith` makes it a desktop
// without one.
struct Profile {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore keychain;
    FallbackCredentialStore credentials{keychain};
};

// A request of the tree as the screen shows it, "Collection/Request".
using TreeView = std::vector<std::string>;

struct SharedWorkspaceSyncTest : testing::RunningApplicationWithDialogs {
    testkit::TempDir backendFolder;
    BackendProgram backend{backendFolder.path()};
    Profile ada, bob;

    // Starts the application on this profile against the backend as it runs now.
    void open(Profile& profile) {
        if (app) close();
        setenv("HOME", profile.home.path().c_str(), 1);
        setenv("APPDATA", profile.home.path().c_str(), 1);
        arguments = {QStringLiteral("tolvo"), QStringLiteral("--backend-url"),
                     QString::fromStdString(backend.baseUrl())};
        start({.preferences = &profile.preferences, .credentials = &profile.credentials});
    }
    void close() {
        onDialog = {};
        app->shutDown();
        app.reset();
        LokiLogger::resetForTesting();
    }

    // Signs up from the profile menu's sheet and types the code the backend printed.
    // `otherDialogs` answers every other dialog that opens meanwhile.
    void signUp(const QString& name, const std::string& email, std::function<void(QDialog&)> otherDialogs = {}) {
        onSignInSheet([&](AuthGateSheet& sheet) {
            auto* form = sheet.form();
            ASSERT_TRUE(form);
            clickOn(form->toggleLink());
            ASSERT_TRUE(form->isSignUp());
            typeInto(form->nameField(), name);
            typeInto(form->emailField(), QString::fromStdString(email));
            typeInto(form->passwordField(), QStringLiteral("Password-123!"));
            QTest::keyClick(form->passwordField()->lineEdit(), Qt::Key_Return);
            EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }, kLimitMs));
        });
        if (otherDialogs)
            onDialog = [sheets = onDialog, otherDialogs](QDialog& dialog) {
                if (dynamic_cast<AuthGateSheet*>(&dialog))
                    sheets(dialog);
                else
                    otherDialogs(dialog);
            };
        chooseInProfileMenu(QStringLiteral("Log In"));
        ASSERT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/auth/verification"); },
                                      kLimitMs))
            << window()->currentRoute().toStdString();
        auto* screen = dynamic_cast<WorkOSCodeScreen*>(window()->currentScreen());
        ASSERT_TRUE(screen);
        std::optional<std::string> code;
        ASSERT_TRUE(runEventLoopUntil([&] { return (code = backend.mailedCode(email)).has_value(); }, kLimitMs));
        clickOn(screen->boxes()->box(0));
        typeKeys(QString::fromStdString(*code));
        ASSERT_TRUE(runEventLoopUntil([&] { return signedIn() != nullptr; }, kLimitMs))
            << authStateName(app->holders().auth->state());
        // What opens once signed in (the offer to import local data) goes on to `otherDialogs`.
        onDialog = otherDialogs;
        // The account's own workspace replaces local mode's built-in "My Workspace", and its tree
        // is loaded.
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return loadedWorkspace() && loadedWorkspace()->workspace.name != "My Workspace" &&
                       std::holds_alternative<CollectionLoaded>(app->holders().collections->state());
            },
            kLimitMs))
            << (loadedWorkspace() ? loadedWorkspace()->workspace.name : std::string("no workspace"));
    }
    const User* signedIn() const {
        const auto* session = std::get_if<Authenticated>(&app->holders().auth->state());
        return session ? &session->user : nullptr;
    }

    // Opens the organization's workspace, as its picker does.
    void openWorkspace(std::int64_t orgId, std::int64_t workspaceId) {
        const auto* open = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
        if (!open || open->workspace.id != workspaceId)
            app->holders().currentOrganization->add(SelectOrganization{orgId});
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
                if (loaded && loaded->workspace.id == workspaceId) return true;
                if (loaded && loaded->workspace.orgId == orgId)
                    app->holders().currentWorkspace->add(SelectWorkspace{workspaceId});
                return false;
            },
            kLimitMs));
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return std::holds_alternative<CollectionLoaded>(app->holders().collections->state()); }, kLimitMs));
    }

    const CurrentWorkspaceLoaded* loadedWorkspace() const {
        return std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
    }
    std::optional<std::int64_t> currentOrganizationId() const {
        const auto* org = std::get_if<CurrentOrganizationLoaded>(&app->holders().currentOrganization->state());
        return org ? std::optional(org->organization.id) : std::nullopt;
    }
    // The set-up page once it shows its variant for the owner of an organization.
    InitialWorkspaceSetupScreen* ownerSetUpPage() {
        InitialWorkspaceSetupScreen* setup = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                setup = dynamic_cast<InitialWorkspaceSetupScreen*>(window()->currentScreen());
                return setup && setup->variant() == InitialWorkspaceSetupScreen::Variant::owner;
            },
            kLimitMs))
            << window()->currentRoute().toStdString() << " " << describe(app->holders().currentOrganization->state())
            << " workspace state " << app->holders().currentWorkspace->state().index();
        return setup;
    }
    // Makes an organization with the organization picker's "Create Organization"; the new one has
    // no workspace yet, so the set-up page asks for its first.
    InitialWorkspaceSetupScreen* createOrganizationFromPicker(const QString& name) {
        bool created = false;
        onDialog = [&](QDialog& dialog) {
            auto* create = dynamic_cast<CreateOrganizationDialog*>(&dialog);
            if (!create) return;
            typeInto(create->nameField(), name);
            clickOn(create->createButton());
            created = runEventLoopUntil([&] { return !dialog.isVisible(); }, kLimitMs);
        };
        clickOn(shownWidget(QStringLiteral("org_segment")));
        clickOn(shownWidget(QStringLiteral("organizationPickerCreate")));
        // The dialog opens once the picker has closed.
        EXPECT_TRUE(runEventLoopUntil([&] { return created; }, kLimitMs));
        onDialog = {};
        return ownerSetUpPage();
    }
    // Picks the organization in the organization picker.
    void chooseOrganizationInPicker(const QString& name) {
        clickOn(shownWidget(QStringLiteral("org_segment")));
        clickOn(shownWidget(QStringLiteral("organizationPickerRow_") + name));
    }
    // Fills in and sends the set-up page's form; answers the new workspace once it is open.
    std::int64_t setUpWorkspace(InitialWorkspaceSetupScreen& setup, const QString& name, bool shared) {
        typeInto(setup.nameField(), name);
        if (shared) clickOn(setup.sharedBox());
        clickOn(setup.createButton());
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                return window()->currentRoute() == QLatin1String("/home") && loadedWorkspace() &&
                       loadedWorkspace()->workspace.name == name.toStdString();
            },
            kLimitMs))
            << window()->currentRoute().toStdString();
        return loadedWorkspace() ? loadedWorkspace()->workspace.id : 0;
    }
    // The backend's record of a workspace, from its state file.
    nlohmann::json workspaceKept(std::int64_t workspaceId) const {
        const auto spaces = backend.state()["organizations"].value("spaces", nlohmann::json::array());
        for (const auto& entry : spaces) {
            const auto& space = entry.is_array() && entry.size() == 2 ? entry[1] : entry;
            if (space.value("id", std::int64_t{0}) == workspaceId) return space;
        }
        return nullptr;
    }

    // The id of the organization's workspace of this name once the backend lists it, else 0.
    std::int64_t workspaceNamed(std::int64_t orgId, const std::string& name) {
        std::int64_t found = 0;
        runEventLoopUntil(
            [&] {
                auto listed = std::async(std::launch::async, [&] {
                    return app->services().accounts.workspaceRepository->listWorkspaces(orgId, true);
                });
                while (listed.wait_for(0ms) != std::future_status::ready) QCoreApplication::processEvents();
                if (const auto workspaces = listed.get())
                    for (const auto& w : *workspaces)
                        if (w.name == name) found = w.id;
                return found != 0;
            },
            kLimitMs);
        return found;
    }

    // Runs one sync of the open workspace, as "Sync Now" does, and says how it ended.
    SyncState syncNow() {
        auto& sync = *app->holders().sync;
        EXPECT_TRUE(runEventLoopUntil([&] { return syncBase(sync.state()).workspaceId.has_value(); }, kLimitMs));
        std::optional<SyncState> ended;
        auto listening = sync.listen([&](const SyncState& state) {
            if (std::holds_alternative<SyncCompleted>(state) || std::holds_alternative<SyncError>(state) ||
                std::holds_alternative<SyncOffline>(state))
                ended = state;
        });
        const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
        std::optional<WorkspaceRole> role;
        if (loaded) role = workspaceRoleFromString(loaded->workspace.myRole);
        sync.add(SyncRequested{.force = true, .role = role, .manualTrigger = true});
        EXPECT_TRUE(runEventLoopUntil([&] { return ended.has_value(); }, kLimitMs));
        return ended.value_or(sync.state());
    }
    static bool completed(const SyncState& state) { return std::holds_alternative<SyncCompleted>(state); }

    // The requests of the tree on screen as "Collection/Request", in the tree's order.
    TreeView tree() const {
        TreeView shown;
        const auto* loaded = std::get_if<CollectionLoaded>(&app->holders().collections->state());
        if (!loaded) return shown;
        for (const auto& collection : loaded->collectionModelList.get()) {
            if (collection.collectionItemList.empty()) shown.push_back(collection.name + "/");
            for (const auto& item : collection.collectionItemList) shown.push_back(collection.name + "/" + item.name);
        }
        return shown;
    }
    bool showsTree(const TreeView& expected) {
        return runEventLoopUntil([&] { return tree() == expected; }, kLimitMs);
    }
    std::optional<std::int64_t> nodeNamed(const std::string& name) const {
        const auto* loaded = std::get_if<CollectionLoaded>(&app->holders().collections->state());
        if (!loaded) return std::nullopt;
        for (const auto& collection : loaded->collectionModelList.get()) {
            if (collection.name == name) return collection.id;
            for (const auto& item : collection.collectionItemList)
                if (item.name == name) return item.id;
        }
        return std::nullopt;
    }
    // Adds a collection or a request under `parent` as the tree's "New" entries do.
    std::int64_t add(const std::string& name, NodeType type, std::optional<std::int64_t> parent = std::nullopt,
                     std::optional<RequestData> request = std::nullopt) {
        std::optional<std::int64_t> created;
        std::optional<std::string> failed;
        const auto workspace = std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;
        if (type == NodeType::request && !request)
            request = RequestData{.url = "https://shop.example/" + name, .method = "GET"};
        app->holders().collections->add(AddNodeEvent{.name = name,
                                                     .nodeType = type,
                                                     .parentId = parent,
                                                     .workspaceId = workspace,
                                                     .requestData = request,
                                                     .onCreated = [&](std::int64_t id) { created = id; },
                                                     .onFailed = [&](const std::string& e) { failed = e; }});
        EXPECT_TRUE(runEventLoopUntil([&] { return created || failed; }, kLimitMs));
        EXPECT_FALSE(failed) << *failed;
        EXPECT_TRUE(runEventLoopUntil([&] { return nodeNamed(name).has_value(); }, kLimitMs)) << name;
        return created.value_or(0);
    }
    void rename(const std::string& from, const std::string& to) {
        // A finished sync reloads the tree: the node is looked up once the tree is back.
        std::optional<std::int64_t> id;
        ASSERT_TRUE(runEventLoopUntil([&] { return (id = nodeNamed(from)).has_value(); }, kLimitMs)) << from;
        app->holders().collections->add(RenameNode{*id, to});
        ASSERT_TRUE(runEventLoopUntil([&] { return nodeNamed(to).has_value(); }, kLimitMs)) << to;
    }
    // The names the backend keeps for the workspace's collections and requests, sorted.
    std::vector<std::string> namesKept(std::int64_t workspaceId) const {
        std::vector<std::string> names;
        const auto state = backend.state();
        for (const auto& entity : state["sync"].value("entities", nlohmann::json::array())) {
            const auto& e = entity.is_array() && entity.size() == 2 ? entity[1] : entity;
            if (e.value("workspaceId", std::int64_t{0}) != workspaceId || !e["deletedAt"].is_null()) continue;
            names.push_back(e["data"].value("name", std::string()));
        }
        std::ranges::sort(names);
        return names;
    }

    // Opens the request in a tab, as a click on its row in the tree does, once its fields show.
    TabContentWidget* openRequest(std::int64_t id, const std::string& name) {
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(), .tabName = name, .sourceId = id});
        TabContentWidget* tab = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                auto* strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                tab = strip ? dynamic_cast<TabContentWidget*>(strip->shownContent()) : nullptr;
                return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
            },
            kLimitMs));
        return tab;
    }
    // Types into a line edit with the keyboard, in place of what it held.
    static void typeOver(QLineEdit* edit, const QString& text) {
        ASSERT_TRUE(edit);
        clickOn(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // The request as the workspace database keeps it.
    nlohmann::json storedRequest(std::int64_t id) const {
        const auto node = app->services().collections->getNodeById(id);
        if (!node || !node->requestJson) return nullptr;
        return nlohmann::json::parse(*node->requestJson, nullptr, false);
    }
    // Opens the environment in a tab, as a click on it in the environments panel does.
    void openEnvironment(std::int64_t id, const std::string& name) {
        app->holders().tabs->add(AddTabEvent{
            .workspaceId = workspaceId(), .tabName = name, .tabType = TabType::environment, .sourceId = id});
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                auto* add = window()->findChild<QWidget*>(QStringLiteral("environmentAddVariable"));
                return add && add->isVisible();
            },
            kLimitMs));
    }
    // Adds a variable with the environment tab's "Add Variable" and its dialog, by keys.
    void addVariable(const QString& key, const QString& value, bool secret) {
        bool saved = false;
        onDialog = [&](QDialog& dialog) {
            auto* modal = dynamic_cast<EnvironmentVariableEditModal*>(&dialog);
            if (!modal) return;
            clickOn(modal->keyField()->lineEdit());
            QTest::keyClicks(modal->keyField()->lineEdit(), key);
            clickOn(modal->initialValueField()->lineEdit());
            QTest::keyClicks(modal->initialValueField()->lineEdit(), value);
            if (secret) {
                auto* type = modal->findChild<SegmentedControl*>(QStringLiteral("variableTypeControl"));
                ASSERT_TRUE(type);
                clickOn(type->segment(1));
            }
            clickOn(buttonWidget(*modal, QStringLiteral("variableSave")));
            saved = runEventLoopUntil([&] { return !dialog.isVisible(); }, kLimitMs);
        };
        clickOn(window()->findChild<QWidget*>(QStringLiteral("environmentAddVariable")));
        EXPECT_TRUE(runEventLoopUntil([&] { return saved; }, kLimitMs)) << key.toStdString();
        onDialog = {};
    }
    // The environment's variables as "key=initial value (type)", as the workspace database keeps them.
    std::vector<std::string> storedVariables(std::int64_t environmentId) const {
        std::vector<std::string> out;
        for (const auto& v : app->services().environments->getVariablesForEnvironment(environmentId))
            out.push_back(v.variableKey + "=" + v.initialValue + " (" + v.type + ")");
        std::ranges::sort(out);
        return out;
    }
    // The sync dialog's status card, opened with the shell's sync button and closed again.
    std::pair<QString, QString> syncDialogStatus() {
        std::pair<QString, QString> shown;
        onDialog = [&](QDialog& dialog) {
            auto* title = dialog.findChild<TextLabel*>(QStringLiteral("syncStatusTitle"));
            auto* detail = dialog.findChild<QLabel*>(QStringLiteral("syncStatusDetail"));
            if (title && detail) shown = {title->text(), detail->text()};
        };
        clickOn(shownWidget(QStringLiteral("syncButton")));
        EXPECT_TRUE(runEventLoopUntil([&] { return !shown.first.isEmpty(); }, kLimitMs));
        onDialog = {};
        return shown;
    }
    std::string stateText() const {
        std::ifstream in(backendFolder.path() / "backend.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    struct SharedWorkspace {
        std::int64_t organization = 0;
        std::int64_t workspace = 0;
        std::int64_t bob = 0;  // Bob's user id
    };
    // Bob and Ada sign up. Ada makes an organization from the picker: it has no workspace yet, so
    // the set-up page asks for its first one; she leaves for her personal space, picks the
    // organization again and sets up a shared workspace there, then invites Bob, who takes the
    // invitation from his notifications, and lets him into the workspace as an editor. Ends with
    // Ada's application open.
    SharedWorkspace shareAWorkspace() {
        SharedWorkspace shared;
        // Bob has an account first.
        open(bob);
        signUp(QStringLiteral("Bob Builder"), "bob@example.com");
        if (HasFatalFailure()) return shared;
        shared.bob = signedIn()->id;
        close();

        open(ada);
        signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
        if (HasFatalFailure()) return shared;
        const auto personal = loadedWorkspace() ? loadedWorkspace()->workspace.id : 0;
        auto* setup = createOrganizationFromPicker(QStringLiteral("Acme"));
        if (!setup) return shared;
        EXPECT_EQ(setup->captionText(), QStringLiteral("Create your first workspace in \"Acme\""));
        const auto acme = currentOrganizationId();
        if (!acme) return shared;
        shared.organization = *acme;
        clickOn(setup->switchButton());
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                return window()->currentRoute() == QLatin1String("/home") && loadedWorkspace() &&
                       loadedWorkspace()->workspace.id == personal;
            },
            kLimitMs));
        chooseOrganizationInPicker(QStringLiteral("Acme"));
        setup = ownerSetUpPage();
        if (!setup) return shared;
        shared.workspace = setUpWorkspace(*setup, QStringLiteral("Shop API"), true);
        if (shared.workspace == 0) return shared;
        EXPECT_EQ(currentOrganizationId(), acme);
        EXPECT_EQ(workspaceKept(shared.workspace).value("orgId", std::int64_t{0}), *acme);
        EXPECT_EQ(workspaceKept(shared.workspace).value("workspaceType", std::string()), "shared");
        app->holders().invitations->add(
            CreateInvitation{.organizationId = *acme, .email = "bob@example.com", .role = "member"});
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return std::holds_alternative<InvitationCreated>(app->holders().invitations->state()); }, kLimitMs));
        close();

        // Bob takes the invitation from his notifications.
        open(bob);
        bool accepted = false;
        onDialog = [&](QDialog& dialog) {
            if (auto* invitation = dynamic_cast<InvitationActionDialog*>(&dialog)) {
                clickOn(invitation->acceptButton());
                EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, kLimitMs));
                accepted = true;
            }
        };
        EXPECT_NO_FATAL_FAILURE(clickNotification(NotificationType::invitation, [&] { return accepted; }));
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                const auto* list = std::get_if<OrganizationListLoaded>(&app->holders().organizationList->state());
                return list && std::ranges::any_of(list->organizations, [&](const auto& o) { return o.id == *acme; });
            },
            kLimitMs));
        close();

        // Ada lets Bob into the workspace as an editor.
        open(ada);
        auto added = std::async(std::launch::async, [&] {
            return app->services().accounts.workspaceRepository->addMember(shared.workspace, shared.bob, "editor");
        });
        EXPECT_TRUE(runEventLoopUntil([&] { return added.wait_for(0ms) == std::future_status::ready; }, kLimitMs));
        EXPECT_TRUE(added.get().has_value());
        return shared;
    }
};

TEST_F(SharedWorkspaceSyncTest, TwoProfilesShareAWorkspaceAndKeepEveryEditThroughAConflictAndABackendRestart) {
    backend.start();
    if (HasFatalFailure()) return;

    const auto shared = shareAWorkspace();
    if (HasFatalFailure() || shared.workspace == 0) return;
    const auto acme = shared.organization;

    // Ada fills it.
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    const auto shop = add("Shop", NodeType::collection);
    add("List", NodeType::request, shop);
    add("Checkout", NodeType::request, shop);
    EXPECT_TRUE(completed(syncNow()));
    EXPECT_EQ(namesKept(shared.workspace), (std::vector<std::string>{"Checkout", "List", "Shop"}));

    // Bob sees Ada's collection, and his rename reaches the backend.
    open(bob);
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/List", "Shop/Checkout"})) << ::testing::PrintToString(tree());
    rename("Checkout", "Pay");
    EXPECT_TRUE(completed(syncNow()));
    close();

    // Ada gets Bob's rename; then the backend stops while she works on.
    open(ada);
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/List", "Shop/Pay"})) << ::testing::PrintToString(tree());
    const int port = backend.port();
    backend.stop();
    rename("List", "List by Ada");
    add("Refund", NodeType::request, shop);
    EXPECT_FALSE(completed(syncNow())) << "the backend is stopped";
    close();

    // Started again on its state file, the backend still knows both accounts and the workspace;
    // Bob, who has not seen Ada's offline edits, renames the same request and the collection.
    backend.start(port);
    if (HasFatalFailure()) return;
    open(bob);
    ASSERT_TRUE(runEventLoopUntil([&] { return signedIn() != nullptr; }, kLimitMs)) << "the backend forgot Bob";
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/List", "Shop/Pay"})) << ::testing::PrintToString(tree());
    rename("List", "List by Bob");
    rename("Shop", "Shop v2");
    add("Cancel", NodeType::request, nodeNamed("Shop v2"));
    EXPECT_TRUE(completed(syncNow()));
    close();

    // Ada's kept edits meet Bob's: her rename of the request she edited wins, his of the
    // collection stays, and every request either of them added is there.
    open(ada);
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    const TreeView merged{"Shop v2/List by Ada", "Shop v2/Pay", "Shop v2/Refund", "Shop v2/Cancel"};
    auto sorted = [](TreeView v) {
        std::ranges::sort(v);
        return v;
    };
    EXPECT_TRUE(runEventLoopUntil([&] { return sorted(tree()) == sorted(merged); }, kLimitMs))
        << ::testing::PrintToString(tree());
    const auto adaSees = sorted(tree());
    close();

    open(bob);
    openWorkspace(acme, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    EXPECT_TRUE(runEventLoopUntil([&] { return sorted(tree()) == adaSees; }, kLimitMs))
        << ::testing::PrintToString(tree());
    close();
    EXPECT_EQ(namesKept(shared.workspace),
              (std::vector<std::string>{"Cancel", "List by Ada", "Pay", "Refund", "Shop v2"}));
    backend.stop();
}

// What Ada types into the shared workspace reaches the backend only encrypted, and Bob's copy
// shows it all: the request's address, query and header, and an environment with a plain and a
// secret variable.
TEST_F(SharedWorkspaceSyncTest, WhatOneProfileTypesReachesTheOtherAndTheBackendKeepsItOnlyEncrypted) {
    backend.start();
    if (HasFatalFailure()) return;
    const auto shared = shareAWorkspace();
    if (HasFatalFailure() || shared.workspace == 0) return;
    openWorkspace(shared.organization, shared.workspace);
    if (HasFatalFailure()) return;

    const std::string url = "https://shop.example/items?token=q-s3cr3t-771";
    const std::string header = "h-s3cr3t-552";
    const std::string plainValue = "v-plain-913";
    const std::string secretValue = "v-s3cr3t-448";
    const auto shop = add("Shop", NodeType::collection);
    const auto list = add("List", NodeType::request, shop);
    auto* tab = openRequest(list, "List");
    ASSERT_TRUE(tab);
    typeOver(tab->urlField()->lineEdit(), QString::fromStdString(url));
    clickOn(tab->subTabs());  // the sub-tabs are drawn; the headers' one is picked by its place
    QTabBar* bar = tab->subTabs();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).startsWith(QStringLiteral("Headers")))
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    clickOn(tab->headersTable()->addButton());
    ASSERT_TRUE(runEventLoopUntil([&] { return tab->headersTable()->shownRows() >= 1; }, kLimitMs));
    const int row = tab->headersTable()->shownRows() - 1;
    typeOver(tab->headersTable()->keyBox(row)->lineEdit(), QStringLiteral("X-Trace"));
    typeOver(tab->headersTable()->valueBox(row)->lineEdit(), QString::fromStdString(header));
    // The address field keeps the query in the params table.
    const auto holdsWhatWasTyped = [&] {
        const auto stored = storedRequest(list);
        return stored.is_object() && stored.value("url", "") == "https://shop.example/items" &&
               stored["params"].dump().find("q-s3cr3t-771") != std::string::npos &&
               stored["headers"].dump().find(header) != std::string::npos;
    };
    ASSERT_TRUE(runEventLoopUntil(holdsWhatWasTyped, kLimitMs)) << storedRequest(list).dump();

    const auto staging = app->services().environmentOffline->createEnvironmentOffline("Staging", workspaceId()).id;
    ASSERT_NO_FATAL_FAILURE(openEnvironment(staging, "Staging"));
    addVariable(QStringLiteral("host"), QString::fromStdString(plainValue), false);
    addVariable(QStringLiteral("apiKey"), QString::fromStdString(secretValue), true);
    const std::vector<std::string> variables{"apiKey=" + secretValue + " (secret)",
                                             "host=" + plainValue + " (default)"};
    ASSERT_TRUE(runEventLoopUntil([&] { return storedVariables(staging) == variables; }, kLimitMs))
        << ::testing::PrintToString(storedVariables(staging));

    EXPECT_TRUE(completed(syncNow()));
    EXPECT_TRUE(
        runEventLoopUntil([&] { return syncBase(app->holders().sync->state()).pendingChangesCount == 0; }, kLimitMs))
        << syncBase(app->holders().sync->state()).pendingChangesCount << " changes still pending";
    EXPECT_EQ(syncDialogStatus().first, QStringLiteral("Sync Complete"));
    close();

    // The backend holds encrypted values and none of what was typed but the address, which every
    // peer reads as it is, without the query's values: in no form a value is encoded in either.
    const auto kept = stateText();
    EXPECT_NE(kept.find("ENC:v2:kv"), std::string::npos);
    EXPECT_NE(kept.find("\"https://shop.example/items\""), std::string::npos);
    for (const auto& typed : {url, std::string("q-s3cr3t-771"), header, plainValue, secretValue})
        for (const auto& [form, text] : testing::formsOf(typed))
            EXPECT_EQ(kept.find(text), std::string::npos) << typed << " is in the backend's state file " << form;

    // Bob's copy opens all of it.
    open(bob);
    openWorkspace(shared.organization, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/List"})) << ::testing::PrintToString(tree());
    EXPECT_TRUE(runEventLoopUntil(holdsWhatWasTyped, kLimitMs)) << storedRequest(list).dump();
    EXPECT_TRUE(runEventLoopUntil([&] { return storedVariables(staging) == variables; }, kLimitMs))
        << ::testing::PrintToString(storedVariables(staging));
    close();
    backend.stop();
}

// A secret in each place a user keeps one in a shared workspace (a secret environment row and
// one secret by its name, a collection's, a folder's and a request's secret variable, a secret
// typed into each auth kind, a URL's password, a secret header and query parameter, a proxy
// password and a certificate passphrase) is pushed by a sync; the backend keeps none of them in
// any form a value is encoded in.
TEST_F(SharedWorkspaceSyncTest, ASyncPushLeavesNoSecretOfAnyPlaceInTheBackendInAnyForm) {
    backend.start();
    if (HasFatalFailure()) return;
    open(ada);
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
    if (HasFatalFailure()) return;
    auto* setup = createOrganizationFromPicker(QStringLiteral("Acme"));
    ASSERT_TRUE(setup);
    const auto workspace = setUpWorkspace(*setup, QStringLiteral("Vault"), true);
    ASSERT_NE(workspace, 0);
    std::vector<std::pair<std::string, std::string>> markers;  // place, value
    const auto marker = [&](const std::string& place) {
        auto value = "Sv" + std::to_string(markers.size() + 10) + "kQz7Wm3Tj";
        markers.emplace_back(place, value);
        return value;
    };

    const auto shop = add("Shop", NodeType::collection);
    const auto folder = add("Keys", NodeType::folder, shop);
    auto& collections = *app->services().collections;
    const auto secretRow = [](const std::string& key, const std::string& value) {
        return nlohmann::json::array({{{"key", key}, {"value", value}, {"isSecret", true}, {"isEnabled", true}}})
            .dump();
    };
    ASSERT_TRUE(collections.updateNodeVariables(shop, secretRow("colSecret", marker("collection variable"))));
    ASSERT_TRUE(collections.updateNodeVariables(folder, secretRow("folSecret", marker("folder variable"))));

    const std::vector<std::pair<std::string, std::function<void(RequestData&)>>> requests{
        {"Everything",
         [&](RequestData& r) {
             r.url = "https://ada:" + marker("URL password") + "@shop.example/all";
             r.headers = {Header{.key = "X-Api-Key", .value = marker("secret header")}};
             r.params = {Param{.key = "access_token", .value = marker("secret query parameter")}};
             r.variablesData = secretRow("reqSecret", marker("request variable"));
         }},
        {"Basic",
         [&](RequestData& r) {
             r.auth.type = AuthType::basic;
             r.auth.username = "ada";
             r.auth.password = marker("basic password");
         }},
        {"Bearer",
         [&](RequestData& r) {
             r.auth.type = AuthType::bearer;
             r.auth.token = marker("bearer token");
         }},
        {"ApiKey",
         [&](RequestData& r) {
             r.auth.type = AuthType::apiKey;
             r.auth.apiKey = "X-Key";
             r.auth.apiValue = marker("API key");
         }},
        {"Jwt",
         [&](RequestData& r) {
             r.auth.type = AuthType::jwt;
             r.auth.jwtSecret = marker("JWT secret");
         }},
        {"OAuth2",
         [&](RequestData& r) {
             r.auth.type = AuthType::oauth2;
             r.auth.oauth2ClientSecret = marker("OAuth 2 client secret");
             r.auth.oauth2AccessToken = marker("OAuth 2 access token");
         }},
        {"Digest",
         [&](RequestData& r) {
             r.auth.type = AuthType::digest;
             r.auth.digestPassword = marker("digest password");
         }},
        {"Aws",
         [&](RequestData& r) {
             r.auth.type = AuthType::awsSigV4;
             r.auth.awsSigV4SecretKey = marker("AWS secret key");
         }},
        {"OAuth1",
         [&](RequestData& r) {
             r.auth.type = AuthType::oauth1;
             r.auth.oauth1ConsumerSecret = marker("OAuth 1 consumer secret");
             r.auth.oauth1TokenSecret = marker("OAuth 1 token secret");
         }},
        {"Hawk",
         [&](RequestData& r) {
             r.auth.type = AuthType::hawk;
             r.auth.hawkKey = marker("Hawk key");
         }},
        {"Ntlm",
         [&](RequestData& r) {
             r.auth.type = AuthType::ntlm;
             r.auth.ntlmPassword = marker("NTLM password");
         }},
    };
    std::vector<std::int64_t> made;
    for (const auto& [name, fill] : requests) {
        RequestData r{.url = "https://shop.example/" + name, .method = "GET"};
        fill(r);
        made.push_back(add(name, NodeType::request, shop, r));
    }
    RequestSettingsModel settings;
    settings.inheritanceMode = InheritanceMode::override;
    settings.sectionModes.proxyMode = InheritanceMode::override;
    settings.sectionModes.securityMode = InheritanceMode::override;
    settings.proxyConfiguration.enabled = true;
    settings.proxyConfiguration.host = "127.0.0.1";
    settings.proxyConfiguration.port = 3128;
    settings.proxyConfiguration.authentication = {
        .enabled = true, .username = "proxyuser", .password = marker("proxy password")};
    settings.securityConfiguration.clientCertificate = {.enabled = true,
                                                        .certificatePath = "/tmp/client.pem",
                                                        .keyPath = "/tmp/client.key",
                                                        .passphrase = marker("certificate passphrase"),
                                                        .format = "PEM"};
    app->services().requestSettings->saveRequestSettings(made.front(), settings);

    const auto staging = app->services().environmentOffline->createEnvironmentOffline("Staging", workspaceId()).id;
    ASSERT_NO_FATAL_FAILURE(openEnvironment(staging, "Staging"));
    addVariable(QStringLiteral("envSecret"), QString::fromStdString(marker("secret environment row")), true);
    addVariable(QStringLiteral("apiKey"), QString::fromStdString(marker("environment row secret by its name")), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return storedVariables(staging).size() == 2; }, kLimitMs));

    EXPECT_TRUE(completed(syncNow()));
    EXPECT_TRUE(
        runEventLoopUntil([&] { return syncBase(app->holders().sync->state()).pendingChangesCount == 0; }, kLimitMs));
    close();

    // Everything went: the backend names each request.
    const auto names = namesKept(workspace);
    for (const auto& [name, fill] : requests) EXPECT_TRUE(std::ranges::find(names, name) != names.end()) << name;
    const auto kept = stateText();
    for (const auto& [place, value] : markers)
        for (const auto& [form, text] : testing::formsOf(value))
            EXPECT_EQ(kept.find(text), std::string::npos) << "the " << place << " " << form << " is in the backend";
    backend.stop();
}

// A raw body saved in one profile is sent by the other byte for byte: a sync never lays it out
// again, so a JSON body keeps its layout, a number wider than a double, an exponent, a trailing
// zero and a key given twice, and an XML body its comment, document type and blank element. What
// the API receives from each copy's "Send" is compared.
TEST_F(SharedWorkspaceSyncTest, ARawBodySentFromTheOtherProfileKeepsEverythingItHeld) {
    struct Case {
        std::string mode;
        std::string typed;
    };
    const std::vector<Case> cases{
        {"JSON",
         R"({"id":12345678901234567890123,"price":1.10,"e":1E2,"tag":"a","tag":"b","n":[0.1000000000000000055,{}]})"},
        {"XML", R"(<!DOCTYPE order><order><!-- gift --><note> </note><id>7</id></order>)"},
    };
    testkit::EchoServer api;
    api.start();
    backend.start();
    if (HasFatalFailure()) return;
    const auto shared = shareAWorkspace();
    if (HasFatalFailure() || shared.workspace == 0) return;
    openWorkspace(shared.organization, shared.workspace);
    if (HasFatalFailure()) return;

    const auto shop = add("Shop", NodeType::collection);
    std::vector<std::int64_t> requests;
    for (const auto& c : cases) {
        RequestData request{.url = api.baseUrl() + "/orders", .method = "POST"};
        request.body = Body{.type = BodyType::raw, .rawContent = c.typed, .rawMode = c.mode};
        requests.push_back(add(c.mode, NodeType::request, shop, request));
    }
    const auto sentBody = [&](std::int64_t id, const std::string& name) -> std::optional<std::string> {
        openRequest(id, name);
        // The strip may still show the tab opened before; the send goes from this request's own.
        TabContentWidget* tab = nullptr;
        const bool shown = runEventLoopUntil(
            [&] {
                auto* strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                tab = strip ? dynamic_cast<TabContentWidget*>(strip->shownContent()) : nullptr;
                return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading &&
                       tab->tabBloc().state().draft.body.rawMode == name;
            },
            kLimitMs);
        if (!shown) return std::nullopt;
        const auto before = api.requests().size();
        clickOn(tab->sendButton());
        if (!runEventLoopUntil([&] { return api.requests().size() > before; }, kLimitMs)) {
            ADD_FAILURE() << "nothing sent; stored: " << storedRequest(id).dump();
            return std::nullopt;
        }
        return api.requests().back().body;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sentBody(requests[i], cases[i].mode), cases[i].typed);
    EXPECT_TRUE(completed(syncNow()));
    close();

    open(bob);
    openWorkspace(shared.organization, shared.workspace);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/JSON", "Shop/XML"})) << ::testing::PrintToString(tree());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sentBody(requests[i], cases[i].mode), cases[i].typed) << cases[i].mode;
    close();
    backend.stop();
}

// A raw body keeps the bytes the user wrote through the steps that once laid it out again: the
// request's auth set to JWT and saved with Ctrl+S, a sign-up, "Import All" of the local data and
// the sync that follows. What the API receives from Send before and after, what the workspace
// database keeps, and what a second device of the account pulls and sends are the same 7 bytes.
TEST_F(SharedWorkspaceSyncTest, ARawBodyKeepsItsBytesThroughASaveASignUpAndTheImportOfLocalData) {
    const std::string typed = R"({"a":1})";
    testkit::EchoServer api;
    api.start();
    backend.start();
    if (HasFatalFailure()) return;
    open(ada);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::holds_alternative<CollectionLoaded>(app->holders().collections->state()); }, kLimitMs));
    const auto shop = add("Shop", NodeType::collection);
    RequestData request{.url = api.baseUrl() + "/orders", .method = "POST"};
    request.body = Body{.type = BodyType::raw, .rawContent = typed, .rawMode = "JSON"};
    const auto local = add("Echo", NodeType::request, shop, request);
    const auto sendFrom = [&](TabContentWidget* tab) -> std::optional<std::string> {
        if (!tab) return std::nullopt;
        const auto before = api.requests().size();
        clickOn(tab->sendButton());
        if (!runEventLoopUntil([&] { return api.requests().size() > before; }, kLimitMs)) return std::nullopt;
        return api.requests().back().body;
    };

    TabContentWidget* tab = openRequest(local, "Echo");
    ASSERT_TRUE(tab);
    testing::RequestTabApp::showSubTab(tab, TabContentWidget::kAuthTab);
    testing::RequestTabApp::choose(tab->authScreen()->findChild<QComboBox*>(QStringLiteral("authTypePicker")),
                                   QStringLiteral("JWT Token"));
    tab->activateWindow();
    QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto stored = storedRequest(local);
            return stored.is_object() && stored["auth"].value("type", std::string()) == "AuthType.jwt";
        },
        kLimitMs))
        << storedRequest(local).dump();
    EXPECT_EQ(sendFrom(tab), typed);

    bool imported = false;
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com", [&](QDialog& dialog) {
        if (dialog.objectName() != QLatin1String("localDataImportDialog")) return;
        clickOn(dialog.findChild<QWidget*>(QStringLiteral("importAll")));
        imported = runEventLoopUntil(
            [&] { return std::holds_alternative<LocalDataImported>(app->holders().localDataImport->state()); },
            kLimitMs);
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runEventLoopUntil([&] { return imported; }, kLimitMs));
    onDialog = {};
    EXPECT_TRUE(completed(syncNow()));
    std::optional<std::int64_t> echo;
    ASSERT_TRUE(runEventLoopUntil([&] { return (echo = nodeNamed("Echo")).has_value(); }, kLimitMs))
        << ::testing::PrintToString(tree());
    EXPECT_EQ(storedRequest(*echo)["body"].value("rawContent", std::string()), typed);
    EXPECT_EQ(sendFrom(openRequest(*echo, "Echo")), typed);
    const auto workspace = loadedWorkspace()->workspace.id;
    close();

    // The account on a second device pulls the request and sends it.
    Profile laptop;
    open(laptop);
    onSignInSheet([&](AuthGateSheet& sheet) {
        logInOnSheet(sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123!"));
    });
    chooseInProfileMenu(QStringLiteral("Log In"));
    ASSERT_TRUE(runEventLoopUntil([&] { return signedIn() != nullptr; }, kLimitMs));
    onDialog = {};
    ASSERT_TRUE(
        runEventLoopUntil([&] { return loadedWorkspace() && loadedWorkspace()->workspace.id == workspace; }, kLimitMs));
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(runEventLoopUntil([&] { return (echo = nodeNamed("Echo")).has_value(); }, kLimitMs))
        << ::testing::PrintToString(tree());
    EXPECT_EQ(storedRequest(*echo)["body"].value("rawContent", std::string()), typed);
    EXPECT_EQ(sendFrom(openRequest(*echo, "Echo")), typed);
    close();
    backend.stop();
}

// The backend stops while the machine's network stays up, and comes back: the application finds
// it again by itself and sends what waited, without a restart or a change of the interfaces.
TEST_F(SharedWorkspaceSyncTest, AnOutageOfTheBackendEndsWhenItComesBackAndWhatWaitedIsSent) {
    backend.start();
    if (HasFatalFailure()) return;
    open(ada);
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runEventLoopUntil([&] { return loadedWorkspace() != nullptr; }, kLimitMs));
    const auto personal = loadedWorkspace()->workspace.id;
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::holds_alternative<CollectionLoaded>(app->holders().collections->state()); }, kLimitMs));
    add("Orders", NodeType::collection);
    EXPECT_TRUE(completed(syncNow()));
    EXPECT_EQ(namesKept(personal), (std::vector<std::string>{"Orders"}));

    const int port = backend.port();
    backend.stop();
    rename("Orders", "Orders v2");
    EXPECT_TRUE(std::holds_alternative<SyncOffline>(syncNow()));
    EXPECT_EQ(syncDialogStatus().first, QStringLiteral("Offline"));

    backend.start(port);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            const auto& state = app->holders().sync->state();
            return !syncBase(state).isOffline && !std::holds_alternative<SyncOffline>(state) &&
                   syncBase(state).pendingChangesCount == 0;
        },
        kLimitMs))
        << "still offline or with changes waiting";
    EXPECT_EQ(namesKept(personal), (std::vector<std::string>{"Orders v2"}));
    close();
    backend.stop();
}

// A push cut off when the application closed (by a kill or an outage; here the backend was down)
// goes on by itself at the next start and sign-in, without a "Sync Now", and sends every change
// that was left. Until then no state of the sync reads as complete.
TEST_F(SharedWorkspaceSyncTest, ChangesLeftUnpushedAtCloseArePushedAtTheNextStartAndNeverShownAsComplete) {
    backend.start();
    if (HasFatalFailure()) return;
    open(ada);
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
    if (HasFatalFailure()) return;
    const auto personal = loadedWorkspace()->workspace.id;
    const auto orders = add("Orders", NodeType::collection);
    EXPECT_TRUE(completed(syncNow()));

    const int port = backend.port();
    backend.stop();
    constexpr int kRequests = 450;  // more than two pushes' worth
    for (int i = 0; i < kRequests; ++i)
        app->services().collections->createRequestInCollection(
            "Item " + std::to_string(i), orders, RequestData{.url = "https://shop.example/" + std::to_string(i)},
            personal);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return syncBase(app->holders().sync->state()).pendingChangesCount >= kRequests; }, kLimitMs))
        << syncBase(app->holders().sync->state()).pendingChangesCount;
    // The push is tried and cut off: the backend does not answer.
    EXPECT_FALSE(completed(syncNow()));
    close();

    backend.start(port);
    if (HasFatalFailure()) return;
    std::vector<std::string> shownAsComplete;
    std::unique_ptr<Subscription> listening;
    afterStart = [&] {
        listening = std::make_unique<Subscription>(app->holders().sync->listen([&](const SyncState& state) {
            const auto* done = std::get_if<SyncCompleted>(&state);
            if (done && done->pendingChangesCount > 0 &&
                statusCardContent(state, 0).title == QStringLiteral("Sync Complete"))
                shownAsComplete.push_back(done->summary() + " with " + std::to_string(done->pendingChangesCount) +
                                          " pending");
        }));
    };
    open(ada);
    ASSERT_TRUE(loadedWorkspace() && loadedWorkspace()->workspace.id == personal);
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            return syncBase(app->holders().sync->state()).pendingChangesCount == 0 &&
                   namesKept(personal).size() == kRequests + 1;
        },
        kLimitMs))
        << syncBase(app->holders().sync->state()).pendingChangesCount << " changes still pending, "
        << namesKept(personal).size() << " names kept";
    EXPECT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<SyncCompleted>(app->holders().sync->state()); },
                                  kLimitMs));
    EXPECT_TRUE(shownAsComplete.empty()) << ::testing::PrintToString(shownAsComplete);
    EXPECT_EQ(syncDialogStatus().first, QStringLiteral("Sync Complete"));
    listening.reset();
    afterStart = {};
    close();
    backend.stop();
}

// On a desktop without a keychain (D-Bus answers as it does when no session bus runs), a verified
// sign-up signs the user in, and a later "Log In" with the account on the other profile too.
TEST_F(SharedWorkspaceSyncTest, AVerifiedSignUpSignsInWithoutAKeychainAndTheAccountSignsInElsewhere) {
    backend.start();
    if (HasFatalFailure()) return;
    const Error noKeychain{"keychain",
                           "Could not open wallet: org.freedesktop.DBus.Error.NotSupported; Using X11 for "
                           "dbus-daemon autolaunch was disabled at compile time, set your "
                           "DBUS_SESSION_BUS_ADDRESS instead"};
    ada.keychain.failWith(noKeychain);
    bob.keychain.failWith(noKeychain);
    open(ada);
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(ada.credentials.inMemory());
    EXPECT_TRUE(runEventLoopUntil([&] { return loadedWorkspace() != nullptr; }, kLimitMs));
    close();

    // The same person on the other profile signs in with the password from the profile menu.
    open(bob);
    onSignInSheet([&](AuthGateSheet& sheet) {
        logInOnSheet(sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123!"));
    });
    chooseInProfileMenu(QStringLiteral("Log In"));
    ASSERT_TRUE(runEventLoopUntil([&] { return signedIn() != nullptr; }, kLimitMs))
        << authStateName(app->holders().auth->state());
    EXPECT_EQ(signedIn()->email, "ada@example.com");
    EXPECT_FALSE(noticeSaying(QStringLiteral("This account has been disabled")));
    onDialog = {};
    close();
    backend.stop();
}

}  // namespace
}  // namespace tolvo
