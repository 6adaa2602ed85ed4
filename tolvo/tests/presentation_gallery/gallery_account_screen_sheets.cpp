// The sign-in screens of the hosted sign-in service, the older forgot-password screen and the
// workspace management dialog. The sign-in screens sit on state holders in their first state;
// the dialog reads its workspaces and members from the fake backend on loopback.
#include <QLineEdit>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/account_setup/invitation_action_dialog.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/auth/legacy_forgot_password_screen.h"
#include "presentation/auth/legacy_sign_in_screens.h"
#include "presentation/auth/profile_dialog.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_workspace_member_routes.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::gallery {
namespace {

// Stands in for the sync service so that the workspace holder can be built without syncing
// anything. The future is already complete, so a caller waiting for the first sync is never held
// up.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// One holder serves all the sign-in screens and sheets. Its services are null, which holds only
// because these sheets fill fields or switch modes and never submit; a sheet that submits needs a
// holder with real dependencies. The static is a reference, so the object itself ends with the
// gallery and not at static destruction.
WorkOSAuthBloc& signInBloc() {
    static WorkOSAuthBloc& bloc = keep<WorkOSAuthBloc>(WorkOSAuthBlocDependencies{.accountDatabase = nullptr,
                                                                                  .contexts = nullptr,
                                                                                  .devices = nullptr,
                                                                                  .magicLink = nullptr,
                                                                                  .oauth = nullptr,
                                                                                  .tokens = nullptr,
                                                                                  .email = nullptr,
                                                                                  .rateLimiter = nullptr,
                                                                                  .clock = &Clock::system()});
    return bloc;
}

// Uses the system timers because pump lets real time pass. The `auth` member is left unset here;
// legacyDeps fills it for the older screens.
AuthScreenDependencies screenDeps() {
    return {.workos = &signInBloc(), .timers = &TimerFactory::system()};
}

// Sizes the window before showing it, so the first layout already has the final width, then gives
// queued layout and timers 120 ms before the picture is taken.
QWidget* fullWindow(QWidget* screen, int width = 1280, int height = 860) {
    screen->resize(width, height);
    screen->show();
    pump(120);
    return screen;
}

// A signed-in owner with a personal workspace and a shared workspace of an organization.
struct AccountWorld : testing::AuthStack {
    // The body runs after every member below has been built, which is why it can already use
    // wsMembers and fill in the ids.
    AccountWorld() {
        // Comes first because the organization, workspaces and memberships below are all tied to
        // the signed-in user.
        signIn();
        manager.getCurrentWorkspaceDb();
        // The organization's id is needed by its membership and by the shared workspace, so it is
        // created before both.
        acme = orgs.addOrganization("Acme", user.id);
        orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
        // No organization is given, which makes this the personal workspace beside the shared one
        // of Acme.
        personal = orgs.addWorkspace("Personal Space", std::nullopt, user.id);
        team = orgs.addWorkspace("Payments Team", acme, user.id, "shared");
        // One member for each of the roles owner, editor and viewer, so that the members page
        // shows all three.
        wsMembers.addMember(team, {.userId = user.id, .name = "Ada", .email = user.email, .role = "owner"});
        wsMembers.addMember(team, {.userId = 71, .name = "Bob Builder", .email = "bob@example.com", .role = "editor"});
        wsMembers.addMember(team, {.userId = 72, .name = "Cleo Park", .email = "cleo@example.com", .role = "viewer"});
    }
    // Everything handed over as a plain pointer belongs to this world or the system, so a dialog
    // built from it must not be used after the world has ended. The key answers are fixed: every
    // workspace has a key, at version 2.
    ManageWorkspacesDependencies deps() {
        return {.repository = links.workspaceRepository,
                .history = history,
                .organizations = links.organizationRepository,
                .currentWorkspace = &current,
                .currentOrganization = &organization,
                .hasKey = [](std::int64_t) { return true; },
                .keyVersion = [](std::int64_t) { return std::optional<std::int64_t>(2); },
                .requestExport = {},
                .clock = &Clock::system(),
                .timers = &TimerFactory::system()};
    }
    testkit::FakeWorkspaceMembers wsMembers{backend, orgs};
    // Declared before responseFiles, which takes its path. Members are destroyed in reverse order,
    // so the file manager ends before the folder it works in.
    testkit::TempDir responses;
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    // Keeps a plain pointer to responseFiles, which must therefore stay declared above it.
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    // Runs on the fixture's own clock and, through NoStarts, reaches no sync service when a
    // workspace is chosen.
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // Zero until the constructor body stores the ids the fake backend gave out.
    std::int64_t acme = 0, personal = 0, team = 0;
    // This holder and the verification holder below share the same API and stores, so both dialogs
    // see the same signed-in user.
    UserProfileBloc profile{api, profileStore, tokenStore};
    EmailVerificationBloc verification{api, profileStore, tokenStore, clock};
    PasswordResetBloc resets{api};
    AuthBloc session{authDependencies()};
    // Has to stay above the organization list and the invitations, which both refer to it.
    EntityRefreshEventBus refreshBus;
    OrganizationListBloc organizations{{.accountDatabase = db,
                                        .repository = links.organizationRepository,
                                        .accessBus = &orgBus,
                                        .databases = &holder,
                                        .refreshBus = &refreshBus,
                                        .clock = &clock,
                                        .timers = &clock}};
    InvitationBloc invitations{links.organizationRepository, refreshBus, clock, clock};
};

// Built at the first call, so a run that draws only sign-in screens never sets up the backend.
// Later sheets, and the second theme, get the same world with whatever state earlier ones left in
// it.
AccountWorld& world() {
    static AccountWorld& instance = keep<AccountWorld>();
    return instance;
}

// The window is shown before a dialog is placed on it, and fills its own background so that the
// picture has the theme's colour behind the dialog.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// The older e-mail and password screens, over the account stack's session and reset holders.
LegacySignInDependencies legacyDeps() {
    // Starts from a copy of the common dependencies, so adding the session here does not change
    // what the other screens receive.
    auto session = screenDeps();
    session.auth = &world().session;
    return {.session = session, .resets = &world().resets};
}

// Opens the dialog over `window` and waits for its first list. Every workspace sheet starts from
// here and then moves on to its own page.
ManageWorkspacesDialog* workspacesDialog(QWidget* window) {
    auto* dialog = new ManageWorkspacesDialog(world().deps(), std::nullopt, window);
    dialog->show();
    // Idle alone might also hold before the list has arrived, so at least one card is required
    // too. When the limit runs out the picture is taken of whatever is shown by then.
    runEventLoopUntil([dialog] { return dialog->listBloc().idle() && !dialog->cardNames().isEmpty(); }, 5000);
    pump(100);
    return dialog;
}

// Building this list creates no widget and no world; that happens inside each entry's function. An
// entry returns the window and sets `grab` only when a dialog over it is the thing to photograph.
// Widgets are new on every call, but the holders behind them are shared, so an entry should set up
// the state it depends on.
std::vector<Sheet> accountScreenSheets() {
    return {
        {QStringLiteral("sign-in-screen"),
         [](QWidget*&) {
             auto* screen = new WorkOSAuthScreen(screenDeps());
             screen->form()->emailField()->setText(QStringLiteral("ada@example.com"));
             return fullWindow(screen);
         }},
        {QStringLiteral("sign-in-screen-narrow"),
         [](QWidget*&) {
             auto* screen = new WorkOSAuthScreen(screenDeps());
             // Switches the form to its other mode before the password goes in, so that the narrow
             // picture differs from the first sheet in more than width.
             screen->form()->toggleMode();
             screen->form()->passwordField()->setText(QStringLiteral("Secret-pass1"));
             return fullWindow(screen, 900, 900);
         }},
        {QStringLiteral("verification-screen"),
         [](QWidget*&) {
             auto* screen = new WorkOSVerificationScreen(screenDeps(), QStringLiteral("ada@example.com"));
             // Only the first two boxes are filled, which shows the code half entered.
             screen->boxes()->box(0)->setText(QStringLiteral("4"));
             screen->boxes()->box(1)->setText(QStringLiteral("2"));
             return fullWindow(screen);
         }},
        {QStringLiteral("magic-link-screen"),
         [](QWidget*&) {
             return fullWindow(new WorkOSMagicLinkSentScreen(screenDeps(), QStringLiteral("ada@example.com")));
         }},
        {QStringLiteral("forgot-password-screen"),
         [](QWidget*&) {
             return fullWindow(new WorkOSForgotPasswordScreen(screenDeps(), QStringLiteral("ada@example.com")));
         }},
        {QStringLiteral("reset-password-screen"),
         [](QWidget*&) {
             auto* screen = new WorkOSResetPasswordScreen(screenDeps(), QStringLiteral("token"));
             screen->newPasswordField()->setText(QStringLiteral("Abcdefgh1"));
             // Lacks the final 1 of the new password, so the two fields differ when the picture is
             // taken.
             screen->confirmField()->setText(QStringLiteral("Abcdefgh"));
             return fullWindow(screen);
         }},
        {QStringLiteral("legacy-forgot-password-screen"),
         [](QWidget*&) {
             auto& w = world();
             // The answer is scripted before the screen submits; with status 404 the request ends
             // in an error that the screen can show.
             w.backend.respondWith("POST", "/api/v0/auth/password/forgot", 404,
                                   {{"success", false}, {"error", "User not found"}});
             auto* screen = new ForgotPasswordScreen({.resets = &w.resets, .timers = &TimerFactory::system()});
             screen->emailField()->setText(QStringLiteral("ghost@example.com"));
             screen->submit();
             // Waits for the request to finish, so that the picture shows its outcome and not the
             // moment of sending.
             runEventLoopUntil([&w] { return w.resets.idle(); }, 5000);
             return fullWindow(screen, 1100, 800);
         }},
        {QStringLiteral("legacy-sign-in-screen"),
         [](QWidget*&) {
             auto* screen = new LoginScreen(legacyDeps());
             screen->emailField()->setText(QStringLiteral("ada@example.com"));
             return fullWindow(screen, 1100, 800);
         }},
        // A password of middling strength and a confirmation that does not match it yet.
        {QStringLiteral("legacy-sign-up-screen"),
         [](QWidget*&) {
             auto* screen = new SignupScreen(legacyDeps());
             screen->nameField()->setText(QStringLiteral("Ada Lovelace"));
             screen->emailField()->setText(QStringLiteral("ada@example.com"));
             screen->passwordField()->lineEdit()->setText(QStringLiteral("engine42"));
             // Setting a line edit's text from code does not emit textEdited, which Qt keeps for
             // typing by the user. Emitting it by hand lets whatever listens for edits, such as a
             // strength display, react as it would to typing.
             emit screen->passwordField()->lineEdit()->textEdited(QStringLiteral("engine42"));
             // One character short of "engine42", which gives the mismatch, and announced by hand
             // for the same reason as the password.
             screen->confirmField()->lineEdit()->setText(QStringLiteral("engine4"));
             emit screen->confirmField()->lineEdit()->textEdited(QStringLiteral("engine4"));
             return fullWindow(screen, 1100, 860);
         }},
        {QStringLiteral("legacy-reset-password-screen"),
         [](QWidget*&) {
             return fullWindow(new ResetPasswordScreen(legacyDeps(), QStringLiteral("ada@example.com")), 1100, 800);
         }},
        {QStringLiteral("profile-dialog"),
         [](QWidget*& grab) {
             auto& w = world();
             QWidget* window = backdrop(760, 680);
             auto* dialog = new ProfileDialog(
                 {.profile = &w.profile, .verification = &w.verification, .timers = &TimerFactory::system()}, window);
             dialog->show();
             // The profile comes from the fake backend. Being idle is not enough, because the
             // holder must also have left its loading state before the picture is worth taking.
             runEventLoopUntil(
                 [&w] { return w.profile.idle() && !std::holds_alternative<ProfileLoading>(w.profile.state()); }, 5000);
             pump(100);
             // The dialog is what gets photographed, while the window under it is returned as the
             // sheet's root.
             grab = dialog;
             return window;
         }},
        {QStringLiteral("profile-email-verification-dialog"),
         [](QWidget*& grab) {
             auto& w = world();
             QWidget* window = backdrop(760, 680);
             // The callback does nothing, since no code is confirmed in this sheet.
             auto* dialog = new ProfileEmailVerificationDialog(
                 {.profile = &w.profile, .verification = &w.verification, .timers = &TimerFactory::system()},
                 QStringLiteral("ada@example.com"), [] {}, window);
             dialog->show();
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("sign-in-sheet-gate"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(1100, 760);
             auto* sheet = new AuthGateSheet(screenDeps(), AuthGateFeature::workspaceExport, false, window);
             sheet->show();
             pump(120);
             grab = sheet;
             return window;
         }},
        {QStringLiteral("sign-in-sheet-login"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(1200, 800);
             auto* sheet = new AuthGateSheet(screenDeps(), AuthGateFeature::sync, true, window);
             sheet->show();
             // The message is put in directly because the holder behind this sheet has no services
             // that could refuse a sign-in.
             sheet->inlineError()->setMessage(QStringLiteral("Invalid email or password"));
             sheet->form()->emailField()->setText(QStringLiteral("ada@example.com"));
             pump(120);
             grab = sheet;
             return window;
         }},
        {QStringLiteral("sign-in-sheet-narrow"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 760);
             auto* sheet = new AuthGateSheet(screenDeps(), AuthGateFeature::sync, true, window);
             sheet->show();
             pump(120);
             grab = sheet;
             return window;
         }},
        {QStringLiteral("create-organization-dialog"),
         [](QWidget*& grab) {
             auto& w = world();
             QWidget* window = backdrop(900, 640);
             auto* dialog =
                 new CreateOrganizationDialog(w.organizations, w.organization, TimerFactory::system(), window);
             dialog->show();
             dialog->nameField()->setText(QStringLiteral("Acme Labs"));
             dialog->domainField()->setText(QStringLiteral("acme"));
             // Called directly instead of clicking the button, and only after both fields are
             // filled, since it works on what they hold at that moment.
             dialog->handleCreate();
             pump(120);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("invitation-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 640);
             // The organization, role and inviter are passed in with the id, so the dialog has its
             // text without loading an invitation first.
             auto* dialog = new InvitationActionDialog(world().invitations,
                                                       {.invitationId = 4242,
                                                        .organizationName = QStringLiteral("Globex Corporation"),
                                                        .role = QStringLiteral("admin"),
                                                        .inviter = QStringLiteral("Hank Scorpio")},
                                                       window);
             dialog->show();
             pump(120);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("workspace-dialog-list"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             // The dialog is a child of the backdrop: the window is returned, and the dialog alone
             // is photographed.
             grab = workspacesDialog(window);
             return window;
         }},
        {QStringLiteral("workspace-dialog-overview"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = workspacesDialog(window);
             // The result is dereferenced unchecked, which relies on the shared workspace added in
             // the world's constructor.
             dialog->showDetails(*world().links.workspaceRepository->getWorkspace(world().team));
             // Opening the details starts a load of its own, separate from the list awaited in
             // workspacesDialog, so it needs its own wait.
             runEventLoopUntil([dialog] { return dialog->detailsBloc().idle(); }, 5000);
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("workspace-dialog-members"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = workspacesDialog(window);
             dialog->showDetails(*world().links.workspaceRepository->getWorkspace(world().team));
             runEventLoopUntil([dialog] { return dialog->detailsBloc().idle(); }, 5000);
             // The section is chosen after the details have loaded, so the page is filled from the
             // three members registered in the world.
             dialog->selectSection(ManageWorkspacesDialog::Section::members);
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("workspace-dialog-settings"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             auto* dialog = workspacesDialog(window);
             dialog->showDetails(*world().links.workspaceRepository->getWorkspace(world().team));
             runEventLoopUntil([dialog] { return dialog->detailsBloc().idle(); }, 5000);
             // Follows the same order as the members sheet: load the details first, then change
             // the section, then let the new page lay itself out.
             dialog->selectSection(ManageWorkspacesDialog::Section::settings);
             pump(100);
             grab = dialog;
             return window;
         }},
    };
}

// Defines a static object whose constructor registers the function while the program starts, so no
// other file has to name these sheets. The object takes its name from the function, which must
// therefore be a plain identifier.
TOLVO_GALLERY_SHEETS(accountScreenSheets);

}  // namespace
}  // namespace tolvo::gallery
