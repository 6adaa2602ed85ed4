// The account screens of the running application against the fake backend on loopback: what the
// user types there is what the backend receives.
#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "presentation/account_setup/invitation_action_dialog.h"
#include "presentation/auth/profile_dialog.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/sync/sync_dialog.h"
#include "presentation/sync/sync_widgets.h"
#include "presentation/widgets/buttons.h"
#include "sign_in_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_backend_sync_routes.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

// Adds to the running application a ready sign-in and two ways to look at its outcome: the user in
// the application's own auth state, and the codes in the fake backend's request log. Tests compare
// the two sides, so a screen that shows the right thing but sends the wrong one is noticed.
struct AccountScreensAppTest : testing::RunningApplicationOnFakeBackend {
    // Signs in as Ada from the profile menu's sign-in sheet; `onDialog` handles the dialogs after.
    void signInAsAda() {
        // The account and its workspace exist before the application starts. With no workspace the
        // sign-in would end in the set-up state, and sessionUser() would stay null until the wait
        // below runs out.
        const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
        orgs.addWorkspace("Alpha", std::nullopt, ada.id);
        onSignInSheet([&](AuthGateSheet& sheet) {
            logInOnSheet(sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123"));
        });
        start();
        chooseInProfileMenu(QStringLiteral("Log In"));
        ASSERT_TRUE(runEventLoopUntil([&] { return sessionUser() != nullptr; }, kLimitMs));
        // Drops the sign-in handler, so later dialogs do not reach it. A test sets its own
        // `onDialog` after this call; one set earlier would be lost here.
        onDialog = {};
    }
    // Null in any state other than Authenticated, also while a signed-in user still needs a
    // workspace. The pointer leads into the current auth state, so callers ask again at each use
    // and do not keep it across a state change.
    const User* sessionUser() const {
        const auto* signedIn = std::get_if<Authenticated>(&app->holders().auth->state());
        return signedIn ? &signedIn->user : nullptr;
    }
    // Gives the codes in the order the backend logged the requests. A JSON body without a code
    // adds an empty string, so the size still equals the number of requests.
    std::vector<std::string> codesReceived(const std::string& path) const {
        std::vector<std::string> codes;
        for (const auto& request : backend.requestsTo("POST", path))
            codes.push_back(nlohmann::json::parse(request.body).value("code", std::string()));
        return codes;
    }
};

TEST_F(AccountScreensAppTest, ACodeTypedOverAWrongOneReplacesItDigitByDigit) {
    WorkOSCodeScreen* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(signUpUntilTheCodeScreen(screen));
    const auto pending = backend.lastPendingAuthToken();
    ASSERT_TRUE(pending);
    // A missing code becomes an empty string, which the length check on the next line turns into a
    // clear failure.
    const std::string right = backend.lastVerificationCode(*pending).value_or("");
    ASSERT_EQ(right.size(), 6u);
    std::string wrong = right;
    // Moves every digit up by one, with 9 going round to 0: 190283 becomes 201394. No position
    // keeps its digit, so a box that is not overwritten later shows up in the code sent.
    for (auto& digit : wrong) digit = static_cast<char>('0' + (digit - '0' + 1) % 10);

    const std::string path = "/api/v0/auth/workos/email/verify";
    clickOn(screen->boxes()->box(0));
    typeKeys(QString::fromStdString(wrong));
    // The request alone is not enough to go on: the boxes must also be enabled again, because a
    // disabled box takes neither the click nor the keys that follow.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return codesReceived(path).size() == 1 && screen->boxes()->box(0)->isEnabled(); }, kLimitMs));
    EXPECT_EQ(screen->boxes()->code(), QString::fromStdString(wrong));

    // The right code typed over the wrong one, from the first box on.
    clickOn(screen->boxes()->box(0));
    // All six boxes are still full, so after the first new digit they hold a complete but mixed
    // code, such as 101394 when 190283 is typed over 201394. The exact list below shows that no
    // such mixture was sent before the right code, and that typing the last digit sends it without
    // a button.
    typeKeys(QString::fromStdString(right));
    ASSERT_TRUE(runEventLoopUntil([&] { return codesReceived(path).size() == 2; }, kLimitMs));
    EXPECT_EQ(codesReceived(path), (std::vector<std::string>{wrong, right}));
    auto& auth = *app->holders().auth;
    // Any state but Unauthenticated will do, since a new account may still have to set up a
    // workspace.
    EXPECT_TRUE(runEventLoopUntil([&] { return !std::holds_alternative<Unauthenticated>(auth.state()); }, kLimitMs))
        << authStateName(auth.state());
}

// Two levels of dialogs are at work here. The driver gets the profile dialog and stays in it while
// the test renames; the click on the edit button opens the edit dialog, for which the driver is
// entered a second time. That inner call types the name through `onDialog` and returns at the
// dialog type check.
TEST_F(AccountScreensAppTest, AFailedNameSaveKeepsTheOldNameEverywhereAndTheNextTrySavesIt) {
    signInAsAda();
    ProfileDialog* profile = nullptr;
    QString nextName;
    onDialog = [&](QDialog& dialog) {
        if (auto* opened = dynamic_cast<ProfileDialog*>(&dialog)) {
            profile = opened;
            return;
        }
        if (dialog.objectName() != QLatin1String("editProfileDialog")) return;
        auto* field = dialog.findChild<TextFieldWidget*>(QStringLiteral("fullNameField"));
        typeInto(field, nextName);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    };
    const auto rename = [&](const QString& name) {
        // Set before the click, because the handler of the edit dialog reads it as soon as that
        // dialog opens.
        nextName = name;
        // The view is built anew on each load: its edit button is taken once it is on screen.
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return profile->viewKind() == QLatin1String("profile") && profile->editButton() &&
                       profile->editButton()->isVisible();
            },
            kLimitMs));
        clickOn(profile->editButton());
    };
    const auto avatarName = [&] {
        auto* avatar = profileWidget()->findChild<QWidget*>(QStringLiteral("userProfileAvatar"));
        return avatar ? avatar->accessibleName() : QString();
    };
    // The profile dialog stays open while the test works it.
    ModalDialogs::setDriver([&](QDialog& dialog) {
        // Runs first, since it stores the profile dialog in `profile`, which rename() follows.
        onDialog(dialog);
        if (!dynamic_cast<ProfileDialog*>(&dialog)) return;
        // Answers the first save only; the second rename further down reaches the backend's normal
        // route and succeeds.
        backend.respondWith("PUT", "/api/v0/auth/me", 500, {{"success", false}, {"error", "Database unavailable"}});
        // Taken before the rename, so that a higher count proves a new load. The view kind alone
        // would not do: it is already "profile" before the save fails.
        const auto loads = backend.requestsTo("GET", "/api/v0/auth/me").size();
        rename(QStringLiteral("Ada King"));
        EXPECT_TRUE(
            runEventLoopUntil([] { return noticeSaying(QStringLiteral("Server Error")) != nullptr; }, kLimitMs));
        // The dialog loads again what the backend holds; the session and the local copy kept it.
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return backend.requestsTo("GET", "/api/v0/auth/me").size() > loads &&
                       profile->viewKind() == QLatin1String("profile");
            },
            kLimitMs));
        // The old name is checked in four places that could each have taken the new one too early:
        // the dialog, the session, the avatar in the title area and the locally kept profile.
        EXPECT_EQ(profile->displayName(), QStringLiteral("Ada Lovelace"));
        EXPECT_EQ(sessionUser()->fullName, "Ada Lovelace");
        EXPECT_EQ(avatarName(), QStringLiteral("Ada Lovelace"));
        EXPECT_EQ(app->services().profiles->getProfile()->fullName, "Ada Lovelace");

        rename(QStringLiteral("Ada King"));
        EXPECT_TRUE(runEventLoopUntil([&] { return profile->displayName() == QLatin1String("Ada King"); }, kLimitMs));
    });
    chooseInProfileMenu(QStringLiteral("Profile Settings"));
    // The pointer is only tested for null here, not followed: it tells that the dialog was opened,
    // while the dialog itself has been worked through by now.
    ASSERT_TRUE(profile);
    EXPECT_EQ(backend.user("ada@example.com")->fullName, "Ada King");
    EXPECT_TRUE(runEventLoopUntil([&] { return sessionUser() && sessionUser()->fullName == "Ada King"; }, kLimitMs));
    EXPECT_TRUE(runEventLoopUntil([&] { return avatarName() == QLatin1String("Ada King"); }, kLimitMs));
    EXPECT_EQ(app->services().profiles->getProfile()->fullName, "Ada King");
}

TEST_F(AccountScreensAppTest, ImportedLocalDataShowsInTheTreeAtOnce) {
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    addSyncedWorkspace("Alpha", ada.id);
    start();
    // A collection made in local mode.
    ASSERT_NO_FATAL_FAILURE(clickCreateCollectionOnceItIsActive());
    ASSERT_TRUE(runEventLoopUntil([&] { return treeNames().contains(QStringLiteral("New Collection")); }, kLimitMs));

    // Signed in, the offer to import it is taken.
    bool imported = false;
    // Handles both dialogs of the sign-in: first the sheet, then the offer to import. The import
    // is awaited inside the handler, and its outcome is kept in `imported` for the test body.
    onDialog = [&](QDialog& dialog) {
        if (auto* sheet = dynamic_cast<AuthGateSheet*>(&dialog)) {
            logInOnSheet(*sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123"));
        } else if (dialog.objectName() == QLatin1String("localDataImportDialog")) {
            // The signed-in workspace's own tree is on show first.
            EXPECT_TRUE(runEventLoopUntil(
                [&] {
                    // Without this wait the tree of local mode could still be on show, and the
                    // last check would find "New Collection" there without any import. Once the
                    // name has gone, its return can come from the import alone.
                    return std::holds_alternative<CollectionLoaded>(app->holders().collections->state()) &&
                           !treeNames().contains(QStringLiteral("New Collection"));
                },
                kLimitMs));
            clickOn(dialog.findChild<QWidget*>(QStringLiteral("importAll")));
            imported = runEventLoopUntil(
                [&] { return std::holds_alternative<LocalDataImported>(app->holders().localDataImport->state()); },
                kLimitMs);
        }
    };
    chooseInProfileMenu(QStringLiteral("Log In"));
    ASSERT_TRUE(runEventLoopUntil([&] { return sessionUser() != nullptr; }, kLimitMs));
    // Waited for separately, because the user can be signed in before the import dialog has been
    // opened and answered.
    ASSERT_TRUE(runEventLoopUntil([&] { return imported; }, kLimitMs));
    EXPECT_TRUE(runEventLoopUntil([&] { return treeNames().contains(QStringLiteral("New Collection")); }, kLimitMs))
        << treeNames().join(QStringLiteral(", ")).toStdString();
}

// A collection and a new request's draft made in local mode, imported after the sign-in: the
// sync the import starts puts the collection on the backend, and once the sync dialog's Sync Now
// has ended the dialog lists as waiting only what the backend does not hold and may be sent. The draft
// (a request of no collection, which is never pushed) comes along but is not a pending change.
TEST_F(AccountScreensAppTest, AfterImportingLocalDataTheSyncDialogListsOnlyWhatTheBackendLacks) {
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    const auto alpha = addSyncedWorkspace("Alpha", ada.id);
    auto& sync = *syncServer;
    start();
    ASSERT_NO_FATAL_FAILURE(clickCreateCollectionOnceItIsActive());
    // `where` is a raw SQL condition on the node table of the application's own database. Waiting
    // on rows instead of on the screen makes sure that the collection and the draft are stored
    // before the sign-in.
    const auto localRows = [&](const char* where) {
        return app->services().workspaceDatabase()->nodes().select({.where = where});
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return !localRows("type = 'collection'").empty(); }, kLimitMs));
    // A new request from the tab strip's "+": a draft of no collection.
    clickOn(homePage()->findChild<QWidget*>(QStringLiteral("addTabButton")));
    ASSERT_TRUE(runEventLoopUntil([&] { return !localRows("type = 'request'").empty(); }, kLimitMs));

    bool imported = false;
    std::vector<PendingChangeItem> listed;
    QString cardTitle, cardDetail;
    onDialog = [&](QDialog& dialog) {
        if (auto* sheet = dynamic_cast<AuthGateSheet*>(&dialog)) {
            logInOnSheet(*sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123"));
        } else if (dialog.objectName() == QLatin1String("localDataImportDialog")) {
            clickOn(dialog.findChild<QWidget*>(QStringLiteral("importAll")));
            imported = runEventLoopUntil(
                [&] { return std::holds_alternative<LocalDataImported>(app->holders().localDataImport->state()); },
                kLimitMs);
        } else if (auto* syncDialog = dynamic_cast<SyncDialog*>(&dialog)) {
            // Sync Now, then the list as it is read again once that sync has ended.
            bool syncRan = false, syncEnded = false, reading = false, read = false;
            auto syncing = app->holders().sync->listen([&](const SyncState& state) {
                if (std::holds_alternative<SyncInProgress>(state)) {
                    syncRan = true;
                } else if (syncRan) {
                    syncEnded = true;
                }
            });
            auto loading = syncDialog->pendingChanges().listen([&](const PendingChangesState& state) {
                if (state.isLoading && syncEnded) reading = true;
                if (!state.isLoading && reading) read = true;
            });
            // The listeners are in place before the click, so that even a short sync is seen. The
            // button must be active first, as a click on an inactive one would start nothing and
            // `read` would stay false.
            ASSERT_TRUE(runEventLoopUntil([&] { return !syncDialog->syncNowButton()->isInactive(); }, kLimitMs));
            clickOn(syncDialog->syncNowButton());
            ASSERT_TRUE(runEventLoopUntil([&] { return read; }, kLimitMs))
                << "the sync of Sync Now did not end, or the list was not read after it";
            // Copied out before the dialog is rejected, because the checks on them run after it
            // has closed.
            listed = syncDialog->pendingChanges().state().items;
            cardTitle = syncDialog->statusCard()->content().title;
            cardDetail = syncDialog->statusCard()->content().detail;
            dialog.reject();
        }
    };
    chooseInProfileMenu(QStringLiteral("Log In"));
    ASSERT_TRUE(runEventLoopUntil([&] { return sessionUser() != nullptr; }, kLimitMs));
    ASSERT_TRUE(runEventLoopUntil([&] { return imported; }, kLimitMs));
    // The sync the import starts sends the collection, with no click.
    EXPECT_TRUE(runEventLoopUntil([&] { return !sync.entities(alpha, "collection").empty(); }, kLimitMs))
        << "the import's sync sent nothing";
    // The title bar's Sync, clicked again while a click opens nothing (the title bar is drawn
    // anew as the signed-in workspace settles).
    SyncButtonWidget* button = nullptr;
    // The condition does work of its own: each pass looks the button up again, so that a redrawn
    // title bar leaves no old pointer in use, and clicks it unless it is missing or spinning. The
    // wait ends when the dialog handler has filled `cardTitle`, so that text must not be empty.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            button = dynamic_cast<SyncButtonWidget*>(shownWidget(QStringLiteral("syncButton")));
            if (button && !button->isSpinning()) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            return !cardTitle.isEmpty();
        },
        kLimitMs))
        << "the sync dialog did not open";

    // What the backend holds after the sync, by id.
    std::set<std::int64_t> held;
    for (const char* type : {"collection", "folder", "request"})
        for (const auto& e : sync.entities(alpha, type)) held.insert(e.at("id").get<std::int64_t>());
    EXPECT_EQ(cardTitle, QStringLiteral("Sync Complete")) << cardDetail.toStdString();
    // Comes before the stricter check that nothing is listed at all, in order to name an item that
    // was sent but is still listed as new.
    for (const auto& item : listed)
        EXPECT_FALSE(held.contains(item.id) && item.operation == "create")
            << item.name << ": listed as new although the backend holds it";
    // The message may call front(), because GoogleTest evaluates the streamed text only when the
    // check fails, which here means that the list has an entry.
    EXPECT_TRUE(listed.empty()) << "a sync that reports success left " << listed.size()
                                << " change(s) waiting, the first: " << listed.front().kind << " "
                                << listed.front().name << " (" << listed.front().operation << ")";
    EXPECT_TRUE(runEventLoopUntil([&] { return button->shownCount() == 0; }, kLimitMs))
        << "the sync badge still counts " << button->shownCount();
    // The draft came along into the account's workspace; only the collection went to the backend.
    const auto collections = localRows("type = 'collection' AND deleted_at IS NULL");
    ASSERT_EQ(collections.size(), 1u);
    // Equality says three things: the collection arrived, it has the same id on both sides, and no
    // request went with it.
    EXPECT_EQ(held, std::set<std::int64_t>{collections.front().id});
    const auto drafts = localRows("type = 'request' AND parent_id IS NULL AND deleted_at IS NULL");
    ASSERT_EQ(drafts.size(), 1u) << "the new request's draft did not come along";
    EXPECT_EQ(drafts.front().name, "Untitled Request");
}

TEST_F(AccountScreensAppTest, SigningInWithoutAWorkspaceClosesTheSheetOnceAndOpensTheSetUpWithWindowControls) {
    // No workspace is added for this account, which is what leads to the set-up page.
    backend.addUser("nobody@example.com", "Password-123", "No Body");
    onSignInSheet([&](AuthGateSheet& sheet) {
        logInOnSheet(sheet, QStringLiteral("nobody@example.com"), QStringLiteral("Password-123"));
    });
    start();
    chooseInProfileMenu(QStringLiteral("Log In"));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/create-workspace"); }, kLimitMs))
        << window()->currentRoute().toStdString();
    EXPECT_TRUE(std::holds_alternative<AuthenticatedNeedsWorkspace>(app->holders().auth->state()));
    // A sheet that stayed open or came back would be filled in again by the handler and send a
    // second login.
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/auth/workos/email/login").size(), 1u);

    // The frameless window is moved, maximized and restored from the set-up page's title bar.
    auto* screen = window()->currentScreen();
    ASSERT_TRUE(screen);
    auto* drag = screen->findChild<QWidget*>(QStringLiteral("titleBarDragArea"));
    auto* maximize = screen->findChild<QWidget*>(QStringLiteral("windowButtonMaximize"));
    ASSERT_TRUE(drag && maximize);
    EXPECT_TRUE(drag->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("windowButtonClose"))->isVisible());
    clickOn(maximize);
    EXPECT_TRUE(runEventLoopUntil([&] { return window()->isMaximized(); }, kLimitMs));
    // The button maximized the window; a double click on the drag area has to undo it, so both
    // ways of changing the size are used once.
    QTest::mouseDClick(drag, Qt::LeftButton, {}, drag->rect().center());
    EXPECT_TRUE(runEventLoopUntil([&] { return !window()->isMaximized(); }, kLimitMs));
}

TEST_F(AccountScreensAppTest, AnInviteeAcceptsAnInvitationFromTheNotificationItBrings) {
    testkit::FakeInvitations invitations{backend, orgs};
    const auto bob = backend.addUser("bob@example.com", "Password-123", "Bob Builder");
    const auto acme = orgs.addOrganization("Acme", bob.id);
    orgs.addMember(acme, bob.id, "owner", bob.fullName, bob.email);
    signInAsAda();
    // Added after the sign-in, so the invitation reaches an application that is already running
    // and has to come in as a notification.
    const auto invitation = invitations.addInvitation(acme, "ada@example.com", "member", bob.id);

    InvitationActionDialog* shown = nullptr;
    onDialog = [&](QDialog& dialog) {
        // Becomes null again for any other kind of dialog, so the condition given to
        // clickNotification holds only when the latest dialog was the invitation.
        shown = dynamic_cast<InvitationActionDialog*>(&dialog);
        if (!shown) return;
        clickOn(shown->acceptButton());
        EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, kLimitMs));
    };
    ASSERT_NO_FATAL_FAILURE(clickNotification(NotificationType::invitation, [&] { return shown != nullptr; }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/invitations/" + std::to_string(invitation) + "/accept").size(), 1u);
    // The accept request alone does not show that the application took notice; the organization
    // must also turn up in its own list.
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            const auto* list = std::get_if<OrganizationListLoaded>(&app->holders().organizationList->state());
            return list && std::ranges::any_of(list->organizations, [](const auto& o) { return o.name == "Acme"; });
        },
        kLimitMs));
}

TEST_F(AccountScreensAppTest, DeletingTheLastPersonalWorkspaceOpensTheOrganizationsWorkspaceInsteadOfTheSetUp) {
    signInAsAda();
    const auto ada = *backend.user("ada@example.com");
    // The organization and its workspace are added on the backend while the application runs with
    // Alpha, a workspace of no organization. After Alpha is deleted, "Acme Space" is what remains
    // to be opened.
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);
    orgs.addWorkspace("Acme Space", acme, ada.id);
    // The id is needed for the delete button's name and for the request path, so Alpha must have
    // loaded as the current workspace first.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
            return loaded && loaded->workspace.name == "Alpha";
        },
        kLimitMs));
    const auto alpha = std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;

    // From the workspace picker's "View All", the last personal workspace is deleted.
    onDialog = [&](QDialog& dialog) {
        // The click on the delete button brings up the confirmation, which this same handler
        // answers in its other branch. Afterwards the first branch waits for the list dialog to
        // close by itself.
        if (dialog.objectName() == QLatin1String("manageWorkspacesDialog")) {
            clickOn(shownWidget(QStringLiteral("deleteWorkspace_%1").arg(alpha)));
            EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, kLimitMs));
        } else if (auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&dialog)) {
            // The word is typed before the button is clicked, as the dialog asks for it to confirm
            // the deletion.
            QTest::keyClicks(confirm->input(), QStringLiteral("DELETE"));
            clickOn(confirm->deleteButton());
        }
    };
    clickOn(shownWidget(QStringLiteral("workspace_segment")));
    clickOn(shownWidget(QStringLiteral("workspacePickerViewAll")));
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(alpha)).size() == 1u; },
        kLimitMs));

    // The organization's workspace opens; the set-up is not forced. The workspace may show a
    // moment before the organization's context has finished loading: the end of both is waited for.
    const auto acmeOpened = [&] {
        const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
        const auto* org = std::get_if<CurrentOrganizationLoaded>(&app->holders().currentOrganization->state());
        return loaded && loaded->workspace.name == "Acme Space" && org && org->organization.id == acme;
    };
    EXPECT_TRUE(runEventLoopUntil(acmeOpened, kLimitMs))
        << "workspace state " << app->holders().currentWorkspace->state().index() << ", organization state "
        << app->holders().currentOrganization->state().index();
    // Checked after both contexts have loaded, when a forced set-up would show as
    // "/create-workspace" instead.
    EXPECT_EQ(window()->currentRoute(), QStringLiteral("/home"));
}

}  // namespace
}  // namespace tolvo
