/*
 * Drives the organization dialogs against a fake backend and checks what a user sees and what is
 * sent to the server. The fixture owns the state holders and one test clock, and hands both to
 * each dialog through deps(). A test seeds the backend, opens a dialog or one of its pages, acts
 * through real widgets, then calls settle() or pause() so that queued events and timers finish
 * before anything is checked. Modal dialogs are answered by a driver that must be installed before
 * the click that opens them. Checks then read the info bars, the page contents and the requests
 * the backend received. The first few tests need no fixture and cover the text and address rules
 * alone.
 */
#include "presentation/dialogs/organization/manage_organizations_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QWidgetAction>
#include <filesystem>
#include <fstream>

#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// A signed-in user on the fake backend with the application's organization state holders; the
// dialog and its pages get them the way the application hands them over.
struct ManageOrganizationsTest : ::testing::Test, AuthStack {
    // The return value is dropped: the call is made for its effect on the manager, after sign-in
    // and before any test body runs.
    ManageOrganizationsTest() {
        signIn();
        manager.getCurrentWorkspaceDb();
    }
    // A driver often captures locals of the test body by reference, so it is dropped first.
    // Settling happens here because the state holders are members and are still alive during the
    // destructor body.
    ~ManageOrganizationsTest() override {
        ModalDialogs::setDriver({});
        settle();
    }

    // Everything handed over is a pointer into this fixture, so a dialog must not outlive the
    // test. The same test clock serves as clock and as timers, which lets one advance() move
    // displayed times and pending pauses together.
    ManageOrganizationsDependencies deps() {
        return {.organizations = &list,
                .details = &details,
                .members = &memberActions,
                .invitations = &invitationBloc,
                .auth = &auth,
                .currentOrganization = &organization,
                .createOrganization = [this](QWidget*) { ++createFlows; },
                .clock = &clock,
                .timers = &clock};
    }
    // Lets all five state holders finish their queued work. One holder's result can lead to work
    // in another that was already settled in the same round, so the round runs three times, with
    // the event loop drained at the end of each.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            BlocProbe<OrganizationListBloc>(list).settle();
            BlocProbe<OrganizationDetailsBloc>(details).settle();
            BlocProbe<MemberManagementBloc>(memberActions).settle();
            BlocProbe<InvitationBloc>(invitationBloc).settle();
            BlocProbe<CurrentOrganizationBloc>(organization).settle();
            drain();
        }
    }
    // Lets the state holders' short pauses run out.
    void pause(std::chrono::milliseconds by = 600ms) {
        // Time moves first and settling follows, so that whatever the elapsed timers started is
        // also finished on return. settle() alone does not advance the clock.
        clock.advance(by);
        settle();
    }
    // Gives one string per visible bar: the title, or title, space and content when there is
    // content. Since contains() on the list compares whole entries, a test that looks for a bare
    // title also requires that the bar has no content.
    QStringList bars(QWidget* w) {
        QStringList out;
        for (auto* bar : shownInfoBars(w))
            out << (bar->content() ? bar->title() + QStringLiteral(" ") + *bar->content() : bar->title());
        return out;
    }
    // Replaces the whole text of a single-line or multi-line field. The old text is selected
    // first, so whatever arrives next overwrites it.
    void type(TextFieldWidget* field, const QString& text) {
        if (auto* line = field->lineEdit()) {
            line->selectAll();
            if (std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isSurrogate(); })) {
                // Characters outside the Basic Multilingual Plane arrive as committed input.
                QInputMethodEvent commit;
                // The text goes in as one commit, so a surrogate pair reaches the field whole
                // instead of as two separate key presses.
                commit.setCommitString(text);
                QCoreApplication::sendEvent(line, &commit);
            } else if (text.isEmpty())
                QTest::keyClick(line, Qt::Key_Backspace);
            else
                QTest::keyClicks(line, text);
        } else {
            // Multi-line text is inserted in one piece, which keeps line breaks as text. An empty
            // replacement needs Backspace to delete the selection, as in the single-line case
            // above.
            field->textEdit()->selectAll();
            if (text.isEmpty())
                QTest::keyClick(field->textEdit(), Qt::Key_Backspace);
            else
                field->textEdit()->insertPlainText(text);
        }
        // Handles what the edit has queued, so callers can read buttons, badges and errors right
        // after typing.
        drain();
    }
    // Opens the menu through its trigger and taps the entry whose accessible name equals the
    // label. The function returns void because the ASSERT macros and FAIL need that; a failure
    // here leaves this helper but not the calling test.
    static void chooseAction(OverlayActionsMenu* menu, const QString& label) {
        ASSERT_NE(menu, nullptr);
        static_cast<QAbstractButton*>(menu->trigger())->click();
        ASSERT_TRUE(menu->isOpen());
        // The panel's children are read after the menu has opened, and children that are not
        // widgets are skipped by the cast.
        for (QObject* child : menu->menuPanel()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->accessibleName() == label) return tap(w);
        FAIL() << "no entry " << label.toStdString();
    }
    // Creating an organization and giving it members are separate steps in the fake, so the
    // signed-in user is entered as its owner explicitly.
    std::int64_t ownedOrganization(const std::string& name) {
        const auto id = orgs.addOrganization(name, user.id);
        orgs.addMember(id, user.id, "owner", user.fullName, user.email);
        return id;
    }
    // The result is dereferenced without a check, so the id must belong to an organization the
    // user can load.
    Organization fetch(std::int64_t id) { return *links.organizationRepository->getOrganization(id); }
    // Shows the settings page of `dialog` and deletes its organization there, typing `name`.
    void deleteFromSettings(ManageOrganizationsDialogV2& dialog, const QString& name) {
        // The section is chosen and settled before its widget is looked up. The cast below then
        // confirms that the settings page is the one showing.
        dialog.show();
        dialog.selectSection(ManageOrganizationsDialogV2::Section::settings);
        settle();
        auto* settings = dynamic_cast<OrganizationSettingsSection*>(dialog.sectionWidget());
        ASSERT_NE(settings, nullptr);
        // The name is captured by value because the driver stays installed after this helper
        // returns. It has to be in place before the click below, which brings up the confirmation.
        ModalDialogs::setDriver([name](QDialog& d) {
            auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
            ASSERT_NE(confirm, nullptr);
            QTest::keyClicks(confirm->input(), name);
            confirm->deleteButton()->click();
        });
        // Callers do their own waiting afterwards, since one test needs plain settling and another
        // has to follow a context switch on the test clock.
        settings->dangerZone()->actionButton()->click();
    }
    // A context switch pauses between its phases on the test clock.
    template <class State>
    bool switchedTo() {
        // Moves the clock 100 ms at a time, up to 200 steps or 20 s of test time, and runs the
        // event loop after each step. Small steps matter because a later phase may start its pause
        // only once an earlier one has ended. Stops as soon as the wanted state is reached.
        const auto reached = [this] { return std::holds_alternative<State>(organization.state()); };
        for (int step = 0; step < 200 && !reached(); ++step) {
            clock.advance(100ms);
            runEventLoopUntil(reached, 50);
        }
        return reached();
    }
    // The file is specific to one organization and one user: organization 12 and user 5 give the
    // name part "12_user_5". The fixture's callback for removing local databases passes the same
    // pair of ids.
    std::filesystem::path databaseFile(std::int64_t orgId) {
        return WorkspaceDatabase::getDatabaseFile(
            WorkspaceType::organization, std::to_string(orgId) + "_user_" + std::to_string(user.id), files.options());
    }

    // Members are built in this order and destroyed in reverse. The refresh bus has to come before
    // the list and invitation holders that are given it, and everything here relies on the base
    // class being complete already.
    testkit::FakeInvitations invites{backend, orgs};
    EntityRefreshEventBus refreshBus;
    // The removal callback reads user.id when it is called, not when the list holder is built, so
    // it uses the user signed in by the constructor body.
    OrganizationListBloc list{
        {.accountDatabase = db,
         .repository = links.organizationRepository,
         .accessBus = &orgBus,
         .databases = &holder,
         .removeOrganizationDatabase =
             [this](std::int64_t orgId) { return manager.deleteOrganizationDatabaseFiles(orgId, user.id); },
         .refreshBus = &refreshBus,
         .clock = &clock,
         .timers = &clock}};
    OrganizationDetailsBloc details{links.organizationRepository};
    MemberManagementBloc memberActions{links.organizationRepository, clock};
    InvitationBloc invitationBloc{links.organizationRepository, refreshBus, clock, clock};
    AuthBloc auth{authDependencies()};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // Counts calls of the createOrganization callback, which stands in for the real creation flow.
    int createFlows = 0;
};

OrganizationMember memberOf(std::int64_t id, const std::string& name, const std::string& role,
                            const std::string& joinedAt = "2025-01-05T10:00:00Z", bool disabled = false) {
    OrganizationMember m;
    m.userId = id;
    m.userName = name;
    m.userEmail = name + "@x.io";
    m.role = role;
    m.joinedAt = joinedAt;
    m.isDisabled = disabled;
    if (disabled) m.disabledAt = "2025-12-31T22:30:00Z";
    return m;
}

// ---- texts and rules

TEST(OrganizationDialogTexts, DatesElapsedTimesAndExpiries) {
    using Section = OrganizationMembersSection;
    // The day comes from the offset written in the text. 23:30 at -05:00 is already 04:30 on Jan 6
    // in UTC, yet Jan 5 is expected.
    EXPECT_EQ(Section::formatJoinedDate(QStringLiteral("2025-01-05T23:30:00-05:00")), QStringLiteral("Jan 5, 2025"));
    // Text that cannot be read as a date is shown unchanged.
    EXPECT_EQ(Section::formatJoinedDate(QStringLiteral("soon")), QStringLiteral("soon"));
    const auto now = *parseIsoTimestamp("2026-01-01T00:00:00Z");
    // Whole units are counted and the rest is dropped: 22:30 to midnight is 90 minutes, which
    // gives "1h ago".
    EXPECT_EQ(Section::formatDisabledTime(QStringLiteral("2025-12-31T22:30:00Z"), now), QStringLiteral("1h ago"));
    EXPECT_EQ(Section::formatDisabledTime(QStringLiteral("2025-12-31T23:59:30Z"), now), QStringLiteral("just now"));
    // A time in the future, as clocks that disagree can produce, reads as "just now" and not as a
    // negative span.
    EXPECT_EQ(Section::formatDisabledTime(QStringLiteral("2026-01-01T05:00:00Z"), now), QStringLiteral("just now"));
    EXPECT_EQ(Section::formatDisabledTime(QStringLiteral("2025-12-31T23:45:00Z"), now), QStringLiteral("15m ago"));
    EXPECT_EQ(Section::formatDisabledTime(QStringLiteral("2025-12-28T00:00:00Z"), now), QStringLiteral("4d ago"));
    // Unreadable text gives no value here, unlike the joined date, which falls back to the raw
    // text.
    EXPECT_FALSE(Section::formatDisabledTime(QStringLiteral("never"), now));

    struct Case {
        std::chrono::minutes fromNow;
        const char* text;
    };
    // The wording follows elapsed time cut to whole units: 74h is 3 days and 2 hours, so "3 days",
    // and 90min is "1 hour". The last case goes one minute past five full days. At -3h the UTC
    // date is already the previous day, yet the text says "today", because less than 24 hours have
    // passed.
    const Case cases[] = {
        {30h, "Expires tomorrow"},   {90min, "Expires in 1 hour"},
        {20min, "Expires soon"},     {74h, "Expires in 3 days"},
        {5h, "Expires in 5 hours"},  {-3h, "Expired today"},
        {-30h, "Expired yesterday"}, {-24h * 5 - 1min, "Expired 5 days ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invitationExpiryDescription(now + c.fromNow, now), QString::fromLatin1(c.text)) << c.text;
}

TEST(OrganizationDialogTexts, InvitationAddressesAreSplitAndChecked) {
    struct Case {
        const char* text;
        QStringList emails;
    };
    // Commas, semicolons and line breaks separate addresses. With a space between two addresses
    // the whole piece is checked as one and dropped, so nothing is left. The last case loses an
    // apostrophe in the local part, a domain without a dot and a blank piece, while the blanks
    // around the last address are trimmed.
    const Case cases[] = {
        {"a@x.io, b@x.io; c@x.io\nd@x.io",
         {QStringLiteral("a@x.io"), QStringLiteral("b@x.io"), QStringLiteral("c@x.io"), QStringLiteral("d@x.io")}},
        {"a@x.io b@x.io", {}},                                                    // a space does not separate
        {"a@x.io,a@x.io", {QStringLiteral("a@x.io"), QStringLiteral("a@x.io")}},  // repeats stay
        {"o'neil@x.io, me@localhost, ,  ok@sub.x.io  ", {QStringLiteral("ok@sub.x.io")}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInvitationEmails(QString::fromLatin1(c.text)), c.emails) << c.text;
}

// ---- list, set-up and overview

TEST_F(ManageOrganizationsTest, OpeningOnTheListOrOnOneOrganizationSendsItsFirstEvents) {
    const auto acme = ownedOrganization("Acme");
    // Only loading states are recorded, so the vector shows which loads were started and in what
    // order. It is declared before the listeners that write to it and therefore outlives them.
    std::vector<std::string> seen;
    auto a = list.listen([&](const OrganizationListState& s) {
        if (std::holds_alternative<OrganizationListLoading>(s)) seen.push_back("list");
    });
    auto b = details.listen([&](const OrganizationDetailsState& s) {
        if (std::holds_alternative<OrganizationDetailsLoading>(s)) seen.push_back("details");
    });
    auto c = invitationBloc.listen([&](const InvitationState& s) {
        if (std::holds_alternative<InvitationLoading>(s)) seen.push_back("invitations");
    });
    {
        // Without an organization the dialog opens on the list. The inner scope destroys this
        // dialog before the second one is built on the same state holders.
        ManageOrganizationsDialogV2 dialog(deps(), std::nullopt, nullptr);
        dialog.show();
        settle();
        EXPECT_EQ(seen, std::vector<std::string>{"list"});
        EXPECT_EQ(dialog.titleText(), QStringLiteral("Manage Organizations"));
        ASSERT_EQ(dialog.cardNames(), QStringList{QStringLiteral("Acme")});
        // Only the start of the text is compared, because the rest depends on when the list was
        // loaded.
        EXPECT_TRUE(dialog.statusText().startsWith(QStringLiteral("Updated "))) << dialog.statusText().toStdString();
        dialog.createButton()->click();
        EXPECT_EQ(createFlows, 1);
    }
    // Forgets the loads of the first dialog, so the next check covers the second dialog alone.
    seen.clear();
    ManageOrganizationsDialogV2 dialog(deps(), fetch(acme), nullptr);
    dialog.show();
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"details", "invitations"}));  // the list came from the cache
    EXPECT_EQ(dialog.view(), ManageOrganizationsDialogV2::View::details);
    // Opened directly on an organization, the dialog has no way back to a list.
    EXPECT_EQ(dialog.backButton(), nullptr);
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Acme"));
    // Added on the backend once the dialog is already open, so the dialog learns of it from the
    // server and not from the organization it was given.
    invites.addInvitation(acme, "zoe@x.io", "member", user.id);
    dialog.selectSection(ManageOrganizationsDialogV2::Section::invitations);
    settle();
    // The cache must be filled before closing, or the last check would pass without showing that
    // closing emptied it.
    ASSERT_TRUE(invitationBloc.getCachedOrgInvitations(acme));
    dialog.closeWith(false);
    settle();
    EXPECT_FALSE(invitationBloc.getCachedOrgInvitations(acme));  // closing drops every cached list
}

TEST_F(ManageOrganizationsTest, TheSidePanelFollowsTheRole) {
    const std::pair<const char*, QStringList> cases[] = {
        {"member", {QStringLiteral("Overview")}},
        {"admin",
         {QStringLiteral("Overview"), QStringLiteral("Members"), QStringLiteral("Invitations"),
          QStringLiteral("Settings")}},
        {"owner",
         {QStringLiteral("Overview"), QStringLiteral("Members"), QStringLiteral("Invitations"),
          QStringLiteral("Settings")}},
    };
    for (const auto& [role, entries] : cases) {
        Organization org;
        // This organization exists only in the test, so the role it carries is the one thing the
        // side panel can go by.
        org.id = 4242;
        org.name = "Probe";
        org.myRole = role;
        ManageOrganizationsDialogV2 dialog(deps(), org, nullptr);
        dialog.show();
        // Checked before settle(), so the entries come from the role handed in and do not wait for
        // any answer from the backend.
        EXPECT_EQ(dialog.sectionEntries(), entries) << role;
        EXPECT_FALSE(dialog.createButton()->isVisible());
        // Work started by opening is finished while this dialog still exists, before the next role
        // is tried.
        settle();
    }
}

TEST_F(ManageOrganizationsTest, TheOverviewShowsBadgesDetailsAndOnlyRecentMembers) {
    Organization org;
    org.id = 7;
    org.name = "Acme";
    org.myRole = "admin";
    org.memberCount = 1;
    org.workspaceCount = 3;
    org.createdAt = "2025-03-07T10:00:00Z";
    org.updatedAt = "garbled";
    // The page takes the current time as an argument, which makes the 48-hour limit testable to
    // the hour without the fixture's clock.
    const auto now = *parseIsoTimestamp("2026-01-01T00:00:00Z");
    std::vector<OrganizationMember> members = {
        memberOf(1, "Old", "member", "2025-12-29T23:00:00Z"),   // 49 hours ago
        memberOf(2, "Fresh", "admin", "2025-12-30T01:00:00Z"),  // 47 hours ago
        memberOf(3, "", "member", "unreadable"),                // never counted
    };
    OrganizationOverviewPage page(org, members, now, {});
    // The member badge uses the organization's own count of 1, and with it the singular, although
    // three members are passed in.
    EXPECT_EQ(page.badgeTexts(),
              (QStringList{QStringLiteral("1 Member"), QStringLiteral("3 Workspaces"), QStringLiteral("Admin")}));
    EXPECT_EQ(page.detailLabels(), (QStringList{QStringLiteral("Created"), QStringLiteral("Updated"),
                                                QStringLiteral("Your Role"), QStringLiteral("Members")}));
    EXPECT_EQ(page.detailValue(QStringLiteral("Created")), QStringLiteral("Mar 7, 2025"));
    // As with joined dates, a timestamp that cannot be read is shown as it stands.
    EXPECT_EQ(page.detailValue(QStringLiteral("Updated")), QStringLiteral("garbled"));
    EXPECT_EQ(page.recentMemberNames(), QStringList{QStringLiteral("Fresh")});

    org.domain = "acme.io";
    // With a domain set, the page has a Domain row and no Members row; the first page, without a
    // domain, had it the other way round. The one member here joined 49 hours ago, which is enough
    // to hide the recent members block.
    OrganizationOverviewPage withDomain(org, {memberOf(1, "Old", "member", "2025-12-29T23:00:00Z")}, now, {});
    EXPECT_TRUE(withDomain.badgeTexts().contains(QStringLiteral("acme.io")));
    EXPECT_EQ(withDomain.detailValue(QStringLiteral("Domain")), QStringLiteral("acme.io"));
    EXPECT_FALSE(withDomain.detailLabels().contains(QStringLiteral("Members")));
    EXPECT_FALSE(withDomain.showsRecentMembers());  // members, but none of the last 48 hours
}

TEST_F(ManageOrganizationsTest, DeletingNeedsTheExactNameAndRemovesTheLocalDatabase) {
    const auto acme = ownedOrganization("Acme");
    // A second organization shows that deletion takes away one card and leaves the rest of the
    // list.
    const auto other = ownedOrganization("Other");
    // SQLite keeps a write-ahead log and a shared-memory file next to the main database, so all
    // three names are created.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = databaseFile(acme);
        path += suffix;
        std::ofstream(path) << "pages";
    }
    ManageOrganizationsDialogV2 dialog(deps(), std::nullopt, nullptr);
    dialog.show();
    settle();
    // A missing button has to stop the test here, because it is tapped below.
    ASSERT_NE(dialog.deleteButton(acme), nullptr);

    // This driver types and looks but does not press Delete, so the dialog ends without a
    // confirmation.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
        ASSERT_NE(confirm, nullptr);
        QTest::keyClicks(confirm->input(), QStringLiteral("acme"));
        EXPECT_TRUE(confirm->deleteButton()->isInactive());  // the name in other letters does not confirm
    });
    tap(dialog.deleteButton(acme));
    settle();
    // The count must still be zero here, so that the single request found later can only come from
    // the second attempt.
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/delete").empty());

    ModalDialogs::setDriver([](QDialog& d) {
        auto* confirm = dynamic_cast<TypeToConfirmDeletionDialog*>(&d);
        // Blanks around the name are ignored, while its letters must match exactly.
        QTest::keyClicks(confirm->input(), QStringLiteral("  Acme "));
        confirm->deleteButton()->click();
    });
    tap(dialog.deleteButton(acme));
    settle();
    ASSERT_EQ(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/delete").size(), 1u);
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Organization deleted successfully")))
        << bars(&dialog).join(u'|').toStdString();
    // Deleting from a card keeps the dialog open, whereas deleting from an organization's settings
    // page closes it.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(std::filesystem::exists(databaseFile(acme)));
    // The card list is compared only after the pause, once the delayed refresh has had time to
    // run.
    pause();
    EXPECT_EQ(dialog.cardNames(), QStringList{QStringLiteral("Other")});
    (void)other;
}

// ---- members

TEST_F(ManageOrganizationsTest, MemberActionsFollowTheActingRole) {
    // Five members cover the cases: an owner, an active and a disabled admin, a plain member and a
    // role the application does not know. The disabled one also has a joined date that cannot be
    // read.
    const std::vector<OrganizationMember> members = {memberOf(1, "Olive", "owner"), memberOf(2, "Adam", "admin"),
                                                     memberOf(3, "Dina", "admin", "x", true),
                                                     memberOf(4, "Max", "member"), memberOf(5, "Uma", "superhero")};
    {
        // The last two arguments are the acting role and the acting user's id, so the same list
        // can be viewed by different people without signing in again.
        OrganizationMembersSection owner(deps(), 9, members, MemberRole::owner, 1);
        // A null menu means the card offers no actions at all. Here it is the owner's own card.
        EXPECT_EQ(owner.actionsFor(1), nullptr);
        EXPECT_EQ(owner.actionLabelsFor(2),
                  (QStringList{QStringLiteral("Change Role"), QStringLiteral("Disable"), QStringLiteral("Remove")}));
        // A disabled member can be enabled or removed, but the role cannot be changed while
        // disabled.
        EXPECT_EQ(owner.actionLabelsFor(3), (QStringList{QStringLiteral("Enable"), QStringLiteral("Remove")}));
        EXPECT_EQ(owner.actionLabelsFor(5),  // an unknown role is a member
                  (QStringList{QStringLiteral("Change Role"), QStringLiteral("Disable"), QStringLiteral("Remove")}));
        // Five members less the disabled one. The member with the unknown role counts as active.
        EXPECT_EQ(owner.activeBadgeText(), QStringLiteral("4 Active"));
        EXPECT_EQ(owner.disabledBadgeText(), QStringLiteral("1 Disabled"));
        // The search ignores case: "DI" finds "Dina" and nothing else in this list.
        type(owner.searchField(), QStringLiteral("DI"));
        EXPECT_EQ(owner.shownMembers(), QStringList{QStringLiteral("Dina")});
        EXPECT_EQ(owner.activeBadgeText(), QStringLiteral("4 Active"));  // counts stay
        type(owner.searchField(), QStringLiteral("nobody"));
        EXPECT_TRUE(owner.shownMembers().isEmpty());
        EXPECT_NE(owner.findChild<QWidget*>(QStringLiteral("noMembers")), nullptr);
    }
    {
        OrganizationMembersSection admin(deps(), 9, members, MemberRole::admin, 2);
        EXPECT_EQ(admin.actionsFor(2), nullptr);  // nothing on an admin, nor on oneself
        EXPECT_EQ(admin.actionsFor(3), nullptr);
        // An admin may disable and remove a plain member but, unlike an owner, is not offered
        // Change Role.
        EXPECT_EQ(admin.actionLabelsFor(4), (QStringList{QStringLiteral("Disable"), QStringLiteral("Remove")}));
    }
    {
        // The acting user's own card, manageable by role, offers no Disable.
        OrganizationMembersSection self(deps(), 9, members, MemberRole::admin, 4);
        EXPECT_EQ(self.actionLabelsFor(4), QStringList{QStringLiteral("Remove")});
        OrganizationMembersSection plain(deps(), 9, members, MemberRole::member, 4);
        for (std::int64_t id = 1; id <= 5; ++id) EXPECT_EQ(plain.actionsFor(id), nullptr);
        OrganizationMembersSection empty(deps(), 9, {}, MemberRole::owner, 1);
        // The active badge stays at zero, while the disabled badge disappears altogether when
        // nobody is disabled.
        EXPECT_EQ(empty.activeBadgeText(), QStringLiteral("0 Active"));
        EXPECT_FALSE(empty.disabledBadgeText());
    }
}

TEST_F(ManageOrganizationsTest, MembersAreDisabledEnabledRoleChangedAndRemoved) {
    const auto acme = ownedOrganization("Acme");
    orgs.addMember(acme, 81, "member", "Carol", "carol@x.io");
    orgs.addMember(acme, 82, "member", "Dan", "dan@x.io");
    ManageOrganizationsDialogV2 dialog(deps(), fetch(acme), nullptr);
    dialog.show();
    dialog.selectSection(ManageOrganizationsDialogV2::Section::members);
    settle();
    // Looks the widget up afresh on each use. The page may be rebuilt when its data is reloaded
    // after an action, so a pointer kept from before could be stale.
    auto section = [&] { return dynamic_cast<OrganizationMembersSection*>(dialog.sectionWidget()); };
    ASSERT_NE(section(), nullptr);
    // The owner entered by ownedOrganization() plus Carol and Dan.
    EXPECT_EQ(section()->activeBadgeText(), QStringLiteral("3 Active"));

    // Cancelling sends nothing.
    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* cancel = buttonWidgetWithText(d, QStringLiteral("Cancel"))) cancel->click();
    });
    chooseAction(section()->actionsFor(81), QStringLiteral("Disable"));
    settle();
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/members/81/disable").empty());

    ModalDialogs::setDriver([](QDialog& d) {
        // The confirmation has to spell out the effects of disabling, not just ask for a yes or
        // no.
        EXPECT_NE(d.findChild<QWidget*>(QStringLiteral("disableEffects")), nullptr);
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Disable"))) b->click();
    });
    chooseAction(section()->actionsFor(81), QStringLiteral("Disable"));
    settle();
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Carol has been disabled")))
        << bars(&dialog).join(u'|').toStdString();
    // The success bar is there after settling, but the reloaded member list needs the pause. The
    // badge and the menu entries below are read from that new list.
    pause();
    ASSERT_NE(section(), nullptr);
    EXPECT_EQ(section()->disabledBadgeText(), QStringLiteral("1 Disabled"));
    EXPECT_EQ(section()->actionLabelsFor(81), (QStringList{QStringLiteral("Enable"), QStringLiteral("Remove")}));

    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Enable"))) b->click();
    });
    chooseAction(section()->actionsFor(81), QStringLiteral("Enable"));
    settle();
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Carol has been enabled")));
    // Lets the reload after enabling finish, so the next menu is opened on the current page and
    // not on one about to be replaced.
    pause();

    // The change-role dialog offers admin and member; choosing the current role sends nothing.
    ModalDialogs::setDriver([](QDialog& d) {
        auto* roles = dynamic_cast<ChangeRoleDialog*>(&d);
        ASSERT_NE(roles, nullptr);
        EXPECT_NE(roles->card(QStringLiteral("admin")), nullptr);
        EXPECT_EQ(roles->card(QStringLiteral("owner")), nullptr);
        // Dan starts as a plain member, so picking admin is a real change and Save has something
        // to send.
        tap(roles->card(QStringLiteral("admin")));
        roles->saveButton()->click();
    });
    chooseAction(section()->actionsFor(82), QStringLiteral("Change Role"));
    settle();
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Member role updated successfully")));
    // The backend's own record is read as well, because the bar alone would not prove that the new
    // role was stored.
    EXPECT_EQ(orgs.roleOf(acme, 82), "admin");
    pause();

    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Remove"))) b->click();
    });
    chooseAction(section()->actionsFor(82), QStringLiteral("Remove"));
    settle();
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Member removed from organization")));
    pause();
    // Three members less Dan leaves the owner and Carol.
    EXPECT_EQ(section()->shownMembers().size(), 2);
}

TEST_F(ManageOrganizationsTest, AFailedActionShowsItsMessageAndReloadsNothing) {
    const auto acme = ownedOrganization("Acme");
    orgs.addMember(acme, 81, "member", "Carol", "carol@x.io");
    // The section is built on its own with a fixed member list, so no dialog has asked for the
    // organization's details before the action.
    OrganizationMembersSection section(deps(), acme, {memberOf(81, "Carol", "member")}, MemberRole::owner, user.id);
    section.show();
    // The path is a pattern, so the planned failure applies whatever id the organization was
    // given.
    backend.respondWith("DELETE", "/api/v0/org/[0-9]+/members/81", 500, {{"success", false}, {"error", "Boom"}});
    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Remove"))) b->click();
    });
    // Starts the confirmation directly, without going through the card's menu.
    section.confirmRemove(memberOf(81, "Carol", "member"));
    settle();
    const auto shown = bars(&section);
    ASSERT_EQ(shown.size(), 1);
    // The failure's exact wording is left open; the bar just must not report success.
    EXPECT_NE(shown[0], QStringLiteral("Member removed from organization"));
    EXPECT_EQ(orgs.roleOf(acme, 81), "member");                                        // still there
    EXPECT_TRUE(std::holds_alternative<OrganizationDetailsInitial>(details.state()));  // no reload
}

TEST_F(ManageOrganizationsTest, AnAdminDisabledMeanwhileIsToldAccessIsRestricted) {
    // The organization belongs to someone else, since the signed-in user has to be an admin whom
    // its owner can disable.
    const auto globex = orgs.addOrganization("Globex", 9);
    orgs.addMember(globex, 9, "owner", "Hank", "hank@x.io");
    orgs.addMember(globex, user.id, "admin", user.fullName, user.email);
    orgs.addMember(globex, 81, "member", "Carol", "carol@x.io");
    ManageOrganizationsDialogV2 dialog(deps(), fetch(globex), nullptr);
    dialog.show();
    dialog.selectSection(ManageOrganizationsDialogV2::Section::members);
    settle();
    auto* section = dynamic_cast<OrganizationMembersSection*>(dialog.sectionWidget());
    ASSERT_NE(section, nullptr);
    // Done after the page has loaded, so the page still believes the user may act and offers the
    // Disable entry.
    orgs.setMemberDisabled(globex, user.id);  // by the owner, while the page is open
    const auto membersPath = "/api/v0/org/" + std::to_string(globex) + "/members";
    // Opening the page has already loaded the members, so the later check compares with this count
    // and not with zero.
    const auto loadsBefore = backend.requestsTo("GET", membersPath).size();

    QStringList alert;
    // One driver answers two dialogs in turn: the confirmation for Carol, then the alert raised
    // when the backend refuses. The object name tells them apart.
    ModalDialogs::setDriver([&](QDialog& d) {
        if (d.objectName() != QStringLiteral("accessRestrictedDialog")) {
            if (auto* b = buttonWidgetWithText(d, QStringLiteral("Disable"))) b->click();
            return;
        }
        // Collects the visible, non-empty labels in child order, so the comparison below also
        // fixes the order of title, message and explanation.
        for (auto* label : d.findChildren<QLabel*>())
            if (label->isVisibleTo(&d) && !label->text().isEmpty()) alert << label->text();
        // The alert can only be acknowledged, so it has an OK button and no Cancel.
        EXPECT_FALSE(buttonWidgetWithText(d, QStringLiteral("Cancel")));
        auto* ok = buttonWidgetWithText(d, QStringLiteral("OK"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    chooseAction(section->actionsFor(81), QStringLiteral("Disable"));
    settle();
    EXPECT_EQ(alert, (QStringList{QStringLiteral("Access Restricted"),
                                  QStringLiteral("Your account has been disabled by an organization administrator."),
                                  QStringLiteral("You no longer have access to this organization's resources. "
                                                 "Please contact your organization's administrator.")}));
    EXPECT_TRUE(bars(&dialog).isEmpty()) << bars(&dialog).join(u'|').toStdString();  // no error bar besides it
    EXPECT_EQ(backend.requestsTo("GET", membersPath).size(), loadsBefore);           // and no reload
    EXPECT_EQ(orgs.roleOf(globex, 81), "member");
}

// ---- settings

TEST_F(ManageOrganizationsTest, SettingsCheckTheNameAndDomainAndSaveTrimmedValues) {
    const auto acme = ownedOrganization("Acme");
    ManageOrganizationsDialogV2 dialog(deps(), fetch(acme), nullptr);
    dialog.show();
    dialog.selectSection(ManageOrganizationsDialogV2::Section::settings);
    settle();
    auto* settings = dynamic_cast<OrganizationSettingsSection*>(dialog.sectionWidget());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->domainField()->text(), QString());  // no domain: an empty field
    // Nothing has been edited yet, so there is nothing to save.
    EXPECT_TRUE(settings->saveButton()->isInactive());

    // 101 characters outside the Basic Multilingual Plane: the field keeps 100, 200 UTF-16 units.
    QString farName;
    // Each character takes two UTF-16 units, so 202 units are typed and 200 are kept.
    for (int i = 0; i < 101; ++i) farName += QString::fromUcs4(U"\U0001F600", 1);
    struct Case {
        QString name, domain;
        std::optional<QString> nameError, domainError;
    };
    const QString domainError = QStringLiteral("Enter a valid domain (e.g., example.com)");
    // Values are trimmed before checking, so blanks alone count as missing and " A " as one
    // character. The long name still fails after the field has cut it to 100 characters, because
    // the check counts its 200 UTF-16 units. With "X" and "-bad.io" only the name error is
    // expected: the domain is not reported while the name is wrong. The last three fail for a
    // missing dot, a one-letter ending and a leading hyphen.
    const Case cases[] = {
        {QStringLiteral("  "), {}, QStringLiteral("Organization name is required"), {}},
        {QStringLiteral(" A "), {}, QStringLiteral("Name must be at least 2 characters"), {}},
        {farName, {}, QStringLiteral("Name must not exceed 100 characters"), {}},
        {QStringLiteral("X"), QStringLiteral("-bad.io"), QStringLiteral("Name must be at least 2 characters"), {}},
        {QStringLiteral("Acme Two"), QStringLiteral("nodot"), {}, domainError},
        {QStringLiteral("Acme Two"), QStringLiteral("acme.c"), {}, domainError},
        {QStringLiteral("Acme Two"), QStringLiteral("-acme.io"), {}, domainError},
    };
    type(settings->nameField(), farName);
    EXPECT_EQ(settings->nameField()->text().size(), 200);
    for (const auto& c : cases) {
        type(settings->nameField(), c.name);
        type(settings->domainField(), c.domain);
        // save() is called directly, so the checks run whatever state the Save button is in.
        settings->save();
        drain();
        // Both errors are compared in each round, including the empty ones, so a message left over
        // from the previous case would be noticed.
        EXPECT_EQ(settings->nameError(), c.nameError) << c.name.toStdString();
        EXPECT_EQ(settings->domainError(), c.domainError) << c.domain.toStdString();
    }
    // None of the rejected values may have reached the server.
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/v0/org/" + std::to_string(acme)).empty());

    // Typing a change back disables Save again.
    type(settings->nameField(), QStringLiteral("Acme"));
    type(settings->domainField(), QString());
    // Save compares the fields with the stored values, not with whether anything was typed.
    EXPECT_TRUE(settings->saveButton()->isInactive());

    type(settings->nameField(), QStringLiteral(" Acme Labs "));
    // The blanks are trimmed, the letter case is kept, and a hyphen at the end of a label is
    // accepted, unlike one at the very start.
    type(settings->domainField(), QStringLiteral(" Mail.Acme-.IO "));
    settings->saveButton()->click();
    settle();
    EXPECT_TRUE(bars(&dialog).contains(QStringLiteral("Organization updated successfully")))
        << bars(&dialog).join(u'|').toStdString();
    // The dialog's heading takes over the saved name without being reopened.
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Acme Labs"));
    EXPECT_EQ(orgs.organization(acme)->at("name"), "Acme Labs");
    EXPECT_EQ(orgs.organization(acme)->at("domain"), "Mail.Acme-.IO");

    // A failure that names the name goes under the field.
    settings = dynamic_cast<OrganizationSettingsSection*>(dialog.sectionWidget());
    // Looked up again because a successful save may have replaced the page.
    ASSERT_NE(settings, nullptr);
    // The message has "NAME" in capitals, so it reaches the field only if the search for the word
    // ignores case.
    backend.respondWith("PUT", "/api/v0/org/[0-9]+", 409,
                        {{"success", false}, {"error", "An organization with this NAME exists"}});
    type(settings->nameField(), QStringLiteral("Taken"));
    settings->saveButton()->click();
    settle();
    ASSERT_TRUE(settings->nameError());
    EXPECT_TRUE(settings->nameError()->contains(QStringLiteral("NAME")));
    // The message belongs in one place: shown under the field, it must not be repeated in a bar.
    EXPECT_FALSE(bars(&dialog).join(u'|').contains(QStringLiteral("NAME")));
}

TEST_F(ManageOrganizationsTest, SettingsOfAdminsAndMembersAndDeletionFromTheDangerZone) {
    Organization org;
    org.id = 4242;
    org.name = "Theirs";
    org.myRole = "admin";
    // An admin can edit and save but cannot delete. The danger zone then has no button and shows a
    // permission notice instead.
    OrganizationSettingsSection admin(deps(), org, {}, {});
    EXPECT_NE(admin.saveButton(), nullptr);
    EXPECT_EQ(admin.dangerZone()->actionButton(), nullptr);
    EXPECT_NE(admin.dangerZone()->permissionBar(), nullptr);
    org.myRole = "member";
    OrganizationSettingsSection member(deps(), org, {}, {});
    EXPECT_EQ(member.saveButton(), nullptr);
    EXPECT_NE(member.readOnlyNote(), nullptr);
    // A member sees the same field, but read-only, with a note in place of the Save button.
    EXPECT_TRUE(member.nameField()->lineEdit()->isReadOnly());

    const auto acme = ownedOrganization("Acme");
    ManageOrganizationsDialogV2 dialog(deps(), fetch(acme), nullptr);
    deleteFromSettings(dialog, QStringLiteral("Acme"));
    settle();
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/delete").size(), 1u);
    // The organization this dialog was opened on is gone, so the dialog closes itself.
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ManageOrganizationsTest, DeletingTheCurrentOrganizationFromItsSettingsReturnsToPersonal) {
    const auto acme = ownedOrganization("Acme");
    // Gives the organization a workspace before the switch, so there is one in it to open.
    orgs.addWorkspace("Acme Space", acme, user.id, "shared");
    organization.add(SelectOrganization{acme});
    // The deletion must start from a finished switch, or the return to the personal context below
    // would prove nothing.
    ASSERT_TRUE(switchedTo<CurrentOrganizationLoaded>()) << describe(organization.state());
    ManageOrganizationsDialogV2 dialog(deps(), fetch(acme), nullptr);
    deleteFromSettings(dialog, QStringLiteral("Acme"));
    // Leaving the deleted organization is another switch with pauses on the test clock, so
    // settle() alone would not get to its end.
    EXPECT_TRUE(switchedTo<CurrentOrganizationPersonal>()) << describe(organization.state());
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/delete").size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
}

// ---- invitations

TEST_F(ManageOrganizationsTest, InvitationsAreListedSearchedAndRevoked) {
    const auto acme = ownedOrganization("Acme");
    // The three expiry dates are fixed, so the texts below depend on the test clock. "Expires in 3
    // days" holds while the clock stands at least three and less than four days before the given
    // time.
    invites.addInvitation(acme, "zoe@x.io", "admin", user.id, "2026-01-02T06:00:00Z");
    const auto max = invites.addInvitation(acme, "max@x.io", "member", user.id, "2026-01-04T02:00:00Z");
    invites.addInvitation(acme, "gone@x.io", "member", user.id, "2025-12-01T00:00:00Z");  // expired
    OrganizationInvitationsSection section(deps(), acme, QStringLiteral("Acme"), MemberRole::owner);
    section.show();
    // Read before anything has settled, so the page still shows its first loading state.
    EXPECT_EQ(section.bodyKind(), QStringLiteral("loading"));
    settle();
    // The expired invitation is neither counted nor listed.
    EXPECT_EQ(section.pendingBadgeText(), QStringLiteral("2 Pending"));
    EXPECT_EQ(section.shownAddresses(), (QStringList{QStringLiteral("zoe@x.io"), QStringLiteral("max@x.io")}));
    EXPECT_EQ(section.expiryText(max), QStringLiteral("Expires in 3 days"));
    EXPECT_EQ(section.statusText(max), QStringLiteral("Pending"));
    type(section.searchField(), QStringLiteral("ZOE"));
    EXPECT_EQ(section.shownAddresses(), QStringList{QStringLiteral("zoe@x.io")});
    // The search ignores case but does not trim: with the trailing blank no address matches and
    // the empty view appears.
    type(section.searchField(), QStringLiteral("zoe "));
    EXPECT_EQ(section.bodyKind(), QStringLiteral("empty"));
    // Clearing the search brings back the row whose Revoke button is needed next.
    type(section.searchField(), QString());

    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Revoke"))) b->click();
    });
    ASSERT_NE(section.revokeButton(max), nullptr);
    tap(section.revokeButton(max));
    settle();
    EXPECT_TRUE(bars(&section).contains(QStringLiteral("Invitation revoked")));
    // The revoked row leaves the list once the delayed reload has run.
    pause();
    EXPECT_EQ(section.shownAddresses(), QStringList{QStringLiteral("zoe@x.io")});
    // Confirms the removal on the backend too, not just on the page.
    EXPECT_FALSE(invites.exists(max));

    OrganizationInvitationsSection asMember(deps(), acme, QStringLiteral("Acme"), MemberRole::member);
    settle();
    EXPECT_EQ(asMember.inviteButton(), nullptr);
    EXPECT_EQ(asMember.shownAddresses().size(), 1);  // shown at once from the cached list
    // Revoke buttons carry object names with this prefix, so an empty result means that no row has
    // one.
    EXPECT_TRUE(asMember.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^revokeInvitation_"))).isEmpty());
}

TEST_F(ManageOrganizationsTest, AFirstLoadThatFailsShowsTheErrorViewAndRetries) {
    const auto acme = ownedOrganization("Acme");
    invites.addInvitation(acme, "zoe@x.io", "member", user.id);
    // The planned failure is used up by the first request. The retry below is answered from the
    // fake's own data, which is why it succeeds.
    backend.respondWith("GET", "/api/v0/org/[0-9]+/invitations", 500, {{"success", false}, {"error", "Down"}});
    OrganizationInvitationsSection section(deps(), acme, QStringLiteral("Acme"), MemberRole::admin);
    section.show();
    settle();
    EXPECT_EQ(section.bodyKind(), QStringLiteral("error"));
    ASSERT_TRUE(section.errorMessage());
    // The first failure is reported twice: once in the body of the page and once as a bar.
    EXPECT_EQ(bars(&section).size(), 1);
    ASSERT_NE(section.retryButton(), nullptr);
    section.retryButton()->click();
    settle();
    EXPECT_EQ(section.bodyKind(), QStringLiteral("list"));
    EXPECT_EQ(section.shownAddresses(), QStringList{QStringLiteral("zoe@x.io")});
}

TEST_F(ManageOrganizationsTest, TheCreateInvitationDialogCountsAddressesAndChoosesRoles) {
    // Nothing is sent in this test, so the organization id does not have to exist on the backend.
    CreateInvitationDialog dialog(invitationBloc, 9, QStringLiteral("Acme"), nullptr);
    dialog.show();
    EXPECT_EQ(dialog.sendButton()->props().text, QStringLiteral("Send Invitations"));
    EXPECT_TRUE(dialog.sendButton()->isInactive());
    // With a space between them the two addresses form one invalid piece, so nothing is counted
    // and the button stays inactive.
    type(dialog.addressField(), QStringLiteral("a@x.io b@x.io"));
    EXPECT_TRUE(dialog.sendButton()->isInactive());
    EXPECT_TRUE(dialog.badgeTexts().isEmpty());
    type(dialog.addressField(), QStringLiteral("a@x.io"));
    EXPECT_EQ(dialog.sendButton()->props().text, QStringLiteral("Send 1 Invitation"));
    EXPECT_TRUE(static_cast<ButtonWidget*>(dialog.customChip())->isInactive());  // one address: no custom roles

    QString many;
    // Builds u0 to u100, which is 101 addresses and one over the limit. The comma after the last
    // one adds no address.
    for (int i = 0; i < 101; ++i) many += QStringLiteral("u%1@x.io,").arg(i);
    type(dialog.addressField(), many);
    EXPECT_EQ(dialog.badgeTexts(), (QStringList{QStringLiteral("Max 100"), QStringLiteral("101 valid")}));
    EXPECT_EQ(dialog.sendButton()->props().text, QStringLiteral("Limit is 100"));
    EXPECT_TRUE(dialog.sendButton()->isInactive());
    // Cuts off the last address with its comma, leaving exactly 100, the largest number that can
    // be sent.
    many.chop(QStringLiteral("u100@x.io,").size());
    type(dialog.addressField(), many);
    EXPECT_EQ(dialog.sendButton()->props().text, QStringLiteral("Send 100 Invitations"));
    EXPECT_FALSE(dialog.sendButton()->isInactive());

    type(dialog.addressField(), QStringLiteral("a@x.io, b@x.io\nb@x.io"));
    tap(dialog.customChip());
    ASSERT_TRUE(dialog.isCustomMode());
    // Three rows for two different addresses: a repeated address keeps a row of its own.
    EXPECT_EQ(dialog.customRows().size(), 3);
    ASSERT_NE(dialog.roleDropdown(1), nullptr);
    dialog.roleDropdown(1)->openMenu();
    ASSERT_NE(dialog.roleDropdown(1)->menu(), nullptr);
    // Menu entries are widgets wrapped in actions, so the tap goes to the wrapped widget. The
    // first entry is Admin.
    auto* admin = static_cast<QWidgetAction*>(dialog.roleDropdown(1)->menu()->actions().at(0));
    tap(admin->defaultWidget());  // Admin
    drain();
    // Roles are kept by address and not by row, so a choice made in row 1 also shows in row 2,
    // which has the same address.
    EXPECT_EQ(dialog.roleForEmail(QStringLiteral("b@x.io")), MemberRole::admin);
    EXPECT_EQ(dialog.roleDropdown(2)->caption(), QStringLiteral("Admin"));  // the repeat shows the same role
    EXPECT_EQ(dialog.roleForEmail(QStringLiteral("a@x.io")), MemberRole::member);
    // The rows' drop-downs stand in one column whichever role each shows.
    QApplication::processEvents();
    // Positions are converted to the dialog's coordinates, because each drop-down's own position
    // is relative to its row. Row 0 shows Member and row 1 Admin, so their captions differ in
    // length.
    const auto box = [&](int row) {
        QWidget* d = dialog.roleDropdown(row);
        return QRect(d->mapTo(&dialog, QPoint(0, 0)), d->size());
    };
    EXPECT_EQ(box(0).left(), box(1).left());
    EXPECT_EQ(box(0).width(), box(1).width());
    tap(dialog.uniformChip());
    EXPECT_FALSE(dialog.isCustomMode());
    EXPECT_EQ(dialog.roleForEmail(QStringLiteral("b@x.io")), MemberRole::member);  // custom roles forgotten
}

TEST_F(ManageOrganizationsTest, BulkInvitationsReportPartialFailuresAndRetryThem) {
    const auto acme = ownedOrganization("Acme");
    // An invitation that already exists makes the same address fail in the bulk request while the
    // two new ones go through.
    invites.addInvitation(acme, "taken@x.io", "member", user.id);
    OrganizationInvitationsSection section(deps(), acme, QStringLiteral("Acme"), MemberRole::owner);
    section.show();
    settle();
    ModalDialogs::setDriver([this](QDialog& d) {
        auto* create = dynamic_cast<CreateInvitationDialog*>(&d);
        ASSERT_NE(create, nullptr);
        type(create->addressField(), QStringLiteral("new1@x.io, new2@x.io, taken@x.io"));
        tap(create->customChip());
        // Sets the role without opening the drop-down. It differs from the default, so the check
        // on the retried request can tell whether it was kept.
        create->setRoleForEmail(QStringLiteral("taken@x.io"), MemberRole::admin);
        EXPECT_EQ(create->sendButton()->props().text, QStringLiteral("Send 3 Invitations"));
        create->sendButton()->click();
        // The dialog closes once the reply has arrived, so the event loop has to run here, inside
        // the driver, with a limit on the wait.
        runEventLoopUntil([&] { return !create->isVisible(); }, 20000);
    });
    tap(section.inviteButton());
    settle();
    InfoBar* warning = nullptr;
    // Several bars may be visible, so the partial failure is picked out by its severity.
    for (auto* bar : shownInfoBars(&section))
        if (bar->severity() == InfoBarSeverity::warning) warning = bar;
    ASSERT_NE(warning, nullptr) << bars(&section).join(u'|').toStdString();
    EXPECT_EQ(warning->title(), QStringLiteral("2 sent, 1 failed"));
    ASSERT_NE(warning->link(), nullptr);

    QStringList failedRows;
    // Replaces the driver that filled in the invitation form, because the link below opens a
    // different dialog.
    ModalDialogs::setDriver([&](QDialog& d) {
        auto* failed = dynamic_cast<FailedInvitationsDialog*>(&d);
        ASSERT_NE(failed, nullptr);
        // The retry fails again and opens the dialog again: close it then.
        if (!failedRows.isEmpty()) return failed->closeButton()->click();
        EXPECT_EQ(failed->titleText(), QStringLiteral("1 Invitation Failed"));
        failedRows = failed->rows();
        EXPECT_EQ(failed->retryButton()->props().text, QStringLiteral("Retry Failed (1)"));
        failed->retryButton()->click();
    });
    // Drops the requests of the first send, so that exactly one bulk request can be expected from
    // the retry.
    backend.clearReceived();
    tap(warning->link());
    settle();
    ASSERT_EQ(failedRows.size(), 1);
    EXPECT_TRUE(failedRows[0].startsWith(QStringLiteral("taken@x.io")));
    const auto retried = backend.requestsTo("POST", "/api/v0/org/" + std::to_string(acme) + "/invitations/bulk");
    ASSERT_EQ(retried.size(), 1u);  // a single failure is sent again as a bulk request
    const auto body = nlohmann::json::parse(retried[0].body);
    ASSERT_EQ(body["invitations"].size(), 1u);
    EXPECT_EQ(body["invitations"][0]["role"], "admin");  // the role it was sent with
}

TEST_F(ManageOrganizationsTest, ABulkSendWhereEveryAddressFailsOpensTheFailedInvitations) {
    const auto acme = ownedOrganization("Acme");
    // Both addresses are already invited, so the bulk request is answered but not one invitation
    // in it succeeds.
    invites.addInvitation(acme, "a@x.io", "member", user.id);
    invites.addInvitation(acme, "b@x.io", "member", user.id);
    OrganizationInvitationsSection section(deps(), acme, QStringLiteral("Acme"), MemberRole::owner);
    section.show();
    settle();
    QString failedTitle;
    bool createClosedFirst = false;
    // A QPointer turns null when its dialog is destroyed, so the check in the driver works whether
    // the form is merely hidden or already deleted.
    QPointer<CreateInvitationDialog> create;
    ModalDialogs::setDriver([&](QDialog& d) {
        // The driver serves both dialogs. The failure list is tested for first, and its arrival is
        // the moment to record whether the form was already closed.
        if (auto* failed = dynamic_cast<FailedInvitationsDialog*>(&d)) {
            failedTitle = failed->titleText();
            createClosedFirst = !create || !create->isVisible();
            return;
        }
        create = dynamic_cast<CreateInvitationDialog*>(&d);
        ASSERT_NE(create, nullptr);
        type(create->addressField(), QStringLiteral("a@x.io; b@x.io"));
        create->sendButton()->click();
        runEventLoopUntil([&] { return !create->isVisible(); }, 20000);
    });
    tap(section.inviteButton());
    settle();
    // The failure list may open later than the settling above, so the test waits for its title,
    // with a limit.
    runEventLoopUntil([&] { return !failedTitle.isEmpty(); }, 5000);
    EXPECT_EQ(failedTitle, QStringLiteral("2 Invitations Failed"));
    EXPECT_TRUE(createClosedFirst);
    EXPECT_TRUE(bars(&section).contains(QStringLiteral("All invitations failed to send")))
        << bars(&section).join(u'|').toStdString();
}

TEST_F(ManageOrganizationsTest, ASingleSendThatFailsClosesTheDialogABulkFailureKeepsItOpen) {
    const auto acme = ownedOrganization("Acme");
    OrganizationInvitationsSection section(deps(), acme, QStringLiteral("Acme"), MemberRole::owner);
    section.show();
    settle();
    // A lone address is sent to the single-invitation route, so that is the one made to fail here.
    backend.respondWith("POST", "/api/v0/org/[0-9]+/invitations", 500, {{"success", false}, {"error", "Down"}});
    bool closed = false;
    ModalDialogs::setDriver([&](QDialog& d) {
        auto* create = dynamic_cast<CreateInvitationDialog*>(&d);
        ASSERT_NE(create, nullptr);
        type(create->addressField(), QStringLiteral("one@x.io"));
        create->sendButton()->click();
        // Keeps the result of the wait, which is false if the dialog is still open when the time
        // runs out.
        closed = runEventLoopUntil([&] { return !create->isVisible(); }, 20000);
    });
    tap(section.inviteButton());
    settle();
    EXPECT_TRUE(closed);

    // Removes the error left by the first send. Otherwise the wait for an error state in the
    // second part would end at once on the old one.
    invitationBloc.add(ClearInvitationError{});
    settle();
    // Two addresses go to the bulk route, which needs a planned failure of its own.
    backend.respondWith("POST", "/api/v0/org/[0-9]+/invitations/bulk", 500, {{"success", false}, {"error", "Down"}});
    bool stayedOpen = false;
    ModalDialogs::setDriver([&](QDialog& d) {
        auto* create = dynamic_cast<CreateInvitationDialog*>(&d);
        ASSERT_NE(create, nullptr);
        type(create->addressField(), QStringLiteral("one@x.io, two@x.io"));
        create->sendButton()->click();
        // The wait is for the error state and not for the dialog to close, since staying open is
        // what is being tested.
        runEventLoopUntil([&] { return std::holds_alternative<InvitationError>(invitationBloc.state()); }, 20000);
        // Gives the dialog the chance to react to the error before its visibility is read; without
        // it, a late close could be missed.
        drain();
        stayedOpen = create->isVisible();
        EXPECT_FALSE(create->sendButton()->isInactive());  // it can be sent again
        // The addresses are still in the field, so the user can send them again without retyping.
        EXPECT_EQ(create->addressField()->text(), QStringLiteral("one@x.io, two@x.io"));
    });
    tap(section.inviteButton());
    settle();
    EXPECT_TRUE(stayedOpen);
}

}  // namespace
}  // namespace tolvo::testing
