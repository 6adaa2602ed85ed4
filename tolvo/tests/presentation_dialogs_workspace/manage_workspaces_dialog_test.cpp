/*
 * Drives the workspace management dialog, its sections and the dialogs it opens with clicks and
 * keystrokes against a fake backend, then checks what the screen shows, what the backend received
 * and which workspace is current. The fixture owns the application-wide state and passes pointers
 * to it through deps(), so each dialog is a local of its test and dies before the fixture. A
 * nested modal dialog is answered by a driver that has to be installed before the click that opens
 * it. After an action a test calls settle() before it looks at results, because the state holders
 * answer asynchronously, and some steps also need the fixture's clock moved by hand.
 */
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/dialogs/workspace/add_workspace_member_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidgetAction>

#include "core/responses/response_file_manager.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_workspace_member_routes.h"
#include "testing/temp_dir.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for the sync a workspace switch would start: registering does nothing, and the first
// sync answers with a future that is already complete. A switch of the current workspace therefore
// never waits on a sync in these tests.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// A signed-in user on the fake backend with the application's current-workspace and
// current-organization holders; the dialog brings its own list, details and member holders.
struct ManageWorkspacesTest : ::testing::Test, AuthStack {
    // The sign-in comes first because the workspace database is asked for on behalf of the
    // signed-in user. The result of the second call is dropped; it is made for its effect alone.
    ManageWorkspacesTest() {
        signIn();
        manager.getCurrentWorkspaceDb();
    }
    // The driver is kept outside the fixture and may hold a lambda that captured `this` or locals
    // of the test, so it is replaced by an empty one first. The settling has to happen here in the
    // body, while the members that pending work refers to still exist; they are destroyed right
    // after it.
    ~ManageWorkspacesTest() override {
        ModalDialogs::setDriver({});
        currentProbe.settle();
        drain();
    }

    // The result holds pointers to fixture members and lambdas that capture `this`, so nothing
    // built from it may outlive the fixture. The lambdas read `keyed` and `reported` when they are
    // called, not when deps() runs, so a test may fill those maps up to the moment the dialog
    // asks. One clock serves both as the time source and as the timers, which lets clock.advance()
    // control both.
    ManageWorkspacesDependencies deps() {
        return {.repository = links.workspaceRepository,
                .history = history,
                .organizations = links.organizationRepository,
                .currentWorkspace = &current,
                .currentOrganization = &organization,
                .hasKey = [this](std::int64_t id) { return keyed.count(id) > 0; },
                .keyVersion = [this](std::int64_t id) -> std::optional<std::int64_t> {
                    // The count() test comes before keyed[id], since operator[] would otherwise
                    // insert version 0 and make hasKey answer true from then on. With keyed[team]
                    // = 3 this gives 3; for an id without an entry it gives an empty optional.
                    return keyed.count(id) ? keyed[id] : std::optional<std::int64_t>();
                },
                .encryptionEnabled = [this](std::int64_t id) -> std::optional<bool> {
                    // Three answers are possible: true, false, and empty when the server has said
                    // nothing. A missing entry must stay distinct from false, because the overview
                    // shows different texts for the two.
                    return reported.count(id) ? reported[id] : std::optional<bool>();
                },
                .requestExport = {},
                .clock = &clock,
                .timers = &clock};
    }
    // Every state holder of the dialog and the app's current workspace at rest.
    void settle(ManageWorkspacesDialog& d) {
        // One holder coming to rest can give work to another that was settled earlier in the same
        // pass: a deletion in the list, for example, also moves the current workspace. Hence the
        // repeated passes. The count is fixed and nothing checks that all is quiet afterwards, so
        // a longer chain of reactions would need more passes.
        for (int i = 0; i < 3; ++i) {
            BlocProbe<WorkspaceListBloc>(d.listBloc()).settle();
            BlocProbe<WorkspaceDetailsBloc>(d.detailsBloc()).settle();
            BlocProbe<WorkspaceMemberBloc>(d.memberBloc()).settle();
            currentProbe.settle();
            drain();
        }
    }
    // Titles of the info bars shown in `w`. Tests look for one title with contains() instead of
    // comparing the whole list, so a further bar on screen does not fail them.
    QStringList bars(QWidget* w) {
        QStringList out;
        for (auto* bar : shownInfoBars(w)) out << bar->title();
        return out;
    }
    // Replaces the field's content the way a user would: everything is selected, and the first key
    // typed overwrites the selection.
    void type(TextFieldWidget* field, const QString& text) {
        if (auto* line = field->lineEdit()) {
            line->selectAll();
            // keyClicks() with an empty string sends no key at all and would leave the selected
            // text in place, so clearing needs an explicit Backspace.
            if (text.isEmpty())
                QTest::keyClick(line, Qt::Key_Backspace);
            else
                QTest::keyClicks(line, text);
        } else {
            field->textEdit()->selectAll();
            QTest::keyClicks(field->textEdit(), text);
        }
        drain();
    }
    // Opens a member's actions menu and picks its entry at `index`.
    static void chooseAction(OverlayActionsMenu* menu, int index) {
        // The assertions here leave only this helper, not the calling test. After a failure the
        // test runs on without the choice made, and its later expectations fail as well.
        ASSERT_NE(menu, nullptr);
        static_cast<QAbstractButton*>(menu->trigger())->click();
        ASSERT_TRUE(menu->isOpen());
        std::vector<QWidget*> entries;
        // The index counts the panel's child widgets in the order Qt keeps them, with separators
        // left out. A member's menu is used with 0 for changing the role and 1 for removing, so a
        // new entry in front of these shifts the indexes the tests pass.
        for (QObject* child : menu->menuPanel()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->objectName() != QStringLiteral("separator"))
                entries.push_back(w);
        // Guards the access below. A negative index turns into a huge unsigned number in the cast
        // and is refused here too.
        ASSERT_GT(entries.size(), static_cast<std::size_t>(index));
        tap(entries[index]);
    }
    // Dereferences the result without a check, so the id has to belong to a workspace the
    // repository can deliver.
    Workspace fetch(std::int64_t id) { return *links.workspaceRepository->getWorkspace(id); }
    // Shows `dialog` on the details of `workspace`, switched to `section`, with its holders at rest;
    // the section's widget as S (null when it is another).
    template <class S>
    S* openSection(ManageWorkspacesDialog& dialog, std::int64_t workspace, ManageWorkspacesDialog::Section section) {
        // The details must be on show before a section can be chosen, and the section is read only
        // after settling, when loads that could still change it have ended. The returned widget
        // belongs to the dialog; callers check it for null before use.
        dialog.show();
        dialog.showDetails(fetch(workspace));
        dialog.selectSection(section);
        settle(dialog);
        return dynamic_cast<S*>(dialog.sectionWidget());
    }
    // The holders and context the dialog hands its sections, for a section or a member dialog
    // built on its own.
    struct SectionHolders {
        // The context keeps pointers to the three holders next to it, so an instance must stay
        // where it was built: a copy's context would still point into the source. No organization
        // is ever current here, and the callbacks for closing and for messages are empty, which
        // suits tests that look at a section or dialog without the surrounding window.
        explicit SectionHolders(ManageWorkspacesTest& test)
            : list{{.currentOrganizationId = [] { return std::optional<std::int64_t>(); },
                    .repository = test.links.workspaceRepository,
                    .history = test.history,
                    .clock = &test.clock,
                    .timers = &test.clock}},
              details{test.links.workspaceRepository},
              members{test.links.workspaceRepository, test.clock},
              context{.deps = test.deps(),
                      .list = &list,
                      .details = &details,
                      .members = &members,
                      .closeDialog = {},
                      .showSuccess = {},
                      .showError = {},
                      .showWarning = {}} {}
        // Members are initialised in the order of declaration, so the three holders stay above
        // `context`, which takes their addresses, and are destroyed after it.
        WorkspaceListBloc list;
        WorkspaceDetailsBloc details;
        WorkspaceMemberBloc members;
        WorkspaceDialogContext context;
    };

    // The order of the next three members matters: the file manager needs the directory's path,
    // and the history keeps a pointer to the file manager. Destruction runs in reverse, so the
    // directory goes last.
    testkit::TempDir responses;
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    testkit::FakeWorkspaceMembers wsMembers{backend, orgs};
    // The application's current workspace, shared by all dialogs of a test. Tests read its state
    // to see where a creation or deletion has moved it.
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    // Refers to `current` and so has to be declared after it.
    BlocProbe<CurrentWorkspaceBloc> currentProbe{current};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // Workspace id to key version. The presence of an entry is itself the answer to hasKey, so a
    // workspace without a key must have no entry rather than a zero.
    std::map<std::int64_t, std::int64_t> keyed;
    std::map<std::int64_t, bool> reported;  // what the server said of each workspace's encryption
};

// Checks the free helpers without a dialog or a signed-in user, hence a plain TEST instead of the
// fixture.
TEST(WorkspaceDialogHelpers, ColoursDatesAndOrder) {
    EXPECT_EQ(parseWorkspaceColor(QStringLiteral("#3A7BD5")), QColor(0x3A, 0x7B, 0xD5));
    EXPECT_EQ(parseWorkspaceColor(QStringLiteral("3A7BD5")), QColor(0x3A, 0x7B, 0xD5));
    // Eight digits are read with the alpha first: 80 is the alpha and FF0000 the red. QColor's
    // constructor takes alpha last, which is why the numbers change places.
    EXPECT_EQ(parseWorkspaceColor(QStringLiteral("80FF0000")), QColor(0xFF, 0, 0, 0x80));
    // Text that is not a hex colour gives the default 0078D4, even a name that Qt itself would
    // understand.
    EXPECT_EQ(parseWorkspaceColor(QStringLiteral("blue")), QColor(0x00, 0x78, 0xD4));
    // The date is the one in the timestamp's own offset. In UTC this moment is already 04:30 on
    // March 8, so a conversion before formatting would show the wrong day.
    EXPECT_EQ(formatWorkspaceDate(QStringLiteral("2025-03-07T23:30:00-05:00")), QStringLiteral("Mar 7, 2025"));
    // Text that cannot be read as a date comes back unchanged instead of as an empty string.
    EXPECT_EQ(formatWorkspaceDate(QStringLiteral("yesterday")), QStringLiteral("yesterday"));
    Workspace a, b, c;
    a.name = "Zed";
    a.createdAt = "2025-01-01T00:00:00Z";
    b.name = "Alpha";
    b.createdAt = "2026-01-01T00:00:00Z";
    c.name = "Beta";
    c.createdAt = "not a date";
    // Zed is older than Alpha, so it comes first although both the input order and the alphabet
    // would put it last.
    const auto sorted = workspacesInCreationOrder({b, a});
    EXPECT_EQ(sorted[0].name, "Zed");
    EXPECT_EQ(workspacesInCreationOrder({c, b})[0].name, "Alpha");  // unreadable: by name
}

// Follows a creation through all its effects: the success message, the new card in the list, and
// the new workspace becoming the current one.
TEST_F(ManageWorkspacesTest, TheListShowsTheWorkspacesAndCreatesANewOne) {
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    dialog.show();
    settle(dialog);
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Manage Workspaces"));
    ASSERT_EQ(dialog.cardNames(), QStringList{QStringLiteral("Mine")});
    EXPECT_TRUE(dialog.statusText().startsWith(QStringLiteral("Updated "))) << dialog.statusText().toStdString();
    ASSERT_NE(dialog.deleteButton(mine), nullptr);  // the owner may delete

    // Installed before the click on the create button, since that click opens the dialog this
    // lambda has to answer. A failed assertion in it leaves the lambda only.
    ModalDialogs::setDriver([this](QDialog& d) {
        auto* create = dynamic_cast<CreateWorkspaceDialog*>(&d);
        ASSERT_NE(create, nullptr);
        QTest::keyClicks(create->nameField()->lineEdit(), QStringLiteral("Second Space"));
        create->createButton()->click();
        // The creation runs asynchronously, so the driver keeps the event loop turning until the
        // dialog has closed itself, for at most ten seconds. A timeout is not reported here; the
        // expectations after the click would catch it.
        runEventLoopUntil([&] { return !create->isVisible(); }, 10000);
    });
    dialog.createButton()->click();
    settle(dialog);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Workspace \"Second Space\" created successfully!")))
        << bars(&dialog).join(u'|').toStdString();
    EXPECT_TRUE(dialog.cardNames().contains(QStringLiteral("Second Space")));
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current.state());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->workspace.name, "Second Space");
}

// Covers a refused confirmation, an accepted one and the deletion of the last workspace, in that
// order. Each part builds on the state the one before left behind.
TEST_F(ManageWorkspacesTest, DeletingAWorkspaceNeedsTheTypedWordAndMovesTheCurrentWorkspace) {
    const auto first = orgs.addWorkspace("First", std::nullopt, user.id);
    const auto second = orgs.addWorkspace("Second", std::nullopt, user.id);
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    dialog.show();
    settle(dialog);  // the list stores the workspaces on this device
    current.add(SelectWorkspace{first});
    settle(dialog);
    ASSERT_TRUE(std::holds_alternative<CurrentWorkspaceLoaded>(current.state()));
    ASSERT_EQ(dialog.cardNames().size(), 2);

    // A wrong word keeps the button off and nothing is sent.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
        ASSERT_NE(confirm, nullptr);
        // The workspace's own name is typed on purpose: only the confirmation word may switch the
        // button on, not the name of what is being deleted.
        QTest::keyClicks(confirm->input(), QStringLiteral("First"));
        EXPECT_TRUE(confirm->deleteButton()->isInactive());
    });
    tap(dialog.deleteButton(first));
    settle(dialog);
    // The request log is the real proof that nothing happened; an unchanged list alone could not
    // show that no request had gone out.
    EXPECT_TRUE(backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(first)).empty());

    // The word in capitals with blanks around it confirms.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
        // The comparison trims blanks and ignores case; the settings test confirms with "delete"
        // in small letters.
        QTest::keyClicks(confirm->input(), QStringLiteral("  DELETE "));
        confirm->deleteButton()->click();
    });
    tap(dialog.deleteButton(first));
    settle(dialog);
    // Exactly one request, counted over the whole test: the refused attempt added none and the
    // confirmed one did not send twice.
    EXPECT_EQ(backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(first)).size(), 1u);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Workspace deleted successfully")));
    EXPECT_EQ(dialog.cardNames(), QStringList{QStringLiteral("Second")});
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current.state());
    ASSERT_NE(loaded, nullptr);
    // The deleted workspace was the current one, so the application must have moved to the one
    // that is left.
    EXPECT_EQ(loaded->workspace.id, second);

    // The current and last workspace gone: the dialog closes without a message.
    tap(dialog.deleteButton(second));
    // The driver of the previous deletion is still installed and confirms this one as well.
    settle(dialog);
    EXPECT_FALSE(dialog.isVisible());
}

// Checks which entries the side panel offers for a role and a kind of workspace, with a record
// made up on the spot and never added to the backend.
TEST_F(ManageWorkspacesTest, TheSidePanelFollowsTheRoleAndTheKind) {
    struct Case {
        const char* type;
        const char* role;
        QStringList entries;
    };
    // Two conditions meet here. Members appears for a shared workspace from editor upwards, so a
    // viewer does not get it and neither does the manager of a non-shared one. Settings depends on
    // the role: manager and owner have it, editor and viewer do not.
    const Case cases[] = {
        {"shared", "viewer", {QStringLiteral("Overview")}},
        {"shared", "editor", {QStringLiteral("Overview"), QStringLiteral("Members")}},
        {"non-shared", "manager", {QStringLiteral("Overview"), QStringLiteral("Settings")}},
        {"shared", "owner", {QStringLiteral("Overview"), QStringLiteral("Members"), QStringLiteral("Settings")}},
    };
    for (const auto& c : cases) {
        Workspace ws;
        ws.id = 4242;
        ws.name = "Probe";
        ws.workspaceType = c.type;
        ws.myRole = c.role;
        ManageWorkspacesDialog dialog(deps(), ws, nullptr);
        dialog.show();
        // Read before settle(), so the panel has to be right from the record passed in, without
        // waiting for a load.
        EXPECT_EQ(dialog.sectionEntries(), c.entries) << c.type << " " << c.role;
        EXPECT_EQ(dialog.backButton(), nullptr);  // opened on one workspace: no way back
        EXPECT_FALSE(dialog.createButton()->isVisible());
        // Lets the work this dialog started finish before the dialog is destroyed at the end of
        // the round.
        settle(dialog);
    }
}

// Opens the details directly, then walks from the overview to the members and back to the list,
// all in one dialog.
TEST_F(ManageWorkspacesTest, TheOverviewShowsTheWorkspaceItsKeysAndItsFirstMembers) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    const auto team = orgs.addWorkspace("Team", acme, user.id, "shared");
    // Four members are added so that the overview, which lists three names, has more than it can
    // show.
    for (int i = 0; i < 4; ++i)
        wsMembers.addMember(team,
                            {.userId = 70 + i, .name = "M" + std::to_string(i), .email = "m@x.io", .role = "editor"});
    // Set before the dialog opens; the overview then shows it as "Key Version: v3".
    keyed[team] = 3;
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    dialog.showDetails(fetch(team));
    dialog.show();
    // Waits for the loaded state itself, because a page read too early would lack the members. On
    // a timeout the streamed lambda adds the error's message or, if the holder is in another
    // state, the index of that state.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::holds_alternative<WorkspaceDetailsLoaded>(dialog.detailsBloc().state()); }, 30000))
        << [&] {
               const auto* error = std::get_if<WorkspaceDetailsError>(&dialog.detailsBloc().state());
               return error ? error->message : "state " + std::to_string(dialog.detailsBloc().state().index());
           }();
    settle(dialog);
    auto* page = dynamic_cast<WorkspaceOverviewPage*>(dialog.sectionWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Team"));
    EXPECT_TRUE(page->badgeTexts().contains(QStringLiteral("Owner")));
    EXPECT_TRUE(page->badgeTexts().contains(QStringLiteral("Shared")));
    EXPECT_EQ(page->detailValue(QStringLiteral("Sync")), QStringLiteral("Automatic (Last Write Wins)"));
    // Nothing was put in `reported`, so holding a key is enough to show the encryption as active.
    EXPECT_EQ(page->securityRows(), (QStringList{QStringLiteral("Encryption: AES-256-GCM"),
                                                 QStringLiteral("Key Version: v3"), QStringLiteral("Status: Active")}));
    ASSERT_TRUE(page->showsRecentMembers());
    EXPECT_EQ(page->recentMemberNames().size(), 3);
    page->viewAllButton()->click();
    drain();
    EXPECT_EQ(dialog.section(), ManageWorkspacesDialog::Section::members);
    EXPECT_NE(dynamic_cast<WorkspaceMembersSection*>(dialog.sectionWidget()), nullptr);
    // The back button exists here because the dialog was built without a workspace of its own; one
    // built for a single workspace has none.
    tap(dialog.backButton());
    EXPECT_EQ(dialog.view(), ManageWorkspacesDialog::View::list);
    settle(dialog);
}

// Runs through what the server reported and whether a key is held. A report decides when there is
// one; without a report, a held key counts as proof of encryption; with neither, the page says
// that it does not know.
TEST_F(ManageWorkspacesTest, TheOverviewSaysWhatIsKnownOfTheWorkspacesEncryption) {
    struct Case {
        std::optional<bool> reported;
        bool keyed;
        const char* title;
        QStringList rows;
    };
    // A missing key changes two rows: the status becomes Pending, and the key version row
    // disappears instead of showing an empty value.
    const std::vector<Case> cases = {
        {true,
         true,
         "End-to-End Encrypted",
         {QStringLiteral("Encryption: AES-256-GCM"), QStringLiteral("Key Version: v2"),
          QStringLiteral("Status: Active")}},
        {true,
         false,
         "End-to-End Encrypted",
         {QStringLiteral("Encryption: AES-256-GCM"), QStringLiteral("Status: Pending")}},
        // The record says "enabled" for every workspace; the server's word at sync wins.
        {false, false, "Not End-to-End Encrypted", {QStringLiteral("Encryption: None")}},
        {std::nullopt,
         true,
         "End-to-End Encrypted",
         {QStringLiteral("Encryption: AES-256-GCM"), QStringLiteral("Key Version: v2"),
          QStringLiteral("Status: Active")}},
        {std::nullopt,
         false,
         "Encryption Not Yet Known",
         {QStringLiteral("Encryption: Unknown"), QStringLiteral("Status: Pending")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case adds a workspace of its own. The two maps are not cleared between rounds, so a
        // shared id would carry one case's answers into the next.
        const Workspace ws = fetch(orgs.addWorkspace("Space", std::nullopt, user.id));
        // An unreported case must leave no entry, since the absence is what deps() turns into an
        // empty answer.
        if (c.reported) reported[ws.id] = *c.reported;
        if (c.keyed) keyed[ws.id] = 2;
        ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
        dialog.showDetails(ws);
        dialog.show();
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return std::holds_alternative<WorkspaceDetailsLoaded>(dialog.detailsBloc().state()); }, 30000));
        settle(dialog);
        auto* page = dynamic_cast<WorkspaceOverviewPage*>(dialog.sectionWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->securityTitle(), QLatin1String(c.title));
        EXPECT_EQ(page->securityRows(), c.rows);
    }
}

// Takes one member list through search, role change, adding and removal. The steps depend on each
// other: the counts and positions checked later include the changes made earlier.
TEST_F(ManageWorkspacesTest, MembersAreSearchedRoleChangedRemovedAndAdded) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    // Carol and Dan belong to the organization but not yet to the workspace, which makes them the
    // candidates the add dialog can offer.
    orgs.addMember(acme, 81, "member", "Carol New", "carol@x.io");
    orgs.addMember(acme, 82, "member", "Dan New", "dan@x.io");
    const auto team = orgs.addWorkspace("Team", acme, user.id, "shared");
    wsMembers.addMember(team, {.userId = user.id, .name = "Ada", .email = user.email, .role = "owner"});
    wsMembers.addMember(team, {.userId = 71, .name = "Bob", .email = "bob@x.io", .role = "editor"});
    wsMembers.knowUser(81, "Carol New", "carol@x.io");
    wsMembers.knowUser(82, "Dan New", "dan@x.io");
    // Puts the organization on this device. Without it the add dialog could not cache the
    // organization's members and would end in its error view, as the retry test shows.
    ASSERT_TRUE(links.organizationRepository->listOrganizations().has_value());  // as the picker has
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    auto* section = openSection<WorkspaceMembersSection>(dialog, team, ManageWorkspacesDialog::Section::members);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->countBadge()->text(), QStringLiteral("2 Active"));
    // The user is the owner here, and the owner's row has no actions menu; Bob's row has one.
    EXPECT_EQ(section->actionsFor(user.id), nullptr);  // nothing on the owner
    ASSERT_NE(section->actionsFor(71), nullptr);
    // The search ignores case: BOB finds Bob.
    type(section->searchField(), QStringLiteral("BOB"));
    EXPECT_EQ(section->shownMembers(), QStringList{QStringLiteral("Bob")});
    type(section->searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(section->shownMembers().isEmpty());
    // Clears the search so that Bob's row is on show again for the steps that follow.
    type(section->searchField(), QString());

    // Change Bob's role through the role cards.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* roles = dynamic_cast<ChangeRoleDialog*>(&d);
        ASSERT_NE(roles, nullptr);
        EXPECT_TRUE(roles->saveButton()->isInactive());  // nothing changed yet
        tap(roles->card(QStringLiteral("manager")));
        roles->saveButton()->click();
    });
    chooseAction(section->actionsFor(71), 0);
    settle(dialog);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Member role updated successfully")));
    // Position 1 is Bob, who was added after the owner.
    EXPECT_EQ(wsMembers.members(team)[1].role, "manager");

    // Add two organization members with one role.
    ModalDialogs::setDriver([this, &dialog](QDialog& d) {
        auto* add = dynamic_cast<AddWorkspaceMemberDialog*>(&d);
        ASSERT_NE(add, nullptr);
        // The candidates load asynchronously, so the rows can be asked for only once loading has
        // ended.
        ASSERT_TRUE(runEventLoopUntil([&] { return !add->isLoading(); }, 10000));
        // The message is streamed only when the assertion fails, that is, when there is an error
        // to dereference.
        ASSERT_FALSE(add->loadError()) << add->loadError()->toStdString();
        EXPECT_EQ(add->addButton()->props().text, QStringLiteral("Add Members"));
        EXPECT_EQ(add->defaultRole(), WorkspaceRole::viewer);
        ASSERT_NE(add->memberRow(81), nullptr);
        EXPECT_EQ(add->memberRow(user.id), nullptr);  // already in the workspace
        tap(add->memberRow(81));
        tap(add->memberRow(82));
        // The caption counts the selection: "Add Members" with nobody selected, "Add 2 Members"
        // with two.
        EXPECT_EQ(add->addButton()->props().text, QStringLiteral("Add 2 Members"));
        // Chosen after the two rows were tapped, yet it applies to both: in this mode one role
        // covers the whole selection.
        tap(add->roleSegment(WorkspaceRole::editor));
        add->addButton()->click();
        runEventLoopUntil([&] { return !add->isVisible(); }, 20000);
        (void)dialog;
    });
    tap(section->addButton());
    settle(dialog);
    // Timers of the dialog run on the fixture's clock and do not fire by waiting. The first
    // settle() ends the requests, the step of one second lets delayed work come due, and the
    // second settle() ends what that work started.
    clock.advance(1s);
    settle(dialog);
    const auto after = wsMembers.members(team);
    // Two members were there and two were added. The new ones stand at the end, at positions 2 and
    // 3.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2].role, "editor");
    EXPECT_EQ(after[3].role, "editor");

    // Remove Bob after the confirmation.
    section = dynamic_cast<WorkspaceMembersSection*>(dialog.sectionWidget());
    // The section is looked up again instead of reusing the earlier pointer, which would dangle if
    // the dialog has built a new section after the additions.
    ASSERT_NE(section, nullptr);
    ModalDialogs::setDriver([](QDialog& d) {
        // The confirmation is found by its button's caption. If the button is missing nothing is
        // clicked, and the checks on the message and the count fail.
        if (auto* remove = buttonWidgetWithText(d, QStringLiteral("Remove"))) remove->click();
    });
    chooseAction(section->actionsFor(71), 1);
    settle(dialog);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Member removed from workspace")));
    // Four members less Bob leaves three.
    EXPECT_EQ(wsMembers.members(team).size(), 3u);
}

// Picks `caption` in a drop-down the way a user does: a click opens its menu, a click on the entry
// chooses it.
void chooseInDropdown(DropdownControl* dropdown, const QString& caption) {
    // As in any helper that returns void, an assertion here ends the helper and not its caller.
    ASSERT_NE(dropdown, nullptr);
    tap(dropdown);
    ASSERT_NE(dropdown->menu(), nullptr);
    // The menu may appear only after the event loop has run, and a click on an entry that is not
    // visible yet would be lost.
    ASSERT_TRUE(runEventLoopUntil([&] { return dropdown->menu()->isVisible(); }, 5000));
    // Has to match the order of the entries in the menu, because the position is worked out from
    // this list and not from the entries' texts.
    const auto captions = QStringList{QStringLiteral("Manager"), QStringLiteral("Editor"), QStringLiteral("Viewer")};
    const auto actions = dropdown->menu()->actions();
    // The menu may lack roles at its front that the user cannot give. With all three entries
    // nothing is taken off and Editor is at 1. With two, one is taken off: Editor is at 0 and
    // Manager at -1, which the next assertion refuses. An unknown caption also ends below zero.
    const auto index = captions.indexOf(caption) - (captions.size() - actions.size());
    ASSERT_GE(index, 0);
    // The cast is unchecked and relies on the menu being built from widget actions. The click goes
    // to the entry's own widget, at its centre.
    auto* entry = static_cast<QWidgetAction*>(actions[index])->defaultWidget();
    QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
    drain();
}

// Switches between one role for all and a role per member several times, to show which choices
// survive. The roles stored at the end prove that what the dialog showed is also what it sent.
TEST_F(ManageWorkspacesTest, CustomRolesGiveEachMemberItsOwnRoleAndTheUniformRoleResetsThem) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    orgs.addMember(acme, 81, "member", "Carol New", "carol@x.io");
    orgs.addMember(acme, 82, "member", "Dan New", "dan@x.io");
    orgs.addMember(acme, 83, "member", "Eve New", "eve@x.io");
    const auto team = orgs.addWorkspace("Team", acme, user.id, "shared");
    wsMembers.addMember(team, {.userId = user.id, .name = "Ada", .email = user.email, .role = "owner"});
    for (auto [id, name, mail] : {std::tuple{81, "Carol New", "carol@x.io"}, std::tuple{82, "Dan New", "dan@x.io"},
                                  std::tuple{83, "Eve New", "eve@x.io"}})
        wsMembers.knowUser(id, name, mail);
    ASSERT_TRUE(links.organizationRepository->listOrganizations().has_value());
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    auto* section = openSection<WorkspaceMembersSection>(dialog, team, ManageWorkspacesDialog::Section::members);
    ASSERT_NE(section, nullptr);

    ModalDialogs::setDriver([](QDialog& d) {
        auto* add = dynamic_cast<AddWorkspaceMemberDialog*>(&d);
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(runEventLoopUntil([&] { return !add->isLoading(); }, 10000));
        // The user is the owner and may give every role below that. In the retry test a manager
        // gets only editor and viewer.
        EXPECT_EQ(add->availableRoles(),
                  (std::vector{WorkspaceRole::manager, WorkspaceRole::editor, WorkspaceRole::viewer}));
        tap(add->customButton());
        EXPECT_TRUE(add->customRolesHint()->isVisible());  // nobody selected yet
        // The shared role buttons make no sense while each member has its own role, so they are
        // hidden in this mode.
        EXPECT_FALSE(add->roleSegment(WorkspaceRole::editor)->isVisible());
        tap(add->uniformButton());
        tap(add->roleSegment(WorkspaceRole::editor));
        tap(add->memberRow(81));
        tap(add->memberRow(82));
        tap(add->memberRow(83));
        tap(add->customButton());
        drain();
        EXPECT_FALSE(add->customRolesHint()->isVisible());
        // Dan becomes a manager, Eve a viewer; then the uniform role is chosen again for all.
        chooseInDropdown(add->memberRoleDropdown(82), QStringLiteral("Manager"));
        chooseInDropdown(add->memberRoleDropdown(83), QStringLiteral("Viewer"));
        // The individual choice shows at once in the member's own drop-down.
        EXPECT_EQ(add->memberRoleDropdown(82)->caption(), QStringLiteral("Manager"));
        // Going back to the uniform role and picking viewer discards Dan's manager role, so
        // returning to the custom mode shows him as Viewer.
        tap(add->uniformButton());
        tap(add->roleSegment(WorkspaceRole::viewer));
        tap(add->customButton());
        drain();
        EXPECT_EQ(add->memberRoleDropdown(82)->caption(), QStringLiteral("Viewer"));
        // Per member once more; a member deselected and selected again takes the uniform role.
        chooseInDropdown(add->memberRoleDropdown(81), QStringLiteral("Editor"));
        chooseInDropdown(add->memberRoleDropdown(82), QStringLiteral("Manager"));
        chooseInDropdown(add->memberRoleDropdown(83), QStringLiteral("Editor"));
        // Two taps: the first deselects Eve and drops the Editor role just given to her, the
        // second selects her again with the uniform role, still viewer from before.
        tap(add->memberRow(83));
        tap(add->memberRow(83));
        drain();
        EXPECT_EQ(add->memberRoleDropdown(83)->caption(), QStringLiteral("Viewer"));
        EXPECT_EQ(add->addButton()->props().text, QStringLiteral("Add 3 Members"));
        add->addButton()->click();
        runEventLoopUntil([&] { return !add->isVisible(); }, 20000);
    });
    tap(section->addButton());
    settle(dialog);
    clock.advance(1s);
    settle(dialog);
    // Collected by user id so that the check does not depend on the order in which the members
    // were added.
    std::map<std::int64_t, std::string> roles;
    for (const auto& m : wsMembers.members(team)) roles[m.userId] = m.role;
    // Carol and Dan keep the roles chosen last in their drop-downs, Eve has the uniform role after
    // being selected anew, and the owner is untouched.
    EXPECT_EQ(roles, (std::map<std::int64_t, std::string>{
                         {user.id, "owner"}, {81, "editor"}, {82, "manager"}, {83, "viewer"}}));
}

// The failure is produced by a missing precondition, not by a backend error, so the test can
// repair it and use Retry on the same dialog.
TEST_F(ManageWorkspacesTest, AMemberLoadThatThrowsEndsInTheErrorViewAndRetries) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    orgs.addMember(acme, 81, "member", "Carol New", "carol@x.io");
    SectionHolders holders(*this);
    WorkspaceDialogContext& context = holders.context;
    // The organization is not on this device yet: caching its members fails.
    AddWorkspaceMemberDialog dialog(context, 9, acme, {}, WorkspaceRole::manager, nullptr);
    dialog.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isLoading(); }, 10000));
    ASSERT_TRUE(dialog.loadError());
    EXPECT_TRUE(dialog.loadError()->startsWith(QStringLiteral("Failed to load organization members: ")));
    // The roles on offer follow from the user's own role, here manager, and are there even though
    // the member load failed.
    EXPECT_EQ(dialog.availableRoles(), (std::vector{WorkspaceRole::editor, WorkspaceRole::viewer}));
    // Supplies what the first load lacked: listing the organizations stores them on this device.
    ASSERT_TRUE(links.organizationRepository->listOrganizations().has_value());
    auto* retry = buttonWidgetWithText(dialog, QStringLiteral("Retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Both conditions are needed. The old error is still set until the retry takes effect, so
    // waiting for the end of loading alone could stop at the state before it.
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isLoading() && !dialog.loadError(); }, 10000));
    EXPECT_NE(dialog.memberRow(81), nullptr);
}

// Edits and then deletes one workspace, so the deletion at the end also runs on a form that has
// just been saved.
TEST_F(ManageWorkspacesTest, SettingsSaveTheNameAndDescriptionAndRefuseBadNames) {
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    current.add(SelectWorkspace{mine});
    currentProbe.settle();
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    auto* settings = openSection<WorkspaceSettingsSection>(dialog, mine, ManageWorkspacesDialog::Section::settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->saveButton()->isInactive());  // unchanged
    type(settings->nameField(), QStringLiteral("X"));
    // The button is active although the name is bad: the name is checked on pressing it, and the
    // error appears at the field.
    settings->saveButton()->click();
    drain();
    EXPECT_EQ(settings->nameError(), QStringLiteral("Name must be at least 2 characters"));
    type(settings->nameField(), QStringLiteral("  Renamed "));
    // Typing an acceptable name removes the error at once, without another press of the button.
    EXPECT_FALSE(settings->nameError());
    type(settings->descriptionField(), QStringLiteral(" About it "));
    settings->saveButton()->click();
    settle(dialog);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Workspace updated successfully")));
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Renamed"));
    // Read back through the repository to show that the trimmed texts were stored, not merely
    // displayed.
    EXPECT_EQ(fetch(mine).name, "Renamed");
    EXPECT_EQ(fetch(mine).description, "About it");

    // Deleting from the danger zone closes the dialog.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
        ASSERT_NE(confirm, nullptr);
        QTest::keyClicks(confirm->input(), QStringLiteral("delete"));
        confirm->deleteButton()->click();
    });
    // Looked up again after the save, since the dialog may have put a new section in place of the
    // old one.
    settings = dynamic_cast<WorkspaceSettingsSection*>(dialog.sectionWidget());
    ASSERT_NE(settings, nullptr);
    settings->dangerZone()->actionButton()->click();
    settle(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(mine)).size(), 1u);
}

// Guards the keyboard user: after a save the focus must not slide on to the delete button, where
// another press of Space would start a deletion.
TEST_F(ManageWorkspacesTest, SaveChangesPressedKeepsTheFocusInTheFormAndOffTheDeleteButton) {
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    current.add(SelectWorkspace{mine});
    currentProbe.settle();
    ManageWorkspacesDialog dialog(deps(), std::nullopt, nullptr);
    dialog.show();
    dialog.activateWindow();
    // A widget reports hasFocus() only in an active window, so the window is activated and waited
    // for before any check on the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.showDetails(fetch(mine));
    dialog.selectSection(ManageWorkspacesDialog::Section::settings);
    settle(dialog);
    auto* settings = dynamic_cast<WorkspaceSettingsSection*>(dialog.sectionWidget());
    ASSERT_NE(settings, nullptr);
    type(settings->nameField(), QStringLiteral("Renamed"));
    ASSERT_FALSE(settings->saveButton()->isInactive());
    // Tabbed to and pressed: the button turns off under the focus.
    settings->saveButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settings->saveButton()->hasFocus());
    // Space presses the focused button, which makes this the keyboard path; click() would not show
    // what happens to the focus.
    QTest::keyClick(settings->saveButton(), Qt::Key_Space);
    settle(dialog);
    ASSERT_EQ(fetch(mine).name, "Renamed");
    settings = dynamic_cast<WorkspaceSettingsSection*>(dialog.sectionWidget());
    ASSERT_NE(settings, nullptr);
    auto* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus may sit on the button itself or on a child inside it, so both are excluded.
    EXPECT_FALSE(settings->dangerZone()->actionButton() == focused ||
                 settings->dangerZone()->actionButton()->isAncestorOf(focused));
    // The name field is a composite whose inner editor takes the focus, so the check asks for an
    // ancestor and not for the field itself.
    EXPECT_TRUE(settings->nameField()->isAncestorOf(focused)) << focused->objectName().toStdString();
}

// Builds the sections on their own from a made-up record with the role editor. The side panel
// offers such a user no settings entry, so the read-only form is reached here without the dialog.
TEST_F(ManageWorkspacesTest, AViewerSeesReadOnlySettingsAndNoMemberActions) {
    const auto acme = orgs.addOrganization("Acme", 9);
    orgs.addMember(acme, user.id, "member", user.fullName, user.email);
    Workspace ws;
    ws.id = 777;
    ws.name = "Theirs";
    ws.orgId = acme;
    ws.workspaceType = "shared";
    ws.myRole = "editor";
    SectionHolders holders(*this);
    WorkspaceDialogContext& context = holders.context;
    WorkspaceSettingsSection settings(context, ws, {});
    settings.show();
    // No save button is created at all, in contrast to the owner's form, where it exists and is
    // inactive until something changes.
    EXPECT_EQ(settings.saveButton(), nullptr);
    EXPECT_FALSE(settings.nameField()->isEnabled());
    ASSERT_NE(settings.readOnlyNote(), nullptr);
    // The danger zone itself is still there, but without its button.
    EXPECT_EQ(settings.dangerZone()->actionButton(), nullptr);
    WorkspaceMembersSection section(context, ws, {{71, "Bob", "bob@x.io", "viewer", {}}});
    EXPECT_EQ(section.addButton(), nullptr);
    // An editor may see the members, yet gets neither the add button nor a menu on any row, not
    // even for a viewer such as Bob.
    EXPECT_EQ(section.actionsFor(71), nullptr);
    // The same record as a non-shared workspace: the members section then carries a note, found by
    // its object name.
    ws.workspaceType = "non-shared";
    WorkspaceMembersSection privateOne(context, ws, {});
    EXPECT_NE(privateOne.findChild<QWidget*>(QStringLiteral("privateWorkspaceNote")), nullptr);
}

}  // namespace
}  // namespace tolvo::testing
