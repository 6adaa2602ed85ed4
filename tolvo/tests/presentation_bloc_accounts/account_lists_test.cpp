/*
 * Runs the organization list, workspace list and invitation blocs against a fake HTTP backend,
 * with repositories and a database behind them. A test adds records on the backend, sends an
 * event, and waits until the probe has recorded the state it expects. Cache age, pauses and polls
 * depend on one fake clock, so they move on where a test advances it. Background refreshes run
 * apart from the blocs, which is why tests wait for them before they script an answer or move the
 * clock to the next poll. A scripted answer is used up by the next matching request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "presentation/bloc/account_lists/cached_list.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/bloc/organization/invitation_bloc.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/temp_dir.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testing::BlocProbe;
using testkit::FakeBackend;

// A signed-in user with the personal workspace database open.
struct SignedInStack : testing::AuthStack {
    // Opening the database is wanted for its side effect: addHistory() and historyCount() later
    // use it through the synchronous getter. The received requests are cleared last, so that
    // request counts start after the sign-in traffic.
    SignedInStack() {
        signIn();
        manager.getCurrentWorkspaceDb();
        backend.clearReceived();
    }
};

std::vector<std::string> names(const std::vector<Organization>& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(o.name);
    return out;
}

TEST(CachedListTest, LastUpdatedTextAndOrderKeepingMerge) {
    const auto now = Clock::TimePoint(std::chrono::seconds(1'000'000));
    // The units switch at full steps and round down: 59 s stays in seconds, 60 s becomes 1m, 90
    // minutes become 1h and 48 hours 2d.
    EXPECT_EQ(lastUpdatedText(std::nullopt, now), "Never synced");
    EXPECT_EQ(lastUpdatedText(now - 59s, now), "59s ago");
    EXPECT_EQ(lastUpdatedText(now - 60s, now), "1m ago");
    EXPECT_EQ(lastUpdatedText(now - 90min, now), "1h ago");
    EXPECT_EQ(lastUpdatedText(now - 48h, now), "2d ago");

    const auto org = [](std::int64_t id, const char* name) {
        Organization o;
        o.id = id;
        o.name = name;
        return o;
    };
    // Ids decide the match. 1 and 2 keep their places and take the fresh values, so 2 turns from
    // "A" into "A2"; 3 is missing from the fresh list and goes; 4 is new and is appended although
    // it came first.
    const std::vector<Organization> shown = {org(1, "B"), org(2, "A"), org(3, "Gone")};
    const std::vector<Organization> fresh = {org(4, "New"), org(2, "A2"), org(1, "B")};
    EXPECT_EQ(names(mergePreservingOrder(shown, fresh)), (std::vector<std::string>{"B", "A2", "New"}));
}

struct OrganizationListTest : ::testing::Test, SignedInStack {
    // Outstanding work is brought to an end here, while bloc and backend still exist; members are
    // destroyed after this body has run.
    ~OrganizationListTest() override { probe.settle(); }

    EntityRefreshEventBus refreshBus;
    // `clock` serves as time source and as timer source, so one advance() ages the cache and fires
    // the timers due in that span.
    OrganizationListBloc bloc{{.accountDatabase = db,
                               .repository = links.organizationRepository,
                               .accessBus = &orgBus,
                               .databases = &holder,
                               .refreshBus = &refreshBus,
                               .clock = &clock,
                               .timers = &clock}};
    BlocProbe<OrganizationListBloc> probe{bloc};

    // Gives an empty list for other states too, OrganizationListLoadedRefreshing included. A test
    // that expects no organizations has to check the state type as well.
    std::vector<std::string> shownNames() const {
        if (const auto* s = std::get_if<OrganizationListLoaded>(&probe.last())) return names(s->organizations);
        return {};
    }
};

TEST_F(OrganizationListTest, AnEmptyCacheLoadsFromTheBackendAndTheOpenOrganizationsLossIsAnnounced) {
    const auto acme = orgs.addOrganization("Acme", 77);
    orgs.addMember(acme, user.id, "member", user.fullName, user.email);
    const auto beta = orgs.addOrganization("Beta", 77);
    orgs.addMember(beta, user.id, "member", user.fullName, user.email);
    std::vector<OrgAccessRevokedEvent> announced;
    auto listening = orgBus.stream().subscribe([&](const OrgAccessRevokedEvent& e) { announced.push_back(e); });
    // Marks Acme as the open organization; losing it is announced, losing Beta is not.
    orgBus.setCurrentContext("organization", acme);

    bloc.add(LoadOrganizations{false});
    probe.settle();
    // The empty cache is stale, so the repository also refreshes it in the background; that call must be over
    // before the scripted answers below, or it takes one of them.
    links.organizationRepository->backgroundRefresh().wait();
    ASSERT_EQ(probe.states().front().index(), OrganizationListState(OrganizationListLoading{}).index());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Acme", "Beta"}));
    EXPECT_EQ(std::get<OrganizationListLoaded>(probe.last()).lastSyncedAt, clock.now());

    // Removed from another organization: nothing to announce. Then from the open one.
    const auto listOf = [&](std::vector<std::int64_t> ids) {
        // Builds the answer from the backend's own records, so each id must exist there. An empty
        // id list gives an empty array with a total of 0.
        auto body = FakeBackend::envelope({{"organizations", nlohmann::json::array()}});
        for (const auto id : ids) {
            auto o = *orgs.organization(id);
            o["my_role"] = "member";
            body["data"]["organizations"].push_back(o);
        }
        body["data"]["total"] = ids.size();
        return body;
    };
    backend.respondWith("GET", "/api/v0/org", 200, listOf({acme}));
    clock.advance(6s);
    bloc.add(RefreshOrganizations{});
    ASSERT_TRUE(probe.waitUntil([&] { return shownNames() == std::vector<std::string>{"Acme"}; }));
    EXPECT_TRUE(announced.empty());

    backend.respondWith("GET", "/api/v0/org", 200, listOf({}));
    clock.advance(6s);
    bloc.add(LoadOrganizations{true});
    ASSERT_TRUE(probe.waitUntil([&] { return shownNames().empty() && probe.holds<OrganizationListLoaded>(); }));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].orgId, acme);
    EXPECT_EQ(announced[0].reason, OrgAccessRevokedReason::removed);
    EXPECT_EQ(announced[0].orgName, "Acme");
}

TEST_F(OrganizationListTest, OfTwoFetchesInFlightTheNewerAnswerStaysWhicheverArrivesLast) {
    const auto acme = orgs.addOrganization("Acme", 77);
    orgs.addMember(acme, user.id, "member", user.fullName, user.email);
    // The route handler reads it by reference. It is 0 until the first fetch is held, and that
    // fetch answers with Acme alone, so the 0 is not looked up.
    std::int64_t beta = 0;
    // The first fetch reads the list as it is then, and is answered only after the second.
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<int> fetches{0};
    backend.route(
        "GET", "/api/v0/org",
        [&, released](FakeBackend&, FakeBackend::Call& c) {
            // The counter goes up before the wait, so the test can see that the first request has
            // arrived while its answer is still held back.
            const bool first = fetches++ == 0;
            auto body = FakeBackend::envelope({{"organizations", nlohmann::json::array()}});
            for (const auto id : first ? std::vector<std::int64_t>{acme} : std::vector<std::int64_t>{acme, beta}) {
                auto o = *orgs.organization(id);
                o["my_role"] = "member";
                body["data"]["organizations"].push_back(o);
            }
            body["data"]["total"] = body["data"]["organizations"].size();
            if (first) released.wait();
            FakeBackend::sendJson(c.response, 200, body);
        },
        true);

    bloc.add(LoadOrganizations{true});
    // Without this wait the second load could be sent before the first request took its turn, and
    // the two answers could change roles.
    ASSERT_TRUE(probe.waitUntil([&] { return fetches.load() == 1; }));
    beta = orgs.addOrganization("Beta", 77);
    orgs.addMember(beta, user.id, "member", user.fullName, user.email);
    bloc.add(LoadOrganizations{true});
    ASSERT_TRUE(probe.waitUntil([&] { return shownNames() == std::vector<std::string>{"Acme", "Beta"}; }));

    // Lets the older answer, Acme alone, arrive after the newer one. It must change neither the
    // shown list nor the rows in the local store, which are read separately below.
    release.set_value();
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Acme", "Beta"}));
    const auto stored = links.organizationRepository->listOrganizationsFromLocal();
    ASSERT_TRUE(stored);
    EXPECT_EQ(names(*stored), (std::vector<std::string>{"Acme", "Beta"}));
}

TEST_F(OrganizationListTest, AStaleCacheIsShownAtOnceAndTheBackgroundRefreshIsFoldedInWithoutReordering) {
    const auto zeta = orgs.addOrganization("Zeta", user.id);
    orgs.addMember(zeta, user.id, "owner", user.fullName, user.email);
    const auto alpha = orgs.addOrganization("Alpha", user.id);
    orgs.addMember(alpha, user.id, "owner", user.fullName, user.email);
    bloc.add(LoadOrganizations{true});
    probe.settle();
    // Taken from the loaded list instead of being written out, since the test is about keeping the
    // order, not about which order it is.
    const auto firstOrder = shownNames();  // the repository's order

    // Five minutes later the cache is stale; meanwhile one organization was renamed, one added.
    clock.advance(301s);
    nlohmann::json changed = FakeBackend::envelope({{"organizations", nlohmann::json::array()}});
    for (const auto id : {zeta, alpha}) changed["data"]["organizations"].push_back(*orgs.organization(id));
    changed["data"]["organizations"][0]["name"] = "Zeta Renamed";
    changed["data"]["organizations"][1]["name"] = "Alpha";
    const auto gamma = orgs.addOrganization("Gamma", user.id);
    orgs.addMember(gamma, user.id, "owner", user.fullName, user.email);
    // Gamma comes first in the answer, yet must appear last in the shown list. Role and total are
    // filled in after this insertion so that they cover Gamma too.
    changed["data"]["organizations"].insert(changed["data"]["organizations"].begin(), *orgs.organization(gamma));
    for (auto& o : changed["data"]["organizations"]) o["my_role"] = "owner";
    changed["data"]["total"] = changed["data"]["organizations"].size();
    backend.respondWith("GET", "/api/v0/org", 200, changed);

    bloc.add(LoadOrganizations{false});
    ASSERT_TRUE(probe.waitFor<OrganizationListLoadedRefreshing>());
    // If the clock moved before the refresh was stored, the poll could still find the old list,
    // and no further advance would bring another one.
    links.organizationRepository->backgroundRefresh().wait();
    clock.advance(2s);  // the poll
    ASSERT_TRUE(probe.waitUntil([&] { return shownNames().size() == 3; }));
    auto expected = firstOrder;
    for (auto& n : expected)
        if (n == "Zeta") n = "Zeta Renamed";
    expected.push_back("Gamma");
    EXPECT_EQ(shownNames(), expected);
}

TEST_F(OrganizationListTest, CreateAndDeleteReloadTheListAndSettleAfterAPause) {
    bloc.add(CreateOrganization{"Acme", std::nullopt});
    const auto* created = probe.waitFor<OrganizationCreated>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->organization.name, "Acme");
    // 99 ms keep the created state and the hundredth millisecond ends it, so both sides of the 100
    // ms pause are tested.
    clock.advance(99ms);
    EXPECT_TRUE(probe.holds<OrganizationCreated>());
    clock.advance(1ms);
    ASSERT_TRUE(probe.waitFor<OrganizationListLoaded>());
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Acme"});
    const auto acme = std::get<OrganizationListLoaded>(probe.last()).organizations[0].id;

    // A deletion is refused unless the given name matches the organization's own. The error state
    // carries the list along, so it is not lost to the screen.
    bloc.add(DeleteOrganization{acme, "Wrong Name"});
    const auto* refused = probe.waitFor<OrganizationListError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(names(refused->organizations), std::vector<std::string>{"Acme"});  // the list shown before
    bloc.add(ClearOrganizationListError{});
    ASSERT_TRUE(probe.waitFor<OrganizationListLoaded>());
    // The list brought back after the error counts as stale, since clearing the error fetches
    // nothing.
    EXPECT_TRUE(std::get<OrganizationListLoaded>(probe.last()).isStale);

    clock.advance(6s);
    bloc.add(DeleteOrganization{acme, "Acme"});
    ASSERT_TRUE(probe.waitFor<OrganizationDeleted>());
    clock.advance(100ms);
    ASSERT_TRUE(probe.waitFor<OrganizationListLoaded>());
    EXPECT_TRUE(shownNames().empty());
}

struct WorkspaceListTest : ::testing::Test, SignedInStack {
    ~WorkspaceListTest() override { probe.settle(); }

    // No value stands for the personal context. The bloc asks through a lambda, so a test switches
    // context by assigning this and then sending an event.
    std::optional<std::int64_t> openOrganization;
    testkit::TempDir responses;
    // Order matters from here on: the file manager is used by the history repository, and that by
    // the bloc, so each is declared before its user.
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    WorkspaceListBloc bloc{{.currentOrganizationId = [this] { return openOrganization; },
                            .repository = links.workspaceRepository,
                            .history = history,
                            .clock = &clock,
                            .timers = &clock}};
    BlocProbe<WorkspaceListBloc> probe{bloc};

    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        if (const auto* s = std::get_if<WorkspaceListLoaded>(&probe.last()))
            for (const auto& w : s->workspaces) out.push_back(w.name);
        return out;
    }
    // Writes a row straight into the open database, past the bloc. The id is fixed at 30, so a
    // second call in the same test would insert the same id again.
    void addHistory(std::int64_t workspaceId) {
        db::ResponseHistoryCompanion h;
        h.id = 30;
        h.requestName = "List";
        h.requestMethod = "GET";
        h.requestUrl = "https://api.test/users";
        h.requestData = "{}";
        h.workspaceId = std::optional<std::int64_t>(workspaceId);
        h.responseFilePath = "/responses/30.json";
        h.timestamp = testing::at(1700000000);
        manager.currentWorkspaceDbSync()->responseHistory().insert(h);
    }
    std::int64_t historyCount() { return manager.currentWorkspaceDbSync()->responseHistory().count(); }
    // The first emitted S, once one was (the holder may emit the next state in the same turn).
    template <class S>
    std::optional<S> emitted() {
        // Searches the whole record from the start and returns a copy, which stays valid when the
        // probe adds further states. The result of the wait is not checked: if no such state came,
        // the second search gives nullopt, and the caller has to test for it.
        const auto find = [this]() -> std::optional<S> {
            for (const auto& s : probe.states())
                if (const auto* found = std::get_if<S>(&s)) return *found;
            return std::nullopt;
        };
        probe.waitUntil([&] { return find().has_value(); });
        return find();
    }
};

TEST_F(WorkspaceListTest, ACreateInAnOrganizationFromThePersonalContextReloadsThePersonalList) {
    orgs.addWorkspace("Mine", std::nullopt, user.id);
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    // The new workspace belongs to Acme, but the open context is personal. The reload therefore
    // lists "Mine" without "Team".
    bloc.add(CreateWorkspace{"Team", std::string("Shared work"), acme, "shared"});
    const auto created = emitted<WorkspaceCreated>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->workspace.orgId, acme);
    EXPECT_EQ(created->workspace.workspaceType, "shared");
    ASSERT_TRUE(probe.waitFor<WorkspaceListLoaded>());
    EXPECT_EQ(shown(), std::vector<std::string>{"Mine"});
    // The created state is directly followed by the loaded one without an advance of the clock,
    // unlike the 100 ms after creating an organization.
    EXPECT_EQ(probe.kinds().end()[-2], WorkspaceListState(WorkspaceCreated{}).index());  // no pause between
}

// A refused deletion keeps the workspace's response history.
TEST_F(WorkspaceListTest, TheHistoryGoesOnlyOnceTheBackendDeletedTheWorkspace) {
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    bloc.add(LoadWorkspaces{true});
    ASSERT_TRUE(probe.waitFor<WorkspaceListLoaded>());
    addHistory(mine);

    // Used up by the first deletion; the second one below reaches the backend's ordinary route and
    // succeeds.
    backend.respondWith("DELETE", "/api/v0/workspaces/[0-9]+", 403, {{"success", false}, {"error", "Not allowed"}});
    bloc.add(DeleteWorkspace{mine, std::nullopt});
    const auto* refused = probe.waitFor<WorkspaceListError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "Not allowed");
    EXPECT_EQ(refused->errorType, "validation");
    EXPECT_EQ(historyCount(), 1);

    bloc.add(DeleteWorkspace{mine, std::nullopt});
    ASSERT_TRUE(emitted<WorkspaceDeleted>().has_value());
    probe.settle();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(historyCount(), 0);
}

// A stale list's poll, still pending when the user switches to an organization, reads for the
// context left behind: its answer must not replace the organization's list (it emptied it, and
// the app then took the open workspace for gone and went back to the personal context). The new
// context's own poll still comes.
TEST_F(WorkspaceListTest, APollLeftPendingByASwitchLeavesTheNewContextsListAlone) {
    orgs.addWorkspace("Mine", std::nullopt, user.id);
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    const auto team = orgs.addWorkspace("Team", acme, user.id, "shared");
    bloc.add(LoadWorkspaces{true});
    ASSERT_TRUE(probe.waitFor<WorkspaceListLoaded>());
    ASSERT_EQ(shown(), std::vector<std::string>{"Mine"});

    // Stale: shown at once, refreshed in the background, read again by the poll in 2 s.
    const auto staleLoad = [&] {
        clock.advance(121s);
        // Emptied so that a received request belongs to the load that follows. The wait below
        // needs both of its parts: the status alone could read as idle before the refresh has
        // begun.
        backend.clearReceived();
        bloc.add(LoadWorkspaces{false});
        ASSERT_TRUE(probe.waitFor<WorkspaceListLoadedRefreshing>());
        ASSERT_TRUE(probe.waitUntil([&] {
            const auto status = links.workspaceRepository->getWorkspacesOfflineFirst(std::nullopt, false).syncStatus;
            return !backend.received().empty() && status != "syncing";
        })) << "the background refresh did not end";
    };
    // An ASSERT inside the lambda leaves just the lambda; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(staleLoad());

    // Context first, then the load, so that the event is handled for Acme. The personal list's
    // poll is still waiting, as the clock has not moved since the stale load.
    openOrganization = acme;
    bloc.add(LoadWorkspaces{true});
    ASSERT_TRUE(probe.waitUntil([&] { return shown() == std::vector<std::string>{"Team"}; }));
    const auto before = probe.states().size();
    clock.advance(2s);  // the personal list's poll
    probe.settle();
    // Looks through every state recorded from `before` on, because a wrong list that was soon
    // replaced would not show in the last state.
    for (auto i = before; i < probe.states().size(); ++i)
        if (const auto* s = std::get_if<WorkspaceListLoaded>(&probe.states()[i])) {
            ASSERT_EQ(s->workspaces.size(), 1u) << "a list of another context came in";
            EXPECT_EQ(s->workspaces[0].id, team);
        }
    EXPECT_EQ(shown(), std::vector<std::string>{"Team"});

    // The organization's list gone stale in turn is polled for the organization.
    ASSERT_NO_FATAL_FAILURE(staleLoad());
    clock.advance(2s);
    ASSERT_TRUE(probe.waitUntil([&] {
        return std::holds_alternative<WorkspaceListLoaded>(probe.last()) && shown() == std::vector<std::string>{"Team"};
    }));
}

TEST_F(WorkspaceListTest, RefreshWithNothingShownSaysLoadingAndClearErrorOnlyActsOnAnError) {
    // There is no error to clear, so no state may be emitted, not even a repeat of the initial
    // one.
    bloc.add(ClearWorkspaceListError{});
    probe.settle();
    EXPECT_TRUE(probe.states().empty());
    bloc.add(RefreshWorkspaces{});
    probe.settle();
    ASSERT_FALSE(probe.states().empty());
    EXPECT_EQ(probe.states().front().index(), WorkspaceListState(WorkspaceListLoading{}).index());
}

struct InvitationTest : ::testing::Test, SignedInStack {
    ~InvitationTest() override { probe.settle(); }
    testkit::FakeInvitations invitations{backend, orgs};
    std::int64_t acme = orgs.addOrganization("Acme", user.id);
    EntityRefreshEventBus refreshBus;
    InvitationBloc bloc{links.organizationRepository, refreshBus, clock, clock};
    BlocProbe<InvitationBloc> probe{bloc};

    InvitationTest() { orgs.addMember(acme, user.id, "owner", user.fullName, user.email); }
};

TEST_F(InvitationTest, SentInvitationsShowTheCachedListWhileAFreshOneIsFetched) {
    invitations.addInvitation(acme, "bob@example.com", "member", user.id);
    bloc.add(LoadOrganizationInvitations{acme, false});
    probe.settle();
    EXPECT_EQ(probe.states().front(), InvitationState(InvitationLoading{false}));
    const auto first = std::get<OrganizationInvitationsLoaded>(probe.last());
    EXPECT_FALSE(first.isFromCache);
    ASSERT_EQ(first.invitations.size(), 1u);
    EXPECT_EQ(bloc.getCachedOrgInvitations(acme)->size(), 1u);

    // Clears what is shown but not the cached invitations, as the next load proves.
    bloc.add(ResetInvitation{});
    bloc.add(LoadOrganizationInvitations{acme, false});  // within 30 s: the cached copy first, and still a fetch
    probe.settle();
    const auto& states = probe.states();
    // The last state but one, since the fetched list follows it.
    const auto cached = std::get<OrganizationInvitationsLoaded>(states[states.size() - 2]);
    EXPECT_TRUE(cached.isFromCache);
    EXPECT_TRUE(cached.isRefreshing);
    // One request for each of the two loads: the cached copy shortens the wait but saves no
    // request.
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/org/" + std::to_string(acme) + "/invitations").size(), 2u);
}

TEST_F(InvitationTest, BulkInvitationsAreCheckedAndEachFailureKeepsTheRoleThatWasSent) {
    bloc.add(CreateMultipleInvitations{acme, {}});
    probe.settle();
    EXPECT_EQ(std::get<InvitationError>(probe.last()), (InvitationError{"No invitations to send", "validation"}));
    bloc.add(CreateMultipleInvitations{acme, std::vector<InvitationToCreate>(101, {"a@example.com", "member"})});
    probe.settle();
    EXPECT_EQ(std::get<InvitationError>(probe.last()).message, "Cannot send more than 100 invitations at once");

    invitations.addInvitation(acme, "pending@example.com", "member", user.id);
    bloc.add(CreateMultipleInvitations{
        acme, {{"new@example.com", "admin"}, {"Pending@Example.com", "admin"}, {"not-an-address", "member"}}});
    const auto* done = probe.waitFor<InvitationsCreated>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->successCount, 1);
    EXPECT_EQ(done->failures,
              (std::vector<FailedInvitation>{{"Pending@Example.com", "Invitation already pending", "admin"},
                                             {"not-an-address", "Invalid email address", "member"}}));
    clock.advance(500ms);  // then the organization's list is fetched again
    ASSERT_TRUE(probe.waitFor<OrganizationInvitationsLoaded>());
    EXPECT_EQ(std::get<OrganizationInvitationsLoaded>(probe.last()).invitations.size(), 2u);
}

TEST_F(InvitationTest, AcceptingAnnouncesRefreshedOrganizationsAndReloadsThePendingOnes) {
    const auto beta = orgs.addOrganization("Beta", 4242);
    const auto invitation = invitations.addInvitation(beta, user.email, "member", 4242);
    int refreshed = 0;
    auto listening = refreshBus.listen([&](const EntityTypeEnum& kind) {
        if (kind == EntityTypeEnum::organizations) ++refreshed;
    });
    bloc.add(AcceptInvitation{invitation});
    ASSERT_TRUE(probe.waitFor<InvitationAccepted>());
    // The announcement is already out when the accepted state is seen, before the 500 ms pause
    // that precedes the reload.
    EXPECT_EQ(refreshed, 1);
    clock.advance(500ms);
    const auto* pending = probe.waitFor<PendingInvitationsLoaded>();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->isEmpty());
}

}  // namespace
}  // namespace tolvo
