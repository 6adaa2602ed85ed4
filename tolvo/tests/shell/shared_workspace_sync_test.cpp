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

#include "presentation/account_setup/invitation_action_dialog.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "sign_in_fixture.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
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

// What one person's copy of the application keeps between its starts.
struct Profile {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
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
    void signUp(const QString& name, const std::string& email) {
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
        onDialog = {};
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
    std::int64_t add(const std::string& name, NodeType type, std::optional<std::int64_t> parent = std::nullopt) {
        std::optional<std::int64_t> created;
        std::optional<std::string> failed;
        const auto workspace = std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;
        std::optional<RequestData> request;
        if (type == NodeType::request) request = RequestData{.url = "https://shop.example/" + name, .method = "GET"};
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
        const auto id = nodeNamed(from);
        ASSERT_TRUE(id) << from;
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
};

TEST_F(SharedWorkspaceSyncTest, TwoProfilesShareAWorkspaceAndKeepEveryEditThroughAConflictAndABackendRestart) {
    backend.start();
    if (HasFatalFailure()) return;

    // Bob has an account first.
    open(bob);
    signUp(QStringLiteral("Bob Builder"), "bob@example.com");
    if (HasFatalFailure()) return;
    const auto bobId = signedIn()->id;
    close();

    // Ada signs up, makes an organization with a shared workspace and invites Bob.
    open(ada);
    signUp(QStringLiteral("Ada Lovelace"), "ada@example.com");
    if (HasFatalFailure()) return;
    app->holders().organizationList->add(CreateOrganization{.name = "Acme", .domain = std::nullopt});
    std::int64_t acme = 0;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* list = std::get_if<OrganizationListLoaded>(&app->holders().organizationList->state());
            if (!list) return false;
            for (const auto& o : list->organizations)
                if (o.name == "Acme") acme = o.id;
            return acme != 0;
        },
        kLimitMs));
    app->holders().invitations->add(
        CreateInvitation{.organizationId = acme, .email = "bob@example.com", .role = "member"});
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::holds_alternative<InvitationCreated>(app->holders().invitations->state()); }, kLimitMs));
    app->holders().workspaceList->add(
        CreateWorkspace{.name = "Shop API", .description = std::nullopt, .orgId = acme, .workspaceType = "shared"});
    const auto shared = workspaceNamed(acme, "Shop API");
    ASSERT_NE(shared, 0);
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
    ASSERT_NO_FATAL_FAILURE(clickNotification(NotificationType::invitation, [&] { return accepted; }));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* list = std::get_if<OrganizationListLoaded>(&app->holders().organizationList->state());
            return list && std::ranges::any_of(list->organizations, [&](const auto& o) { return o.id == acme; });
        },
        kLimitMs));
    close();

    // Ada lets Bob into the workspace as an editor and fills it.
    open(ada);
    auto added = std::async(std::launch::async, [&] {
        return app->services().accounts.workspaceRepository->addMember(shared, bobId, "editor");
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return added.wait_for(0ms) == std::future_status::ready; }, kLimitMs));
    ASSERT_TRUE(added.get().has_value());
    openWorkspace(acme, shared);
    if (HasFatalFailure()) return;
    const auto shop = add("Shop", NodeType::collection);
    add("List", NodeType::request, shop);
    add("Checkout", NodeType::request, shop);
    EXPECT_TRUE(completed(syncNow()));
    EXPECT_EQ(namesKept(shared), (std::vector<std::string>{"Checkout", "List", "Shop"}));

    // Bob sees Ada's collection, and his rename reaches the backend.
    open(bob);
    openWorkspace(acme, shared);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    ASSERT_TRUE(showsTree({"Shop/List", "Shop/Checkout"})) << ::testing::PrintToString(tree());
    rename("Checkout", "Pay");
    EXPECT_TRUE(completed(syncNow()));
    close();

    // Ada gets Bob's rename; then the backend stops while she works on.
    open(ada);
    openWorkspace(acme, shared);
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
    openWorkspace(acme, shared);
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
    openWorkspace(acme, shared);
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
    openWorkspace(acme, shared);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(completed(syncNow()));
    EXPECT_TRUE(runEventLoopUntil([&] { return sorted(tree()) == adaSees; }, kLimitMs))
        << ::testing::PrintToString(tree());
    close();
    EXPECT_EQ(namesKept(shared), (std::vector<std::string>{"Cancel", "List by Ada", "Pay", "Refund", "Shop v2"}));
    backend.stop();
}

}  // namespace
}  // namespace tolvo
