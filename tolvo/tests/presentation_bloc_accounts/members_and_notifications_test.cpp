/*
 * Drives the organization, member, workspace and notification blocs against a fake backend, with
 * one user already signed in. Each test adds an event, lets the probe wait or settle, and then
 * reads the recorded states, where the last entry is the outcome and the one before it is often
 * the short-lived step leading there. The fake organizations in orgs supply the data and confirm
 * what was really stored. Time moves only when a test advances the shared clock, so pauses and
 * polling intervals are checked exactly.
 */
#include <gtest/gtest.h>

#include "presentation/bloc/notifications/notification_bloc.h"
#include "presentation/bloc/organization/organization_details_bloc.h"
#include "presentation/bloc/workspace_details/workspace_details_bloc.h"
#include "testing/fake_backend_workspace_member_routes.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testing::BlocProbe;

// Runs before each test body, so a test starts with stored tokens and with the manager already
// asked for its current workspace database. Fixtures built on this one can rely on both in their
// own member initialisers.
struct SignedIn : ::testing::Test, testing::AuthStack {
    SignedIn() {
        signIn();
        manager.getCurrentWorkspaceDb();
    }
};

using OrganizationMembersTest = SignedIn;

TEST_F(OrganizationMembersTest, DetailsLoadRefreshAndSave) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    OrganizationDetailsBloc bloc(links.organizationRepository);
    BlocProbe<OrganizationDetailsBloc> probe(bloc);

    bloc.add(UpdateOrganization{acme, "Acme 2", std::nullopt});  // nothing loaded yet
    probe.settle();
    EXPECT_EQ(std::get<OrganizationDetailsError>(probe.last()),
              (OrganizationDetailsError{"No organization data available", "validation", std::nullopt, std::nullopt}));

    bloc.add(LoadOrganizationDetails{acme});
    probe.settle();
    // A load records a loading state and then the result, so the loading state is the second from
    // the end. It counts as a refresh only when details were already there, which is why the
    // second load of the same organization below expects true.
    EXPECT_FALSE(std::get<OrganizationDetailsLoading>(probe.states().end()[-2]).isRefresh);
    ASSERT_EQ(std::get<OrganizationDetailsLoaded>(probe.last()).members.size(), 1u);
    bloc.add(LoadOrganizationDetails{acme});
    probe.settle();
    EXPECT_TRUE(std::get<OrganizationDetailsLoading>(probe.states().end()[-2]).isRefresh);

    bloc.add(UpdateOrganization{acme, "Acme 2", std::string("acme.dev")});
    probe.settle();
    // A successful save passes through OrganizationUpdated and ends in OrganizationDetailsLoaded
    // again, so the screen keeps data to show after the confirmation.
    EXPECT_TRUE(std::holds_alternative<OrganizationUpdated>(probe.states().end()[-2]));
    EXPECT_EQ(std::get<OrganizationDetailsLoaded>(probe.last()).organization.name, "Acme 2");
}

TEST_F(OrganizationMembersTest, MemberActionsSettleBackToTheStartAfterAPause) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    orgs.addMember(acme, 55, "member", "Bob", "bob@example.com");
    MemberManagementBloc bloc(links.organizationRepository, clock);
    BlocProbe<MemberManagementBloc> probe(bloc);

    bloc.add(UpdateMemberRole{acme, 55, "admin"});
    ASSERT_TRUE(probe.waitFor<MemberRoleUpdated>());
    // The success state stays for exactly 500 ms: it must still hold at 499 ms and give way to the
    // initial state with the last millisecond.
    clock.advance(499ms);
    EXPECT_TRUE(probe.holds<MemberRoleUpdated>());
    clock.advance(1ms);
    EXPECT_TRUE(probe.waitFor<MemberManagementInitial>());
    EXPECT_EQ(orgs.roleOf(acme, 55), "admin");

    bloc.add(DisableMember{acme, user.id, user.fullName});  // the owner cannot be changed: 403
    const auto* refused = probe.waitFor<MemberManagementError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorType, "validation");

    bloc.add(RemoveMember{acme, 4040});
    // The state before this event is already a MemberManagementError, so waiting for that type
    // could be met by the old refusal. Settling first makes the last state belong to the removal.
    probe.settle();
    // The organization calls take a missing member for a server failure and show its text.
    EXPECT_EQ(std::get<MemberManagementError>(probe.last()), (MemberManagementError{"Member not found", "server"}));
}

TEST_F(OrganizationMembersTest, AddingSeveralWorkspaceMembersGoesOnPastAFailure) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    const auto team = orgs.addWorkspace("Team", acme, user.id, "shared");
    testkit::FakeWorkspaceMembers members(backend, orgs);
    // Only 61 and 63 are made known to the backend. User 62 stays unknown on purpose, so the
    // middle one of the three additions fails.
    members.knowUser(61, "Ann", "ann@example.com");
    members.knowUser(63, "Cid", "cid@example.com");
    ASSERT_TRUE(links.workspaceRepository->getWorkspace(team).has_value());
    WorkspaceMemberBloc bloc(links.workspaceRepository, clock);
    BlocProbe<WorkspaceMemberBloc> probe(bloc);

    bloc.add(
        AddMultipleWorkspaceMembers{team, {{61, "Ann", "editor"}, {62, "Unknown", "editor"}, {63, "Cid", "viewer"}}});
    ASSERT_TRUE(probe.waitFor<WorkspaceMembersAdded>());
    // Collects the counter from each progress state, so that the course of the work is checked and
    // not only its end.
    std::vector<int> completed;
    for (const auto& s : probe.states())
        if (const auto* adding = std::get_if<WorkspaceMembersAdding>(&s)) completed.push_back(adding->completed);
    // Only successes raise the counter: it stands at 1 after Ann and stays at 1 past the failed
    // Unknown. Cid's success appears only in the final state, as the total of 2 beside the one
    // failed name.
    EXPECT_EQ(completed, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(std::get<WorkspaceMembersAdded>(probe.last()),
              (WorkspaceMembersAdded{team, 2, std::vector<std::string>{"Unknown"}}));
    clock.advance(500ms);
    EXPECT_TRUE(probe.waitFor<WorkspaceMemberInitial>());

    // This workspace belongs to no organization and is not given the shared type, unlike Team
    // above, so adding a member must be refused.
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    ASSERT_TRUE(links.workspaceRepository->getWorkspace(mine).has_value());
    bloc.add(AddWorkspaceMember{mine, 61, "editor"});
    const auto* refused = probe.waitFor<WorkspaceMemberError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorType, "validation");
    EXPECT_EQ(refused->message,
              "Cannot add members to non-shared workspaces. Only shared (team) workspaces support members.");
}

TEST_F(OrganizationMembersTest, WorkspaceDetailsSaveNeedsALoadFirst) {
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    testkit::FakeWorkspaceMembers members(backend, orgs);  // the workspace's own routes
    WorkspaceDetailsBloc bloc(links.workspaceRepository);
    BlocProbe<WorkspaceDetailsBloc> probe(bloc);
    bloc.add(UpdateWorkspaceSettings{mine, "Renamed", std::nullopt, std::nullopt});
    probe.settle();
    // The save needs the loaded workspace as its starting point. Without one it ends in an error,
    // and the same event type succeeds further down once the load is done.
    EXPECT_EQ(std::get<WorkspaceDetailsError>(probe.last()).message, "No workspace data available");
    bloc.add(LoadWorkspaceDetails{mine});
    ASSERT_TRUE(probe.waitFor<WorkspaceDetailsLoaded>());
    bloc.add(UpdateWorkspaceSettings{mine, "Renamed", std::string("Mine, renamed"), std::nullopt});
    probe.settle();
    EXPECT_TRUE(std::holds_alternative<WorkspaceUpdated>(probe.states().end()[-2]));
    EXPECT_EQ(std::get<WorkspaceDetailsLoaded>(probe.last()).workspace.name, "Renamed");
}

struct NotificationsTest : SignedIn {
    // The body of a destructor runs before any member is destroyed, so both blocs finish their
    // outstanding work while the repository, the clock and the probes still exist.
    ~NotificationsTest() override {
        notificationProbe.settle();
        pollingProbe.settle();
    }
    // The order of these members matters: the repository is handed to the notification bloc, that
    // bloc to the polling bloc, and each probe to its bloc. Destruction runs the other way, so the
    // users go before what they use.
    std::shared_ptr<NotificationRepository> repository =
        std::make_shared<NotificationRepository>(std::make_shared<OrganizationApiService>(client), tokens, clock);
    NotificationBloc notifications{repository, clock};
    NotificationPollingBloc polling{notifications, clock, clock};
    BlocProbe<NotificationBloc> notificationProbe{notifications};
    BlocProbe<NotificationPollingBloc> pollingProbe{polling};

    // Reads the bloc's present state, not the probe's record. std::get throws if that state is
    // anything but NotificationLoaded, so call it only after a load has succeeded.
    const NotificationLoaded& loaded() { return std::get<NotificationLoaded>(notifications.state()); }
};

TEST_F(NotificationsTest, PollingLoadsAtOnceAsksForTheCountEveryThirtySecondsAndReloadsOnChange) {
    orgs.addNotification(user.id, {{"title", "first"}});
    polling.add(StartPolling{});
    ASSERT_TRUE(notificationProbe.waitFor<NotificationLoaded>());
    EXPECT_EQ(loaded().unreadCount, 1);
    // The start itself counts as the first poll. From here the count goes to 2 and 3 with the two
    // ticks, stays at 3 during the pause and reaches 4 on resuming.
    EXPECT_EQ(std::get<PollingActive>(polling.state()).pollCount, 1);

    clock.advance(30s);  // same count: nothing reloads
    notificationProbe.settle();
    pollingProbe.settle();
    EXPECT_EQ(std::get<PollingActive>(polling.state()).pollCount, 2);
    // The single list request is the one from the start. The tick only compared the unread count,
    // found it still 1 and left the list alone.
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/notifications").size(), 1u);

    orgs.addNotification(user.id, {{"title", "second"}});
    clock.advance(30s);
    ASSERT_TRUE(notificationProbe.waitUntil([&] { return loaded().notifications.size() == 2; }));
    EXPECT_EQ(loaded().unreadCount, 2);

    polling.add(PausePolling{});
    pollingProbe.settle();
    // Two intervals pass here, so a timer still running would have brought the count to 5.
    clock.advance(60s);  // no ticks while paused
    pollingProbe.settle();
    EXPECT_EQ(std::get<PollingPaused>(polling.state()).pollCount, 3);
    polling.add(ResumePolling{});
    pollingProbe.settle();
    // Resuming polls at once, without waiting for the next 30 seconds: the clock has not moved
    // since the pause ended.
    EXPECT_EQ(std::get<PollingActive>(polling.state()).pollCount, 4);
    polling.add(StopPolling{});
    pollingProbe.settle();
    // Stopping must also remove the timer, otherwise it would go on firing on the shared clock.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(NotificationsTest, AReadMarkShowsAtOnceAndIsTakenBackWhenRefused) {
    const auto first = orgs.addNotification(user.id, {{"title", "first"}});
    // Already read, so it counts neither as unread nor for the filter: two notifications are
    // loaded, one passes.
    orgs.addNotification(user.id, {{"title", "second"}, {"read", true}});
    notifications.add(LoadNotifications{});
    ASSERT_TRUE(notificationProbe.waitFor<NotificationLoaded>());
    notifications.add(SetNotificationFilter{NotificationFilter::unread});
    notificationProbe.settle();
    ASSERT_EQ(loaded().filteredNotifications.size(), 1u);

    // The prepared failure answers one request only. The second attempt at the end of the test
    // therefore reaches the normal route and succeeds.
    backend.respondWith("POST", "/api/v0/notifications/[0-9]+/read", 500, {{"success", false}, {"error", "down"}});
    const auto before = notificationProbe.states().size();
    notifications.add(MarkNotificationRead{first});
    notificationProbe.settle();
    // Shown read at once, then taken back when the backend refused.
    ASSERT_EQ(notificationProbe.states().size(), before + 2);
    // The index before is the first state recorded after the event, which is the optimistic one.
    // The bloc's present state is already the one taken back.
    const auto& shown = std::get<NotificationLoaded>(notificationProbe.states()[before]);
    EXPECT_EQ(shown.unreadCount, 0);
    // The filter is applied again with the optimistic change, so the notification leaves the
    // unread list at once and returns when the mark is undone.
    EXPECT_TRUE(shown.filteredNotifications.empty());
    EXPECT_EQ(loaded().unreadCount, 1);
    EXPECT_EQ(loaded().filteredNotifications.size(), 1u);

    notifications.add(MarkNotificationRead{first});
    notificationProbe.settle();
    EXPECT_EQ(loaded().unreadCount, 0);
    EXPECT_TRUE(orgs.notificationRead(first));
}

}  // namespace
}  // namespace tolvo
