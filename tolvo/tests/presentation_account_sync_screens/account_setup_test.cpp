/*
 * Drives the account setup dialogs as a user would, by typing and clicking, and checks what they
 * show, send and store. A click passes an event to a bloc, which works against the fake backend or
 * a local database; the test then settles the bloc's probe and drains the event loop before it
 * looks at the widgets. The workspace, organization and invitation tests build on one signed-in
 * fixture, while the import tests have their own with database files. Confirmation dialogs are
 * answered through a shared driver that has to be installed before the click and is cleared when
 * the fixture goes.
 */
#include "presentation/account_setup/account_setup.h"
#include "presentation/account_setup/invitation_action_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/temp_dir.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Replaces workspace synchronisation: registering does nothing, and the initial sync returns a
// future that is already complete, so making a workspace current never waits for a sync.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// A signed-in user on the fake backend with the app's workspace list and current-workspace holders.
struct SetupTest : ::testing::Test, AuthStack {
    // This body runs after the blocs and probes below are built, but before the members of a
    // derived fixture. The auth bloc of the initial setup fixture therefore finds the user signed
    // in.
    SetupTest() {
        signIn();
        manager.getCurrentWorkspaceDb();
    }
    ~SetupTest() override {
        // The driver is shared beyond this fixture, so it is cleared lest one test's answers reach
        // the next test's dialogs. The probes settle here because the blocs still exist; members
        // are destroyed after this body.
        ModalDialogs::setDriver({});
        listProbe.settle();
        currentProbe.settle();
    }

    // Replaces the field's text by typing, as the user does.
    void type(TextFieldWidget* field, const QString& text) {
        auto* line = field->lineEdit();
        // With everything selected, the first key replaces the old text. An empty string sends no
        // key and would leave the old text in place, so it can't be used to clear a field.
        line->selectAll();
        QTest::keyClicks(line, text);
        drain();
    }
    // Creating a workspace goes through the list first and then changes the current one, so the
    // probes settle in that order. The widgets are brought up to date last.
    void settleAll() {
        listProbe.settle();
        currentProbe.settle();
        drain();
    }

    // The order of these members is needed: the file manager uses the directory's path, the
    // history keeps a plain pointer to the file manager, and the list bloc takes the history.
    testkit::TempDir responses;
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    // The organization id is always empty here, which puts the list in the personal context. One
    // clock object supplies both the time and the timers.
    WorkspaceListBloc list{{.currentOrganizationId = [] { return std::optional<std::int64_t>(); },
                            .repository = links.workspaceRepository,
                            .history = history,
                            .clock = &clock,
                            .timers = &clock}};
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    // The probes come after the blocs they watch, so they are destroyed first.
    BlocProbe<WorkspaceListBloc> listProbe{list};
    BlocProbe<CurrentWorkspaceBloc> currentProbe{current};
};

TEST_F(SetupTest, TheCreateWorkspaceDialogChecksTheNameAndMakesTheNewWorkspaceCurrent) {
    CreateWorkspaceDialog dialog(list, current, std::nullopt, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.sharedBox(), nullptr);  // personal context: no collaboration
    // The name is measured without its outer blanks: "  ab " has five characters but counts as two
    // and keeps the button inactive, while "  abc " counts as three and is enough.
    type(dialog.nameField(), QStringLiteral("  ab "));
    EXPECT_TRUE(dialog.createButton()->isInactive());
    type(dialog.nameField(), QStringLiteral("  abc "));
    EXPECT_FALSE(dialog.createButton()->isInactive());

    // A backend refusal about the name shows under the name box, and the dialog stays open.
    backend.respondWith("POST", "/api/v0/workspaces", 409, {{"success", false}, {"error", "Workspace NAME is taken"}});
    dialog.createButton()->click();
    settleAll();
    // The refusal spells NAME in capitals, so the search for the field's name must ignore case.
    // The text itself is shown unchanged.
    EXPECT_EQ(dialog.nameError(), QStringLiteral("Workspace NAME is taken"));
    EXPECT_FALSE(dialog.errorBarText());
    EXPECT_TRUE(dialog.isVisible());
    type(dialog.nameField(), QStringLiteral("Team Space"));  // typing clears it
    EXPECT_FALSE(dialog.nameError());

    // The canned refusal was used up by the first click, so this request reaches the fake's own
    // route and succeeds.
    dialog.createButton()->click();
    settleAll();
    EXPECT_FALSE(dialog.isVisible());
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current.state());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->workspace.name, "Team Space");
    const auto created = backend.requestsTo("POST", "/api/v0/workspaces");
    // The refused request was recorded too, which makes the successful one index 1.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(created[1].body).at("workspace_type"), "non-shared");
}

TEST_F(SetupTest, InsideAnOrganizationTheCollaborationChoiceDecidesTheType) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    // The fake is told about the membership separately from the organization.
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    CreateWorkspaceDialog dialog(list, current, acme, nullptr);
    dialog.show();
    // An organization id makes the collaboration box appear. Without this check a missing box
    // would crash the tap below instead of failing the test.
    ASSERT_NE(dialog.sharedBox(), nullptr);
    tap(dialog.sharedBox());
    drain();
    type(dialog.nameField(), QStringLiteral("Team"));
    dialog.createButton()->click();
    settleAll();
    const auto created = backend.requestsTo("POST", "/api/v0/workspaces");
    ASSERT_EQ(created.size(), 1u);
    const auto body = nlohmann::json::parse(created[0].body);
    EXPECT_EQ(body.at("workspace_type"), "shared");
    EXPECT_EQ(body.at("owner_org_id"), acme);
}

struct InitialSetupTest : SetupTest {
    // Waits until the auth bloc has found that the user has no workspace, the state in which the
    // setup screen is used.
    InitialSetupTest() {
        auth.add(AppStarted{});  // a user without any workspace
        authProbe.waitFor<AuthenticatedNeedsWorkspace>();
    }
    // Settles this fixture's own probe while its bloc is alive; the base destructor runs later and
    // knows nothing of it.
    ~InitialSetupTest() override { authProbe.settle(); }

    AuthBloc auth{authDependencies()};
    BlocProbe<AuthBloc> authProbe{auth};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // Both values are reached through lambdas in the screen below, so a test can switch the
    // connection off and on between clicks.
    int wentHome = 0;
    bool online = true;
    // Declared last because it holds plain pointers to the blocs above; it is destroyed before
    // them.
    InitialWorkspaceSetupScreen screen{{.auth = &auth,
                                        .workspaces = &list,
                                        .currentWorkspace = &current,
                                        .currentOrganization = &organization,
                                        .isAdminOf = [](std::int64_t) { return false; },
                                        .hasConnection = [this] { return online; },
                                        .goHome = [this] { ++wentHome; },
                                        .timers = &clock}};
};

TEST_F(InitialSetupTest, ThePersonalVariantCreatesTheFirstWorkspaceAndGoesHome) {
    screen.resize(900, 700);
    screen.show();
    EXPECT_EQ(screen.variant(), InitialWorkspaceSetupScreen::Variant::personal);
    EXPECT_EQ(screen.titleText(), QStringLiteral("Welcome to Tolvo!"));
    EXPECT_EQ(screen.nameField()->text(), QStringLiteral("My Workspace"));
    EXPECT_EQ(screen.sharedRow(), nullptr);

    type(screen.nameField(), QStringLiteral("Team 2"));  // digits are refused here
    screen.createButton()->click();
    // Draining is enough here, since the name is checked on the screen and no request is started.
    drain();
    EXPECT_EQ(screen.nameField()->errorText(),
              QStringLiteral("Name can only contain letters, spaces, hyphens, and apostrophes"));
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/workspaces").empty());

    online = false;
    type(screen.nameField(), QStringLiteral("First Space"));
    screen.createButton()->click();
    // Waits for the notice to appear in the window, because the connection check need not be
    // finished when the click returns. The assertion also guards the call to front() on an empty
    // list.
    ASSERT_TRUE(runEventLoopUntil([&] { return !widgetsOf<InfoBar>(*screen.window()).empty(); }, 10000));
    EXPECT_EQ(widgetsOf<InfoBar>(*screen.window()).front()->title(),
              QStringLiteral("Please check your internet connection and try again."));
    settleAll();
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/workspaces").empty());

    online = true;
    // The name typed while offline is still in the field, so trying again takes just another
    // click.
    screen.createButton()->click();
    ASSERT_TRUE(listProbe.waitUntil([&] { return wentHome == 1; }));
    settleAll();
    authProbe.settle();
    // Three things have to agree at the end: the auth state has left the setup state, it names a
    // selected workspace, and that workspace is also the current one.
    const auto* signedIn = std::get_if<Authenticated>(&auth.state());
    ASSERT_NE(signedIn, nullptr);
    ASSERT_TRUE(signedIn->selectedWorkspaceId);
    EXPECT_EQ(std::get<CurrentWorkspaceLoaded>(current.state()).workspace.id, *signedIn->selectedWorkspaceId);
}

TEST_F(InitialSetupTest, SigningOutAsksFirst) {
    screen.show();
    // The driver must be in place before the click, since the confirmation opens as a result of
    // it. If no button has the wanted text, the driver does nothing.
    ModalDialogs::setDriver([](QDialog& confirm) {
        if (auto* cancel = buttonWidgetWithText(confirm, QStringLiteral("Cancel"))) cancel->click();
    });
    screen.logoutButton()->click();
    // Settling first gives a wrongly started sign-out time to show itself before the state is
    // checked.
    authProbe.settle();
    EXPECT_TRUE(authProbe.holds<AuthenticatedNeedsWorkspace>());
    ModalDialogs::setDriver([](QDialog& confirm) {
        if (auto* signOut = buttonWidgetWithText(confirm, QStringLiteral("Sign Out"))) signOut->click();
    });
    screen.logoutButton()->click();
    EXPECT_TRUE(authProbe.waitFor<LocalModeActive>());
}

struct ImportDialogTest : ::testing::Test {
    WorkspaceFixture files;
    FakeClock clock;
    LocalModeService localMode{files.options(), clock};
    InMemoryPreferencesStore store;
    LocalModePreferences preferences{store, clock};
    // The getter supplies no account database; these tests work with the workspace database that
    // the constructor sets as the current one.
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    std::shared_ptr<WorkspaceDatabase> target = files.open(WorkspaceType::personal, "42");
    LocalDataImportBloc bloc{{.localMode = &localMode,
                              .preferences = &preferences,
                              .databases = &holder,
                              .localDatabase = files.options(),
                              .importer = std::make_shared<LocalDataImportService>(clock)}};
    BlocProbe<LocalDataImportBloc> probe{bloc};

    ImportDialogTest() {
        // Everything is prepared before the check for local data is sent: the target database, two
        // workspaces, and one collection in the local database. Making 501 the default, though it
        // was added second, lets a test tell the default from the first entry.
        holder.setCurrentDb(target);
        addWorkspace(*target, 500, "Team");
        addWorkspace(*target, 501, "Mine");
        target->database().execute("UPDATE workspaces SET is_default = 1 WHERE id = 501");
        localMode.initializeLocalMode()->nodes().insert(
            nodeRow(9001, LocalModeService::kLocalWorkspaceId, "collection"));
        bloc.add(CheckLocalData{});
        probe.settle();
    }
    ~ImportDialogTest() override {
        ModalDialogs::setDriver({});
        probe.settle();
    }
    // Works while the bloc is in the state that offers local data; in another state std::get
    // throws. The dialog has no parent, so the caller owns it.
    std::unique_ptr<LocalDataImportDialog> open() {
        const auto& offer = std::get<LocalDataAvailable>(bloc.state());
        auto dialog = std::make_unique<LocalDataImportDialog>(bloc, offer.summary, offer.workspaces, nullptr);
        dialog->show();
        return dialog;
    }
};

TEST_F(ImportDialogTest, TheOfferStartsOnTheDefaultWorkspaceAndNotNeededAsksFirst) {
    auto dialog = open();
    EXPECT_EQ(dialog->selectedWorkspaceId(), 501);
    ASSERT_NE(dialog->workspacePicker(), nullptr);
    EXPECT_EQ(dialog->workspacePicker()->currentText(), QStringLiteral("Mine"));
    // The single collection comes from the node inserted by the fixture; kinds with nothing to
    // import still get a card with 0.
    EXPECT_EQ(
        dialog->countCards(),
        (std::vector<std::pair<QString, std::int64_t>>{
            {QStringLiteral("Collections"), 1}, {QStringLiteral("Requests"), 0}, {QStringLiteral("Environments"), 0}}));

    ModalDialogs::setDriver([](QDialog& confirm) {
        if (auto* cancel = buttonWidgetWithText(confirm, QStringLiteral("Cancel"))) cancel->click();
    });
    dialog->notNeededButton()->click();
    probe.settle();
    // Cancelling the confirmation must change nothing: the offer stays open and the local database
    // stays on disk. The second round confirms and expects both to be gone.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(localMode.isLocalDatabaseExists());

    ModalDialogs::setDriver([](QDialog& confirm) {
        if (auto* remove = buttonWidgetWithText(confirm, QStringLiteral("Delete"))) remove->click();
    });
    dialog->notNeededButton()->click();
    probe.settle();
    drain();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(localMode.isLocalDatabaseExists());
}

// The offer's grey introduction reads against the dialog: a plain grey (#A0A0A4) on the light
// panel had a contrast of about 2.5 to 1; body text needs 4.5 to 1.
TEST_F(ImportDialogTest, TheIntroductionReadsAgainstTheDialog) {
    QWidget window;
    window.resize(760, 620);
    window.show();
    const auto& offer = std::get<LocalDataAvailable>(bloc.state());
    // The window is the dialog's parent and deletes it if an assertion ends the test early;
    // otherwise the delete at the end comes first.
    auto* dialog = new LocalDataImportDialog(bloc, offer.summary, offer.workspaces, &window);
    dialog->show();
    // Pending layout requests are handled before the picture is taken, so that the label has its
    // final position and the sampled point lies inside it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    auto* intro = dialog->findChild<QLabel*>(QStringLiteral("localImportIntro"));
    ASSERT_NE(intro, nullptr);
    const QImage picture = dialog->grab().toImage();
    // One pixel inside the label's corner shows the background as painted. The text colour is
    // taken from the palette instead, because the smoothed edges of letters mix both colours in
    // the picture.
    const QPoint corner = intro->mapTo(dialog, QPoint(1, 1));
    const QColor ground = picture.pixelColor(corner);
    const QColor ink = intro->palette().color(QPalette::WindowText);
    // Relative luminance as in the WCAG contrast rules: each channel is made linear, then
    // weighted. The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(ground), b = luminance(ink);
    // The lighter colour always goes on top, so light on dark and dark on light give the same
    // ratio. White against black is 1.05 / 0.05 = 21, and equal colours give 1.
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    EXPECT_GE(contrast, 4.5) << ink.name().toStdString() << " on " << ground.name().toStdString();
    delete dialog;
}

// A failed import says why and keeps the offer open for another try.
TEST_F(ImportDialogTest, AFailedImportShowsItsErrorAndAnotherTryWorks) {
    auto dialog = open();
    dialog->workspacePicker()->setCurrentIndex(0);  // "Team"
    // Removes workspace 500 after the dialog has listed it, so the choice is still on offer but
    // its import fails.
    target->database().execute("DELETE FROM workspaces WHERE id = 500");
    dialog->importButton()->click();
    probe.settle();
    drain();
    ASSERT_TRUE(dialog->errorText());
    EXPECT_TRUE(dialog->errorText()->startsWith(QLatin1String("Import failed: ")))
        << dialog->errorText()->toStdString();
    EXPECT_TRUE(dialog->isVisible());

    dialog->workspacePicker()->setCurrentIndex(1);  // "Mine"
    dialog->importButton()->click();
    probe.settle();
    drain();
    EXPECT_FALSE(dialog->isVisible());
    // The collection belonged to the local workspace and must now be stored under 501, exactly
    // once in spite of the failed first try.
    EXPECT_EQ(target->nodes().count({.where = "work_space_id = 501"}), 1);
}

// ---- create-organization dialog

struct CreateOrganizationTest : SetupTest {
    // These probes are unknown to the base fixture, so they are settled here, before the blocs
    // they watch are destroyed.
    ~CreateOrganizationTest() override {
        organizationsProbe.settle();
        currentOrgProbe.settle();
    }
    EntityRefreshEventBus refreshBus;
    // The list and the current-organization bloc share one organization bus, and both work on the
    // same database holder.
    OrganizationListBloc organizations{{.accountDatabase = db,
                                        .repository = links.organizationRepository,
                                        .accessBus = &orgBus,
                                        .databases = &holder,
                                        .refreshBus = &refreshBus,
                                        .clock = &clock,
                                        .timers = &clock}};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    BlocProbe<OrganizationListBloc> organizationsProbe{organizations};
    BlocProbe<CurrentOrganizationBloc> currentOrgProbe{organization};
    // Counterpart of settleAll for the organization blocs: the list creates the organization, then
    // the current one switches, then the widgets follow.
    void settleOrganizations() {
        organizationsProbe.settle();
        currentOrgProbe.settle();
        drain();
    }
};

TEST(OrganizationRulesTest, NamesAndDomainsFollowTheirRules) {
    struct NameCase {
        QString name;
        std::optional<QString> error;
    };
    QString farName;  // 100 characters, each two UTF-16 units
    for (int i = 0; i < 100; ++i) farName += QString::fromUcs4(U"\U0001F600", 1);
    // Lengths from 2 to 100 are accepted, counted in UTF-16 units: 100 letters pass, but 100 emoji
    // make 200 units and are refused as too long.
    for (const auto& c :
         std::vector<NameCase>{{QString(), QStringLiteral("Organization name is required")},
                               {QStringLiteral("A"), QStringLiteral("Name must be at least 2 characters")},
                               {QStringLiteral("Ab"), std::nullopt},
                               {QString(100, QLatin1Char('a')), std::nullopt},
                               {QString(101, QLatin1Char('a')), QStringLiteral("Name must be at most 100 characters")},
                               {farName, QStringLiteral("Name must be at most 100 characters")}}) {
        // Shortens the trace for the long names. Eight units hold four whole emoji, so no
        // surrogate pair is cut in half.
        SCOPED_TRACE(c.name.left(8).toStdString());
        EXPECT_EQ(organizationNameError(c.name), c.error);
    }
    // The empty text passes because an organization needs no domain.
    for (const auto* domain : {"", "acme.com", "mail.acme-corp.co.uk", "a.io"})
        EXPECT_TRUE(isValidOrganizationDomain(QString::fromLatin1(domain))) << domain;
    // Each of these breaks a rule of its own: no dot, a leading hyphen, a last label of one
    // letter, an empty label, a trailing slash, a scheme, and a blank inside.
    for (const auto* domain : {"acme", "-acme.com", "acme.c", "acme..com", "acme.com/", "http://acme.com", "ac me.com"})
        EXPECT_FALSE(isValidOrganizationDomain(QString::fromLatin1(domain))) << domain;
}

TEST_F(CreateOrganizationTest, TheDialogChecksItsFieldsRoutesRefusalsAndSelectsTheNewOrganization) {
    QWidget window;
    window.resize(1000, 700);
    window.show();
    CreateOrganizationDialog dialog(organizations, organization, clock, &window);
    dialog.show();
    ASSERT_TRUE(dialog.titleCloseButton());
    // Without its blanks this is one character. The button can still be clicked here, and the
    // click is what brings up the error, whereas the workspace dialog keeps its button inactive.
    type(dialog.nameField(), QStringLiteral(" A "));
    dialog.createButton()->click();
    EXPECT_EQ(dialog.nameError(), QStringLiteral("Name must be at least 2 characters"));
    type(dialog.nameField(), QStringLiteral("Acme"));
    EXPECT_FALSE(dialog.nameError());
    type(dialog.domainField(), QStringLiteral("acme"));
    dialog.createButton()->click();
    EXPECT_EQ(dialog.domainError(), QStringLiteral("Enter a valid domain (e.g., example.com)"));
    // Both mistakes were caught in the dialog, so nothing has been sent yet.
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/org").empty());

    // Refusals go under the field they name (the name first), or into an error bar.
    struct Refusal {
        const char* error;
        // When both are false, the message is expected in an error bar.
        bool underName, underDomain;
    };
    for (const auto& r : std::vector<Refusal>{{"Organization name and domain are taken", true, false},
                                              {"Domain already claimed", false, true},
                                              {"Service unavailable", false, false}}) {
        SCOPED_TRACE(r.error);
        // Typing removes a domain error left from the step before, so each round starts clean. The
        // blanks also test that such a domain is sent as null.
        type(dialog.domainField(), QStringLiteral("   "));
        backend.respondWith("POST", "/api/v0/org", 409, {{"success", false}, {"error", r.error}});
        dialog.createButton()->click();
        settleOrganizations();
        EXPECT_EQ(dialog.nameError().has_value(), r.underName);
        EXPECT_EQ(dialog.domainError().has_value(), r.underDomain);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Acme"));
        if (!r.underName && !r.underDomain) {
            // Looks for the message among all the bars shown, without relying on how many there
            // are.
            QStringList bars;
            for (auto* bar : shownInfoBars(&dialog)) bars << bar->title();
            EXPECT_TRUE(bars.contains(QString::fromLatin1(r.error))) << bars.join(u'|').toStdString();
        }
        // Typing the same name again clears a name error before the next round, while the text
        // stays "Acme".
        type(dialog.nameField(), QStringLiteral("Acme"));
    }
    const auto refused = backend.requestsTo("POST", "/api/v0/org");
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_TRUE(nlohmann::json::parse(refused[0].body).at("domain").is_null()) << "blanks are no domain";

    type(dialog.domainField(), QStringLiteral("acme.com"));
    dialog.createButton()->click();
    settleOrganizations();
    EXPECT_FALSE(dialog.isVisible());
    const OrganizationCreated* created = nullptr;
    // The recorded states are searched because the list may already have moved on from the
    // creation state.
    for (const auto& state : organizationsProbe.states())
        if (const auto* c = std::get_if<OrganizationCreated>(&state)) created = c;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->organization.name, "Acme");
    EXPECT_EQ(created->organization.domain, std::optional<std::string>("acme.com"));
    // The new organization becomes the current one.
    bool switched = false;
    // Switching is a passing state as well, so it is looked up in the record. Comparing the target
    // id shows that the switch was meant for the new organization.
    for (const auto& state : currentOrgProbe.states())
        if (const auto* s = std::get_if<CurrentOrganizationSwitching>(&state))
            switched = switched || s->targetOrgId == created->organization.id;
    EXPECT_TRUE(switched);
}

// ---- invitation action dialog

TEST(InvitationActionDialogTest, TheRoleIsNamedAndOnlyTheExactAdminRoleIsExplainedAsAdministration) {
    EntityRefreshEventBus bus;
    FakeClock clock;
    // No repository is needed, since this test reads the texts and clicks nothing.
    InvitationBloc invitations(nullptr, bus, clock, clock);
    const auto admin = QStringLiteral(
        "As an admin, you'll be able to manage workspaces, invite members, and "
        "configure organization settings.");
    const auto member =
        QStringLiteral("As a member, you'll have access to organization workspaces and can collaborate with the team.");
    struct Case {
        const char* role;
        const char* shown;
        bool adminText;
    };
    // The shown role name ignores case, so "Admin" becomes Administrator and "OWNER" becomes
    // Owner, and an unknown role is shown as it is. The explanation is stricter: "Admin" still
    // gets the member text, because only the exact "admin" counts there.
    for (const auto& c : std::vector<Case>{{"admin", "Administrator", true},
                                           {"Admin", "Administrator", false},
                                           {"member", "Member", false},
                                           {"OWNER", "Owner", false},
                                           {"Release Manager", "Release Manager", false}}) {
        SCOPED_TRACE(c.role);
        InvitationActionDialog dialog(invitations,
                                      {.invitationId = 1,
                                       .organizationName = QStringLiteral("Acme"),
                                       .role = QString::fromLatin1(c.role),
                                       .inviter = QStringLiteral("Unknown")},
                                      nullptr);
        EXPECT_EQ(dialog.roleText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dialog.explanationText(), c.adminText ? admin : member);
        EXPECT_FALSE(dialog.errorText());
    }
}

TEST_F(SetupTest, AnInvitationDialogShowsAFailedRejectionAndClosesOnlyOnItsOwnAcceptance) {
    testkit::FakeInvitations sent{backend, orgs};
    const auto boss = backend.addUser("boss@example.com", "Password-123", "Boss");
    const auto acme = orgs.addOrganization("Acme", boss.id);
    const auto globex = orgs.addOrganization("Globex", boss.id);
    const auto mine = sent.addInvitation(acme, user.email, "admin", boss.id);
    // A second invitation for the same user lets the test produce an acceptance that doesn't
    // belong to the dialog.
    const auto other = sent.addInvitation(globex, user.email, "member", boss.id);
    EntityRefreshEventBus bus;
    InvitationBloc invitations(links.organizationRepository, bus, clock, clock);
    BlocProbe<InvitationBloc> probe(invitations);
    InvitationActionDialog dialog(invitations,
                                  {.invitationId = mine,
                                   .organizationName = QStringLiteral("Acme"),
                                   .role = QStringLiteral("admin"),
                                   .inviter = QStringLiteral("Boss")},
                                  nullptr);
    dialog.show();

    backend.respondWith("POST", "/api/v0/invitations/[0-9]+/reject", 500,
                        {{"success", false}, {"error", "Rejections are paused"}});
    dialog.rejectButton()->click();
    ASSERT_TRUE(probe.waitFor<InvitationError>());
    drain();
    ASSERT_TRUE(dialog.errorText());
    EXPECT_TRUE(dialog.errorText()->contains(QStringLiteral("Rejections are paused")))
        << dialog.errorText()->toStdString();
    // After a failure both buttons have to be usable again, or the user could neither retry nor
    // accept.
    EXPECT_FALSE(dialog.acceptButton()->isInactive());
    EXPECT_FALSE(dialog.rejectButton()->isInactive());

    invitations.add(AcceptInvitation{other});  // another invitation's outcome leaves it open
    ASSERT_TRUE(probe.waitFor<InvitationAccepted>());
    drain();
    EXPECT_TRUE(dialog.isVisible());

    dialog.acceptButton()->click();
    // The bloc has already reported the acceptance of the other invitation, so waiting for that
    // kind of state alone could end too early. The id tells the two apart.
    ASSERT_TRUE(probe.waitUntil([&] {
        const auto* accepted = std::get_if<InvitationAccepted>(&invitations.state());
        return accepted && accepted->invitationId == mine;
    }));
    drain();
    EXPECT_FALSE(dialog.isVisible());
    // This probe and its bloc are local to the test, and the fixture's destructor doesn't settle
    // them.
    probe.settle();
}

}  // namespace
}  // namespace tolvo::testing
