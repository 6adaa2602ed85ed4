// The account's screens of the running application against the fake backend on loopback, walked
// by Tab and Shift+Tab as a user with only the keyboard goes round them: the sign-in sheet in both
// of its forms, the profile and its editor, the sign-out question, the workspaces' and the
// organizations' dialogs with their sections, and the sync dialog.
#include <optional>

#include "presentation/account_setup/account_setup.h"
#include "presentation/auth/profile_dialog.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/environment_picker.h"
#include "presentation/context_selector/picker_parts.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
#include "presentation/dialogs/workspace/add_workspace_member_dialog.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/layout_controls.h"
#include "sign_in_fixture.h"
#include "tab_walk.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/fake_backend_sync_routes.h"
#include "testing/fake_backend_workspace_member_routes.h"

namespace tolvo {
namespace {

struct AccountChains : testing::RunningApplicationOnFakeBackend {
    // The walks of the dialogs that opened, by object name (a confirmation by its title); a dialog
    // with its own steps in `steps` runs them instead.
    std::map<QString, testing::TabWalk> walks;
    std::map<QString, std::function<void(QDialog&)>> steps;
    QStringList opened;

    void walkDialogs() {
        onDialog = [this](QDialog& dialog) {
            const QString name = testing::dialogName(dialog);
            opened << name;
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs))
                << name.toStdString() << ": nothing in it takes the keyboard";
            if (const auto it = steps.find(name); it != steps.end()) return it->second(dialog);
            walks[name] = testing::expectRound(name.toStdString());
        };
    }
    // The walk of the dialog named `name` once it opened (some open once the popup that asked
    // for them has closed).
    const testing::TabWalk& walked(const QString& name) {
        EXPECT_TRUE(runEventLoopUntil([&] { return walks.contains(name); }, kLimitMs))
            << name.toStdString() << " did not open; opened: " << opened.join(QStringLiteral(", ")).toStdString();
        return walks[name];
    }
    // Signs in as Ada from the profile menu's sign-in sheet, walking both of its forms first.
    void signInAsAda() {
        const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
        addSyncedWorkspace("Alpha", ada.id);
        walkDialogs();
        steps[QStringLiteral("authGateSheet")] = [this](QDialog& dialog) {
            auto& sheet = static_cast<AuthGateSheet&>(dialog);
            ASSERT_TRUE(sheet.form());
            walks[QStringLiteral("sign in")] = testing::expectRound("sign-in form");
            // The link to the other form by Tab, Return on it to sign up and Space back.
            ASSERT_TRUE(testing::tabTo(sheet.form()->toggleLink()));
            testing::pressOnFocus(Qt::Key_Return);
            ASSERT_TRUE(sheet.form()->isSignUp());
            ASSERT_TRUE(runEventLoopUntil([&] { return sheet.isAncestorOf(QApplication::focusWidget()); }, kLimitMs));
            walks[QStringLiteral("sign up")] = testing::expectRound("sign-up form");
            ASSERT_TRUE(testing::tabTo(sheet.form()->toggleLink()));
            testing::pressOnFocus(Qt::Key_Space);
            ASSERT_FALSE(sheet.form()->isSignUp());
            ASSERT_TRUE(runEventLoopUntil([&] { return sheet.isAncestorOf(QApplication::focusWidget()); }, kLimitMs));
            logInOnSheet(sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123"));
        };
        start();
        chooseInProfileMenuByKeys(QStringLiteral("Log In"));
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return std::holds_alternative<Authenticated>(app->holders().auth->state()); }, kLimitMs));
        walked(QStringLiteral("sign in"));
        walked(QStringLiteral("sign up"));
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
                return loaded && loaded->workspace.name == "Alpha";
            },
            kLimitMs));
    }
    // The requests the app makes at `path` (the workspace picker's, the lists' refresh) get
    // `status` and `body`; gives the walk of the window-modal dialog named `name`
    // that this answer opens over the window.
    testing::TabWalk walkDialogOpenedByAnswer(int status, const nlohmann::json& body, const QString& name,
                                              const std::string& path = ".*", bool fromNowOn = true) {
        // From now on: refused as a backend refuses an account it suspended, whatever the app
        // asks first. Else only the next request.
        backend.clearReceived();
        backend.respondWith("GET", path, status, body, fromNowOn ? 1000 : 1);
        // By keys to the workspace segment and Space on it, unless a request of the app's own
        // got the answer first and its dialog is up already.
        const auto opened = [&] {
            auto* shown = window()->findChild<QDialog*>(name);
            return shown && shown->isVisible();
        };
        keysInWindow();
        for (int i = 0; i < 120 && !opened(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) break;
            if (focus == shownWidget(QStringLiteral("workspace_segment"))) {
                testing::pressOnFocus(Qt::Key_Space);
                break;
            }
            testing::pressOnFocus(Qt::Key_Tab);
            drainEvents();
        }
        // The picker asks the backend only for a list gone stale; the app's own refresh of the
        // lists (as on the window's return to the front) stands in for its next request, whatever
        // the cache holds.
        app->holders().workspaceList->add(LoadWorkspaces{true});
        QDialog* dialog = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                dialog = window()->findChild<QDialog*>(name);
                return dialog && dialog->isVisible();
            },
            kLimitMs))
            << name.toStdString() << " did not open" << [&] {
                   std::string out;
                   for (const auto& r : backend.received()) out += " " + r.method + " " + r.path + "?" + r.query;
                   return out;
               }();
        if (!dialog) return {};
        dialog->activateWindow();
        // The walk starts once the picker's flyout, open when the answer came, has gone and the
        // dialog holds the keyboard.
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return !QApplication::activePopupWidget() && dialog->isAncestorOf(QApplication::focusWidget()); },
            kLimitMs))
            << name.toStdString() << ": nothing in it takes the keyboard, or a popup stays over it: "
            << testing::describe(QApplication::activePopupWidget()).toStdString();
        drainEvents();
        return testing::expectRound(name.toStdString(), {QStringLiteral("accountStateButton")});
    }
    // The workspace and organization lists hold their answers and load nothing more: a walk of a
    // list started before may meet its cards drawn anew by the late answer.
    bool listsSettled() {
        return std::holds_alternative<WorkspaceListLoaded>(app->holders().workspaceList->state()) &&
               std::holds_alternative<OrganizationListLoaded>(app->holders().organizationList->state());
    }
    // Where a walk by keys sets out from: the main window holds the keys (a control of it, or its
    // root, as after the start).
    void keysInWindow() {
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                const QWidget* focus = QApplication::focusWidget();
                return QApplication::activeWindow() == window() && focus && focus->window() == window();
            },
            kLimitMs))
            << "the keys are on " << testing::describe(QApplication::focusWidget()).toStdString();
    }
    // After a dialog or a picker opened by keys closes, the keys come back to a control of the
    // main window by themselves, and it shows its ring.
    void backToWindow() { ASSERT_TRUE(testing::keysBackIn(window(), "after the dialog closed")); }
    HierarchicalContextSelector* selector() {
        return dynamic_cast<HierarchicalContextSelector*>(
            window()->findChild<QWidget*>(QStringLiteral("contextSelector")));
    }
    // The picker open in the title bar once it holds the keyboard.
    ContextListPicker* pickerWithTheKeyboard() {
        ContextListPicker* picker = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                picker = selector() ? selector()->contextPicker() : nullptr;
                return picker && picker->hasFocus();
            },
            kLimitMs))
            << "no picker holds the keyboard; the focus is on "
            << testing::describe(QApplication::focusWidget()).toStdString() << ", over the window "
            << testing::describe(QApplication::activeModalWidget()).toStdString() << ", popup "
            << testing::describe(QApplication::activePopupWidget()).toStdString();
        drainEvents();
        return picker;
    }
    // From the window's keyboard focus, by keys only: Tab to the title bar's `segment`, Space
    // opens its picker (which an answer that opens a dialog may close before it takes the keys).
    // A Space that came while the bar took no keys (the switch overlay of a context change still
    // over the window) is pressed again, as a user would.
    ContextListPicker* openPickerByKeys(const QString& segment, bool untilItTakesTheKeys = true) {
        keysInWindow();
        // The bar is drawn anew as the context's state holders change: the segment shown at each step.
        EXPECT_TRUE(testing::tabTo([&] { return shownWidget(segment); }));
        if (!QApplication::focusWidget() || QApplication::focusWidget() != shownWidget(segment)) return nullptr;
        if (!untilItTakesTheKeys) {
            testing::pressOnFocus(Qt::Key_Space);
            return nullptr;
        }
        const auto pickerWithKeys = [&]() -> ContextListPicker* {
            auto* picker = selector() ? selector()->contextPicker() : nullptr;
            return picker && picker->hasFocus() ? picker : nullptr;
        };
        for (int attempt = 0; attempt < 10 && !pickerWithKeys(); ++attempt) {
            // The bar is shut while a context change is under way, and its keys go on to the
            // next control: Tab brings them back once it is open again.
            if (QApplication::focusWidget() != shownWidget(segment)) {
                runEventLoopUntil([&] { return shownWidget(segment) && shownWidget(segment)->isEnabled(); }, 1000);
                EXPECT_TRUE(testing::tabTo([&] { return shownWidget(segment); }));
            }
            if (QApplication::focusWidget() == shownWidget(segment)) testing::pressOnFocus(Qt::Key_Space);
            runEventLoopUntil([&] { return pickerWithKeys() != nullptr; }, 1000);
        }
        return pickerWithTheKeyboard();
    }
    // Then Down until the picker's item `item` is the one marked, and Return.
    void chooseInTitleBar(const QString& segment, const QString& item) {
        ContextListPicker* picker = openPickerByKeys(segment);
        ASSERT_TRUE(picker);
        auto marked = [&] {
            auto* row = picker->rowOf(picker->focusedIndex());
            return row ? row->objectName() : QString();
        };
        // A list that loads as the picker opens shows the item once its answer is in.
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                for (int i = 0; i < picker->itemCount(); ++i)
                    if (auto* row = picker->rowOf(i); row && row->objectName() == item) return true;
                return false;
            },
            kLimitMs))
            << item.toStdString() << " is not in the picker";
        drainEvents();
        for (int i = 0; i < picker->itemCount() && marked() != item; ++i) testing::pressOnFocus(Qt::Key_Down);
        ASSERT_EQ(marked(), item);
        testing::pressOnFocus(Qt::Key_Return);
    }
};

// The profile, its name editor, and the question Sign Out asks.
TEST_F(AccountChains, TheSignInSheetTheProfileAndSignOutGoRound) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    steps[QStringLiteral("profileDialog")] = [this](QDialog& dialog) {
        auto& profile = static_cast<ProfileDialog&>(dialog);
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return profile.viewKind() == QLatin1String("profile") && profile.editButton() &&
                       profile.editButton()->isVisible();
            },
            kLimitMs));
        drainEvents();
        walks[dialog.objectName()] = testing::expectRound("profile");
        ASSERT_TRUE(testing::tabTo(profile.editButton()));
        testing::pressOnFocus(Qt::Key_Space);
        walked(QStringLiteral("editProfileDialog"));
    };
    chooseInProfileMenuByKeys(QStringLiteral("Profile Settings"));
    walked(QStringLiteral("profileDialog"));
    backToWindow();

    chooseInProfileMenuByKeys(QStringLiteral("Sign Out"));
    walked(QStringLiteral("Sign Out"));
    backToWindow();
    EXPECT_TRUE(std::holds_alternative<Authenticated>(app->holders().auth->state()))
        << "a Sign Out left without an answer signs nobody out";
}

// The workspaces: the picker's Create Workspace; "View All" with its list, each section of a
// workspace's details and the question its deletion asks.
TEST_F(AccountChains, TheWorkspacesDialogsGoRoundInEverySection) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto alpha = std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;

    chooseInTitleBar(QStringLiteral("workspace_segment"), QStringLiteral("workspacePickerCreate"));
    walked(QStringLiteral("createWorkspaceDialog"));
    backToWindow();

    steps[QStringLiteral("manageWorkspacesDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageWorkspacesDialog&>(d);
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return listsSettled() && dialog.card(alpha) && dialog.card(alpha)->isVisible(); }, kLimitMs));
        drainEvents();
        walks[QStringLiteral("workspaces")] = testing::expectRound("workspaces list");

        ASSERT_TRUE(testing::tabTo(dialog.deleteButton(alpha)));
        testing::pressOnFocus(Qt::Key_Space);
        walked(QStringLiteral("Delete Workspace"));
        ASSERT_TRUE(testing::keysBackIn(&dialog, "after the question closed"));

        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(alpha); }));  // the list may reload
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageWorkspacesDialog::View::details; }, kLimitMs));
        for (const auto section :
             {ManageWorkspacesDialog::Section::overview, ManageWorkspacesDialog::Section::settings}) {
            dialog.selectSection(section);
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs));
            drainEvents();
            walks[QStringLiteral("workspace section %1").arg(static_cast<int>(section))] =
                testing::expectRound("workspace section " + std::to_string(static_cast<int>(section)));
        }
    };
    chooseInTitleBar(QStringLiteral("workspace_segment"), QStringLiteral("workspacePickerViewAll"));
    walked(QStringLiteral("workspaces"));
    walked(QStringLiteral("workspace section 2"));
    EXPECT_TRUE(backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(alpha)).empty());
}

// The title bar's levels by keys: each segment a Tab stop with a ring, Left and Right from one
// picker to the next, Tab onto a row's settings button inside it, Shift+Tab and Escape back out
// to the segments, and the settings button opening that workspace's details.
TEST_F(AccountChains, TheTitleBarsPickersAreWorkedByKeys) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);

    ASSERT_TRUE(openPickerByKeys(QStringLiteral("org_segment")));
    // The segments as shown at each step.
    const auto org = [] { return shownWidget(QStringLiteral("org_segment")); };
    const auto workspace = [] { return shownWidget(QStringLiteral("workspace_segment")); };
    ASSERT_TRUE(runEventLoopUntil([&] { return shownWidget(QStringLiteral("organizationPickerRow_Acme")); }, kLimitMs));
    EXPECT_TRUE(shownWidget(QStringLiteral("organizationSettings_Acme"))) << "no settings button on Acme's row";
    // The row the keys are on stands out from the card as a focused button does: its look against
    // its look once Down has moved the keys on (Up brings them back).
    const auto currentRowMarked = [&](const char* flyout) {
        ContextListPicker* shown = pickerWithTheKeyboard();
        ASSERT_TRUE(shown);
        QWidget* row = shown->rowOf(shown->focusedIndex());
        ASSERT_TRUE(row) << flyout;
        EXPECT_TRUE(testing::currentItemMarked(shown, QRect(row->mapTo(shown, QPoint(0, 0)), row->size()), [] {
            testing::pressOnFocus(Qt::Key_Down);
        })) << flyout;
        testing::pressOnFocus(Qt::Key_Up);
    };
    currentRowMarked("organizations");

    testing::pressOnFocus(Qt::Key_Right);
    auto* picker = pickerWithTheKeyboard();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(shownWidget(QStringLiteral("workspacePickerCreate"))) << "Right did not open the workspaces";
    currentRowMarked("workspaces");
    testing::pressOnFocus(Qt::Key_Right);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            auto* environments = selector()->environmentPicker();
            return environments && environments->hasFocus();
        },
        kLimitMs))
        << "Right did not open the environments; the focus is on "
        << testing::describe(QApplication::focusWidget()).toStdString();
    testing::pressOnFocus(Qt::Key_Left);
    picker = pickerWithTheKeyboard();
    ASSERT_TRUE(picker);

    // Tab goes from the list to Alpha's settings button, which shows that it holds the keys.
    auto* gear = shownWidget(QStringLiteral("workspaceSettings_Alpha"));
    ASSERT_TRUE(gear);
    testing::pressOnFocus(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), gear) << testing::describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testing::ringLit(gear)) << "the settings button shows no focus";
    testing::pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), picker);

    // Shift+Tab past the picker's first stop: the flyout closes, the segment before it takes the keys.
    testing::pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(runEventLoopUntil([&] { return !selector()->openFlyout(); }, kLimitMs)) << "the flyout stayed open";
    EXPECT_EQ(QApplication::focusWidget(), org()) << testing::describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testing::ringLit(org())) << "the segment shows no focus";
    testing::pressOnFocus(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), workspace());
    testing::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(pickerWithTheKeyboard()) << "Return on the segment opened nothing";
    testing::pressOnFocus(Qt::Key_Escape);
    ASSERT_TRUE(runEventLoopUntil([&] { return !selector()->openFlyout(); }, kLimitMs));
    EXPECT_EQ(QApplication::focusWidget(), workspace()) << "Escape did not give the keys back to the segment";

    // Space on the settings button: the workspaces' dialog on Alpha.
    std::optional<std::string> selected;
    steps[QStringLiteral("manageWorkspacesDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageWorkspacesDialog&>(d);
        selected = dialog.selectedWorkspace() ? dialog.selectedWorkspace()->name : std::string("(none)");
        d.reject();
    };
    walkDialogs();
    testing::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(pickerWithTheKeyboard());
    ASSERT_TRUE(testing::tabTo(shownWidget(QStringLiteral("workspaceSettings_Alpha")), 4));
    testing::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(runEventLoopUntil([&] { return selected.has_value(); }, kLimitMs)) << "no workspaces dialog opened";
    EXPECT_EQ(*selected, "Alpha");
}

// A shared workspace's Members page, its Add Member dialog and a member's Change Role.
TEST_F(AccountChains, ASharedWorkspacesMembersAndItsDialogsGoRound) {
    testkit::FakeWorkspaceMembers members{backend, orgs};
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);
    orgs.addMember(acme, 81, "member", "Carol New", "carol@example.com");
    const auto team = orgs.addWorkspace("Team", acme, ada.id, "shared");
    members.addMember(team, {.userId = ada.id, .name = "Ada Lovelace", .email = ada.email, .role = "owner"});
    members.addMember(team, {.userId = 71, .name = "Bob", .email = "bob@example.com", .role = "editor"});
    members.knowUser(81, "Carol New", "carol@example.com");
    syncServer->addWorkspace(team);
    syncServer->addMember(team, ada.id, "owner");
    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerRow_Acme"));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
            return loaded && loaded->workspace.id == team &&
                   currentOrganizationIdOf(app->holders().currentOrganization->state()) == acme;
        },
        kLimitMs))
        << "organization " << currentOrganizationIdOf(app->holders().currentOrganization->state()).value_or(-1);
    // The title bar's list is the organization's once its answer is in, as the picker then shows.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<WorkspaceListLoaded>(&app->holders().workspaceList->state());
            return loaded && std::any_of(loaded->workspaces.begin(), loaded->workspaces.end(),
                                         [&](const Workspace& w) { return w.id == team; });
        },
        kLimitMs));
    keysInWindow();

    // The Add Member dialog once its rows are in: they follow the search field, ahead of the role
    // controls and the buttons under them.
    steps[QStringLiteral("addWorkspaceMemberDialog")] = [&](QDialog& d) {
        auto& add = static_cast<AddWorkspaceMemberDialog&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return add.memberRow(81) && add.memberRow(81)->isVisible(); }, kLimitMs));
        drainEvents();
        const auto& walk = walks[d.objectName()] =
            testing::expectRound("add member", {QStringLiteral("memberCheck_81"), QStringLiteral("cancelAddMembers")});
        // The round in order from the search field, wherever the walk began.
        const auto& stops = walk.stops;
        const auto search = std::find_if(
            stops.begin(), stops.end(), [](const auto& stop) { return stop.name.contains(QLatin1String("LineEdit")); });
        ASSERT_NE(search, stops.end()) << walk.report();
        const auto after = [&](std::size_t steps) {
            return stops[(static_cast<std::size_t>(search - stops.begin()) + steps) % stops.size()].objectName;
        };
        EXPECT_EQ(after(1), QStringLiteral("memberCheck_81")) << walk.report();
        EXPECT_EQ(after(2), QStringLiteral("uniformRolesMode")) << walk.report();
    };
    steps[QStringLiteral("manageWorkspacesDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageWorkspacesDialog&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.card(team) && dialog.card(team)->isVisible(); }, kLimitMs))
            << "view " << static_cast<int>(dialog.view()) << " card " << (dialog.card(team) != nullptr) << " title "
            << dialog.titleText().toStdString() << " list " << dialog.listBloc().state().index() << " names " << [&] {
                   std::string names;
                   if (const auto* loaded = std::get_if<WorkspaceListLoaded>(&dialog.listBloc().state()))
                       for (const auto& w : loaded->workspaces) names += w.name + ",";
                   return names;
               }();
        drainEvents();
        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(team); }));  // the list may reload
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageWorkspacesDialog::View::details; }, kLimitMs));
        dialog.selectSection(ManageWorkspacesDialog::Section::members);
        WorkspaceMembersSection* section = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                section = dynamic_cast<WorkspaceMembersSection*>(dialog.sectionWidget());
                return section && section->addButton() && section->addButton()->isVisible() &&
                       section->actionsFor(71) && dialog.isAncestorOf(QApplication::focusWidget());
            },
            kLimitMs))
            << "section " << (section != nullptr) << " add " << (section && section->addButton()) << " menu "
            << (section && section->actionsFor(71)) << " members "
            << (section ? section->shownMembers().join(QStringLiteral(",")).toStdString() : std::string()) << " focus "
            << testing::describe(QApplication::focusWidget()).toStdString();
        drainEvents();
        walks[QStringLiteral("members")] = testing::expectRound(
            "workspace members", {QStringLiteral("addMemberButton"), QStringLiteral("memberActionsButton_71")});

        ASSERT_TRUE(testing::tabTo(section->addButton()));
        testing::pressOnFocus(Qt::Key_Space);
        walked(QStringLiteral("addWorkspaceMemberDialog"));
        ASSERT_TRUE(testing::keysBackIn(&dialog, "after the question closed"));

        auto* menu = section->actionsFor(71);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(testing::tabTo(menu->trigger()));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(runEventLoopUntil([&] { return menu->isOpen(); }, kLimitMs)) << "Space on the member's menu";
        QWidget* changeRole = nullptr;
        for (auto* entry : menu->menuPanel()->findChildren<QWidget*>())
            if (entry->accessibleName() == QLatin1String("Change Role")) changeRole = entry;
        ASSERT_TRUE(changeRole) << "no Change Role in the member's menu";
        clickOn(changeRole);
        walked(QStringLiteral("changeRoleDialog"));
    };
    chooseInTitleBar(QStringLiteral("workspace_segment"), QStringLiteral("workspacePickerViewAll"));
    walked(QStringLiteral("members"));
    walked(QStringLiteral("changeRoleDialog"));
    EXPECT_EQ(members.members(team)[1].role, "editor") << "a Change Role left without an answer changes nothing";
}

// The dialogs a backend's answer opens over the window: a suspended account, and a session
// whose refresh is refused.
TEST_F(AccountChains, TheAccountSuspendedDialogGoesRound) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    walkDialogOpenedByAnswer(
        403, {{"success", false}, {"code", "ACCOUNT_SUSPENDED"}, {"error", "Your account has been suspended."}},
        QStringLiteral("accountSuspendedDialog"));
}

TEST_F(AccountChains, TheSessionExpiredDialogGoesRound) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    backend.revokeRefreshTokens();
    walkDialogOpenedByAnswer(401, {{"success", false}, {"code", "UNAUTHORIZED"}, {"error", "Token expired"}},
                             QStringLiteral("sessionExpiredDialog"));
}

// Removed from the organization whose workspace is open: the answer to the workspace list says so.
TEST_F(AccountChains, TheOrganizationAccessRevokedDialogGoesRound) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "member", ada.fullName, ada.email);
    const auto team = orgs.addWorkspace("Team", acme, ada.id, "shared");
    syncServer->addWorkspace(team);
    syncServer->addMember(team, ada.id, "owner");
    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerRow_Acme"));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&app->holders().currentWorkspace->state());
            return loaded && loaded->workspace.id == team;
        },
        kLimitMs));
    keysInWindow();
    // The organization's workspace list is refused: the user was removed from it.
    walkDialogOpenedByAnswer(
        403,
        {{"success", false}, {"code", "MEMBER_REMOVED"}, {"error", "You have been removed from this organization"}},
        QStringLiteral("orgAccessRevokedDialog"), "/api/v0/org/[0-9]+/workspaces", false);
}

// An admin disabled by the owner while the Members page is open disables a member: the question
// Disable asks, then the Access Restricted alert the backend's refusal opens.
TEST_F(AccountChains, TheDisableQuestionAndTheAccessRestrictedAlertGoRound) {
    testkit::FakeInvitations invitations{backend, orgs};
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", 9);
    orgs.addMember(acme, 9, "owner", "Hank Owner", "hank@example.com");
    orgs.addMember(acme, ada.id, "admin", ada.fullName, ada.email);
    orgs.addMember(acme, 81, "member", "Carol New", "carol@example.com");
    steps[QStringLiteral("Disable Member")] = [&](QDialog& d) {
        drainEvents();
        walks[QStringLiteral("Disable Member")] = testing::expectRound("disable member");
        QWidget* disable = nullptr;
        for (auto* w : d.findChildren<QWidget*>())
            if (auto* button = dynamic_cast<ButtonWidget*>(w);
                button && button->props().text == QLatin1String("Disable"))
                disable = button;
        ASSERT_TRUE(disable);
        ASSERT_TRUE(testing::tabTo(disable));
        testing::pressOnFocus(Qt::Key_Space);
    };
    using Section = ManageOrganizationsDialogV2::Section;
    steps[QStringLiteral("manageOrganizationsDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageOrganizationsDialogV2&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.card(acme) && dialog.card(acme)->isVisible(); }, kLimitMs));
        drainEvents();
        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(acme); }));  // the list may reload
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageOrganizationsDialogV2::View::details; }, kLimitMs));
        dialog.selectSection(Section::members);
        OrganizationMembersSection* section = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                // The page shown: the one before goes on a later turn.
                section = nullptr;
                for (auto* shown : dialog.findChildren<QWidget*>())
                    if (auto* page = dynamic_cast<OrganizationMembersSection*>(shown); page && page->isVisible())
                        section = page;
                return section && section->actionsFor(81) && section->actionsFor(81)->trigger()->isVisible() &&
                       dialog.isAncestorOf(QApplication::focusWidget());
            },
            kLimitMs));
        drainEvents();
        // The owner disables Ada meanwhile: the backend refuses what she does next in Acme.
        orgs.setMemberDisabled(acme, ada.id);
        auto* menu = section->actionsFor(81);
        ASSERT_TRUE(testing::tabTo(menu->trigger()));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(runEventLoopUntil([&] { return menu->isOpen(); }, kLimitMs)) << "Space on the member's menu";
        QWidget* entry = nullptr;
        for (auto* w : menu->menuPanel()->findChildren<QWidget*>())
            if (w->accessibleName() == QLatin1String("Disable")) entry = w;
        ASSERT_TRUE(entry) << "no Disable in the member's menu";
        clickOn(entry);
        walked(QStringLiteral("Disable Member"));
        walked(QStringLiteral("accessRestrictedDialog"));
    };
    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerManage"));
    walked(QStringLiteral("accessRestrictedDialog"));
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/members/81/disable").size(), 1u);
    EXPECT_EQ(orgs.roleOf(acme, 81), "member") << "a refused disable disabled Carol";
}

// A bulk invitation the backend partly refuses (one address already has an invitation): the
// invitation dialog with both addresses, then the failed invitations that the warning's "View
// Details" opens, which name the address refused and why.
TEST_F(AccountChains, TheFailedInvitationsOfABulkInvitationGoRound) {
    testkit::FakeInvitations invitations{backend, orgs};
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);
    invitations.addInvitation(acme, "bob@example.com", "member", ada.id);

    steps[QStringLiteral("createInvitationDialog")] = [&](QDialog& d) {
        auto* addresses = d.findChild<TextFieldWidget*>(QStringLiteral("invitationAddresses"));
        ASSERT_TRUE(addresses && addresses->textEdit());
        ASSERT_TRUE(testing::tabTo(addresses->textEdit()));
        QTest::keyClicks(addresses->textEdit(), QStringLiteral("dan@example.com, bob@example.com"));
        drainEvents();
        walks[QStringLiteral("two addresses")] = testing::expectRound(
            "invitation of two addresses", {QStringLiteral("customRoles"), QStringLiteral("sendInvitations")});
        ASSERT_TRUE(testing::tabTo(d.findChild<QWidget*>(QStringLiteral("sendInvitations"))));
        testing::pressOnFocus(Qt::Key_Space);
        EXPECT_TRUE(runEventLoopUntil([&] { return !d.isVisible(); }, kLimitMs)) << "the sent invitation stayed open";
    };
    steps[QStringLiteral("failedInvitationsDialog")] = [&](QDialog& d) {
        auto& failed = static_cast<FailedInvitationsDialog&>(d);
        EXPECT_EQ(failed.titleText(), QStringLiteral("1 Invitation Failed"));
        EXPECT_EQ(failed.rows(), QStringList{QStringLiteral("bob@example.com: Invitation already pending")});
        drainEvents();
        walks[d.objectName()] = testing::expectRound(
            "failed invitations", {QStringLiteral("failedInvitationsList"), QStringLiteral("closeFailedInvitations"),
                                   QStringLiteral("retryFailedInvitations")});
    };
    using Section = ManageOrganizationsDialogV2::Section;
    steps[QStringLiteral("manageOrganizationsDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageOrganizationsDialogV2&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.card(acme) && dialog.card(acme)->isVisible(); }, kLimitMs));
        drainEvents();
        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(acme); }));  // the list may reload
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageOrganizationsDialogV2::View::details; }, kLimitMs));
        dialog.selectSection(Section::invitations);
        QWidget* invite = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                invite = dialog.findChild<QWidget*>(QStringLiteral("inviteMember"));
                return invite && invite->isVisible() && dialog.isAncestorOf(QApplication::focusWidget());
            },
            kLimitMs));
        drainEvents();
        ASSERT_TRUE(testing::tabTo(invite));
        testing::pressOnFocus(Qt::Key_Space);
        walked(QStringLiteral("two addresses"));
        InfoBar* warning = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                warning = noticeSaying(QStringLiteral("1 sent, 1 failed"));
                return warning != nullptr;
            },
            kLimitMs))
            << "no warning of the refused address";
        clickOn(warning->findChild<QWidget*>(QStringLiteral("infoBarLink")));
        walked(QStringLiteral("failedInvitationsDialog"));
    };
    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerManage"));
    walked(QStringLiteral("failedInvitationsDialog"));
    const auto sent = backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/invitations/bulk");
    ASSERT_EQ(sent.size(), 1u);
    const auto body = nlohmann::json::parse(sent[0].body);
    std::vector<std::string> addressed;
    for (const auto& entry : body.at("invitations")) addressed.push_back(entry.value("email", std::string()));
    EXPECT_EQ(addressed, (std::vector<std::string>{"dan@example.com", "bob@example.com"}));
}

// The organizations: the picker's Create Organization, and its "Manage" dialog.
TEST_F(AccountChains, TheOrganizationsDialogsGoRound) {
    testkit::FakeInvitations invitations{backend, orgs};
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);

    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerCreate"));
    walked(QStringLiteral("createOrganizationDialog"));
    backToWindow();

    // "Manage": the list, the card opened by keys, each page of its details, and the invitation
    // the Invitations page's "Invite Member" opens.
    using Section = ManageOrganizationsDialogV2::Section;
    steps[QStringLiteral("manageOrganizationsDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageOrganizationsDialogV2&>(d);
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return listsSettled() && dialog.card(acme) && dialog.card(acme)->isVisible(); }, kLimitMs));
        drainEvents();
        walks[QStringLiteral("organizations")] = testing::expectRound("organizations list");
        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(acme); }));  // the list may reload
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageOrganizationsDialogV2::View::details; }, kLimitMs));
        for (const auto section : {Section::overview, Section::members, Section::invitations, Section::settings}) {
            dialog.selectSection(section);
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs));
            drainEvents();
            const std::string name = "organization section " + std::to_string(static_cast<int>(section));
            walks[QString::fromStdString(name)] = testing::expectRound(name);
            if (section != Section::invitations) continue;
            QWidget* invite = nullptr;
            ASSERT_TRUE(runEventLoopUntil(
                [&] {
                    invite = dialog.findChild<QWidget*>(QStringLiteral("inviteMember"));
                    return invite && invite->isVisible();
                },
                kLimitMs));
            ASSERT_TRUE(testing::tabTo(invite));
            testing::pressOnFocus(Qt::Key_Space);
            walked(QStringLiteral("createInvitationDialog"));
            ASSERT_TRUE(testing::keysBackIn(&dialog, "after the invitation closed"));
        }
    };
    chooseInTitleBar(QStringLiteral("org_segment"), QStringLiteral("organizationPickerManage"));
    walked(QStringLiteral("organizations"));
    walked(QStringLiteral("organization section 3"));
}

// A list drawn anew while the keyboard is on one of its cards (its refresh, a late answer) leaves
// the keyboard on that item's new card, and Return there opens that item.
TEST_F(AccountChains, TheKeyboardStaysOnItsCardWhenTheListIsDrawnAnew) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    const auto ada = *backend.user("ada@example.com");
    const auto acme = orgs.addOrganization("Acme", ada.id);
    orgs.addMember(acme, ada.id, "owner", ada.fullName, ada.email);
    const auto beta = orgs.addOrganization("Beta", ada.id);
    orgs.addMember(beta, ada.id, "owner", ada.fullName, ada.email);
    bool checked = false;
    steps[QStringLiteral("manageOrganizationsDialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<ManageOrganizationsDialogV2&>(d);
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return listsSettled() && dialog.card(acme) && dialog.card(beta) && dialog.card(beta)->isVisible(); },
            kLimitMs));
        drainEvents();
        ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return dialog.card(beta); }));
        const QPointer<QWidget> before = dialog.card(beta);
        // What the list's Refresh and the app's background reload send.
        app->holders().organizationList->add(RefreshOrganizations{});
        ASSERT_TRUE(runEventLoopUntil([&] { return !before && listsSettled(); }, kLimitMs))
            << "the list was not drawn anew";
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return dialog.card(beta) && QApplication::focusWidget() == dialog.card(beta); }, kLimitMs))
            << "the keyboard went to " << testing::describe(QApplication::focusWidget()).toStdString();
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return dialog.view() == ManageOrganizationsDialogV2::View::details; }, kLimitMs));
        ASSERT_TRUE(dialog.selectedOrganization());
        EXPECT_EQ(dialog.selectedOrganization()->id, beta);
        checked = true;
        dialog.reject();
    };
    clickOn(shownWidget(QStringLiteral("org_segment")));
    clickOn(shownWidget(QStringLiteral("organizationPickerManage")));
    EXPECT_TRUE(runEventLoopUntil([&] { return checked; }, kLimitMs));
}

// An invitation, opened from the bell's notification with the pointer.
TEST_F(AccountChains, TheInvitationOfANotificationGoesRound) {
    testkit::FakeInvitations invitations{backend, orgs};
    const auto bob = backend.addUser("bob@example.com", "Password-123", "Bob Builder");
    const auto acme = orgs.addOrganization("Acme", bob.id);
    orgs.addMember(acme, bob.id, "owner", bob.fullName, bob.email);
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    invitations.addInvitation(acme, "ada@example.com", "member", bob.id);
    ASSERT_NO_FATAL_FAILURE(clickNotification(
        NotificationType::invitation, [&] { return walks.contains(QStringLiteral("invitationActionDialog")); }));
    walked(QStringLiteral("invitationActionDialog"));
}

// A sign-up's code screen, which replaces the home page: from its first digit round the window.
TEST_F(AccountChains, TheCodeScreenOfASignUpGoesRound) {
    WorkOSCodeScreen* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(signUpUntilTheCodeScreen(screen));
    auto* first = screen->findChild<QWidget*>(QStringLiteral("codeBox0"));
    ASSERT_TRUE(first);
    // The screen opens with the keys on its first digit (not on "← Back").
    EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == first; }, kLimitMs))
        << "the code screen opened on " << testing::describe(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(testing::tabTo(first));
    testing::expectRound("code screen", {QStringLiteral("codeBox5")});
}

// The sync dialog of the title bar's Sync button.
// The sync dialog, opened by keys from the window with the title bar's Sync button.
TEST_F(AccountChains, TheSyncDialogGoesRound) {
    ASSERT_NO_FATAL_FAILURE(signInAsAda());
    keysInWindow();
    ASSERT_TRUE(testing::tabTo([] { return shownWidget(QStringLiteral("syncButton")); }));
    testing::pressOnFocus(Qt::Key_Space);
    walked(QStringLiteral("syncDialog"));
}

}  // namespace
}  // namespace tolvo
