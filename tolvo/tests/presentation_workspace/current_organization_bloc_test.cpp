/*
 * Runs the organization bloc against in-memory sources, with the fixture's real context manager
 * and a clock moved by hand. Events go in through send() or the access bus, and reaches() moves
 * time forward until the wanted state appears. The tests then compare the state with its side
 * effects: the stored context record, the bus, the manager's progress states and the local
 * deletions. One test also connects a workspace bloc, to follow a switch through to the selected
 * workspace.
 */
#include "presentation/workspace/current_organization_bloc.h"

#include <gtest/gtest.h>

#include "presentation/workspace/current_workspace_bloc.h"
#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

// Keeps the backend's list and the local cache apart, so a test can make them disagree. Going
// offline makes the listing throw, while a lookup by id then reads the cache.
class FakeOrganizations : public OrganizationSource {
public:
    std::vector<AccountOrganization> remote;
    // No value means nothing was ever cached, which differs from a cached empty list. The lookups
    // by id treat both as finding nothing.
    std::optional<std::vector<AccountOrganization>> local;
    bool offline = false;
    std::vector<std::int64_t> deleted;

    std::vector<AccountOrganization> listOrganizations(bool) override {
        if (offline) throw std::runtime_error("Connection refused");
        return remote;
    }
    std::optional<std::vector<AccountOrganization>> listOrganizationsFromLocal() override { return local; }
    AccountOrganization getOrganization(std::int64_t id) override {
        // Both choices end up as one temporary vector, which the range-for keeps alive for the
        // whole loop.
        for (const auto& o : offline ? local.value_or(std::vector<AccountOrganization>{}) : remote) {
            if (o.id == id) return o;
        }
        throw std::runtime_error("Not Found");
    }
    std::optional<AccountOrganization> getOrganizationFromLocal(std::int64_t id) override {
        for (const auto& o : local.value_or(std::vector<AccountOrganization>{})) {
            if (o.id == id) return o;
        }
        return std::nullopt;
    }
    void deleteOrganizationLocally(std::int64_t id) override { deleted.push_back(id); }
    void syncAllOrganizationMembers() override {}
};

// Stores the backend's workspaces of an organization into the current workspace database.
class FakeWorkspaces : public WorkspaceListSource {
public:
    explicit FakeWorkspaces(WorkspaceContextManager& manager) : manager_(manager) {}
    // Listing has a side effect: it writes workspace 300 under the requested organization into
    // whichever database is current at that moment. The returned list is empty, so the workspace
    // can be found only by reading the database.
    std::vector<AccountWorkspace> listWorkspaces(std::optional<std::int64_t> orgId, bool) override {
        auto db = manager_.currentWorkspaceDbSync();
        auto w = db::WorkspacesCompanion::insert("Org workspace", testing::at(1700000000));
        w.id = 300;
        w.orgId = orgId;
        // Replacing lets the listing run repeatedly without a clash on id 300.
        db->workspaces().insert(w, db::InsertMode::insertOrReplace);
        return {};
    }
    std::optional<std::vector<AccountWorkspace>> listWorkspacesFromLocal(std::optional<std::int64_t> orgId) override {
        std::vector<AccountWorkspace> out;
        // Reads from the current database on each call, so the answer changes when the manager
        // switches context.
        for (const auto& w : manager_.currentWorkspaceDbSync()->getWorkspacesByOrgId(orgId)) {
            out.push_back(AccountWorkspace::fromStoredRow(w));
        }
        return out;
    }

private:
    WorkspaceContextManager& manager_;
};

class InstantSync : public WorkspaceSyncStarter {
public:
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, ""}));
    }
};

struct CurrentOrganizationBlocTest : ::testing::Test, testing::ContextFixture {
    std::shared_ptr<FakeOrganizations> orgs = std::make_shared<FakeOrganizations>();
    std::shared_ptr<FakeWorkspaces> workspaces = std::make_shared<FakeWorkspaces>(manager);
    // Declared before the blocs, so it is destroyed after them and the pointer handed to the
    // organization bloc stays valid.
    OrgAccessEventBus bus;
    std::unique_ptr<CurrentOrganizationBloc> bloc;
    std::unique_ptr<CurrentWorkspaceBloc> workspaceBloc;

    void SetUp() override {
        accounts->signIn(7);
        // Called for its effect on the manager; the returned database is not needed here.
        manager.getCurrentWorkspaceDb();
        bloc = std::make_unique<CurrentOrganizationBloc>(CurrentOrganizationBloc::Dependencies{.accounts = accounts,
                                                                                               .organizations = orgs,
                                                                                               .workspaces = workspaces,
                                                                                               .manager = &manager,
                                                                                               .holder = &holder,
                                                                                               .bus = &bus,
                                                                                               .timers = &clock});
    }

    // Moves the clock 100 ms per round and then pumps the event loop, so work waiting on a timer
    // can go on. It gives up after 300 rounds, which is 30 seconds of clock time, and checks the
    // condition once more for the result.
    template <class Pred>
    bool waitFor(Pred done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            clock.advance(std::chrono::milliseconds(100));
            runEventLoopUntil(done, 10);
        }
        return done();
    }
    // Looks only at the state held now, so it returns at once if the bloc is already in S. An
    // event that should end in the current state needs another condition, such as idle().
    template <class S>
    bool reaches() {
        return waitFor([this] { return std::holds_alternative<S>(bloc->state()); });
    }
    void send(CurrentOrganizationEvent e) { bloc->add(std::move(e)); }
};

TEST_F(CurrentOrganizationBlocTest, ARecordedOrganizationMissingLocallyFallsBackToPersonal) {
    // The record names organization 99 with workspace 5 for user 7, but nothing is cached locally.
    accounts->row = ActiveContextRecord{"organization", 99, 7, 5, 0};
    send(LoadCurrentOrganization{});
    ASSERT_TRUE(reaches<CurrentOrganizationPersonal>());
    // The fallback rewrites the record too: the organization and the workspace are dropped and the
    // time becomes the current one.
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"personal", std::nullopt, 7, std::nullopt, accounts->nowMs}));
    EXPECT_FALSE(bus.isInOrganizationContext());

    // With 99 in the cache, the same record now leads to the organization.
    orgs->local = std::vector<AccountOrganization>{{99, "Acme", std::nullopt, false}};
    accounts->row = ActiveContextRecord{"organization", 99, 7, 5, 0};
    send(LoadCurrentOrganization{});
    ASSERT_TRUE(reaches<CurrentOrganizationLoaded>());
    EXPECT_EQ(describe(bloc->state()), "CurrentOrganizationLoaded(orgId: 99, name: Acme, userId: 7)");
    EXPECT_EQ(bus.currentOrgId(), 99);
}

TEST_F(CurrentOrganizationBlocTest, SelectingACachedOrganizationOfflineSwitchesAndSelectsItsWorkspace) {
    workspaceBloc = std::make_unique<CurrentWorkspaceBloc>(CurrentWorkspaceBloc::Dependencies{
        .accounts = accounts, .manager = &manager, .sync = std::make_shared<InstantSync>(), .clock = &clock});
    // The result is kept in a variable so that the link between the two blocs lasts for the whole
    // test.
    const auto following = followOrganizationState(*bloc, *workspaceBloc);
    // Listing now throws, so the switch can succeed only from the cached entry.
    orgs->offline = true;
    orgs->local = std::vector<AccountOrganization>{{99, "Acme", std::nullopt, false}};

    send(SelectOrganization{99});
    ASSERT_TRUE(reaches<CurrentOrganizationLoaded>());
    EXPECT_EQ(manager.currentContextType(), "organization");
    EXPECT_EQ(std::get<CurrentOrganizationLoaded>(bloc->state()).organization.name, "Acme");

    // Workspace 300 exists only because FakeWorkspaces wrote it during the switch, so loading it
    // shows that the organization's list was fetched into the database now in use.
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspaceBloc->state()); }));
    EXPECT_EQ(std::get<CurrentWorkspaceLoaded>(workspaceBloc->state()).workspace.id, 300);
    // The switch is finished only when the workspace is selected, so by now the deferral must be
    // lifted and the last progress state must be the completed one.
    EXPECT_FALSE(manager.deferCompletion());
    EXPECT_EQ(states.back(), ContextSwitchingState::completed());
    EXPECT_EQ(accounts->row->orgId, 99);
    EXPECT_EQ(accounts->row->activeWorkspaceId, 300);
}

TEST_F(CurrentOrganizationBlocTest, AnOrganizationNoLongerListedIsRefusedAndNothingSwitches) {
    // Kept for comparison at the end: a refused switch must leave the same database open.
    auto before = manager.currentWorkspaceDbSync();
    orgs->remote = {{1, "Other", std::nullopt, false}};
    send(SelectOrganization{99});
    ASSERT_TRUE(reaches<CurrentOrganizationError>());
    const auto& error = std::get<CurrentOrganizationError>(bloc->state());
    EXPECT_EQ(error.code, "ORG_ACCESS_REVOKED");
    EXPECT_EQ(error.message, "Organization is no longer accessible. You may have been removed.");
    // The progress states may still be queued when the bloc reaches its error, so they are
    // delivered before being read.
    drainEvents();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().error, "Organization is no longer accessible. You may have been removed.");
    EXPECT_EQ(manager.currentWorkspaceDbSync(), before);
}

TEST_F(CurrentOrganizationBlocTest, ALossOfAccessIsShownOnceAndDismissingCleansUpByReason) {
    orgs->local = std::vector<AccountOrganization>{{99, "Acme", std::nullopt, false}};
    std::vector<CurrentOrganizationState> published;
    const auto listening = bloc->listen([&](const CurrentOrganizationState& s) { published.push_back(s); });

    bus.emitEvent(OrgAccessRevokedEvent(99, OrgAccessRevokedReason::disabled, std::string("Acme")));
    ASSERT_TRUE(reaches<CurrentOrganizationAccessRevoked>());
    const auto& revoked = std::get<CurrentOrganizationAccessRevoked>(bloc->state());
    EXPECT_EQ(revoked.dialogTitle(), "Account Suspended");
    // A second notice for organization 99 arrives while the first is still shown. Its reason
    // differs, but no further state may be published, so the count stays at 1.
    send(HandleAccessRevoked{OrgAccessRevokedEvent(99, OrgAccessRevokedReason::removed)});
    // The state is already the revoked one, so waiting for it would prove nothing; idle shows that
    // the event was handled.
    ASSERT_TRUE(waitFor([this] { return bloc->idle(); }));
    EXPECT_EQ(published.size(), 1u);

    send(DismissAccessRevoked{});
    ASSERT_TRUE(reaches<CurrentOrganizationPersonal>());
    EXPECT_TRUE(orgs->deleted.empty());  // a disabled account keeps its organization data

    // The same loss with the reason "removed" takes the other path: dismissing it deletes
    // organization 99 locally, exactly once.
    send(HandleAccessRevoked{OrgAccessRevokedEvent(99, OrgAccessRevokedReason::removed)});
    ASSERT_TRUE(reaches<CurrentOrganizationAccessRevoked>());
    send(DismissAccessRevoked{});
    ASSERT_TRUE(reaches<CurrentOrganizationPersonal>());
    EXPECT_EQ(orgs->deleted, (std::vector<std::int64_t>{99}));
}

TEST_F(CurrentOrganizationBlocTest, ClearingAndClosingUpdateTheBus) {
    orgs->local = std::vector<AccountOrganization>{{99, "Acme", std::nullopt, false}};
    accounts->row = ActiveContextRecord{"organization", 99, 7, std::nullopt, 0};
    send(LoadCurrentOrganization{});
    ASSERT_TRUE(reaches<CurrentOrganizationLoaded>());
    EXPECT_TRUE(bus.isInOrganizationContext());
    // Clearing ends in the initial state, not the personal one, and the bus forgets the
    // organization id.
    send(ClearCurrentOrganization{});
    ASSERT_TRUE(reaches<CurrentOrganizationInitial>());
    EXPECT_FALSE(bus.isInOrganizationContext());
    EXPECT_FALSE(bus.currentOrgId());
    bloc->close();
    EXPECT_FALSE(bus.isInOrganizationContext());
}

TEST(CurrentOrganizationStateText, FormsOfTheStates) {
    EXPECT_EQ(describe(CurrentOrganizationPersonal{7}), "CurrentOrganizationPersonal(userId: 7)");
    // A missing target organization is written as null.
    EXPECT_EQ(describe(CurrentOrganizationSwitching{ContextSwitchType::toPersonal, std::nullopt, 7}),
              "CurrentOrganizationSwitching(type: toPersonal, targetOrgId: null, userId: 7)");
    // The text form of an error carries the message but leaves out the code.
    EXPECT_EQ(describe(CurrentOrganizationError{"boom", "LOAD_ERROR"}), "CurrentOrganizationError(message: boom)");
    // Loading carries no user, so the lookup gives no value instead of a default id.
    EXPECT_EQ(userIdOf(CurrentOrganizationLoading{}), std::nullopt);
    EXPECT_EQ(userIdOf(CurrentOrganizationPersonal{7}), 7);
}

}  // namespace
}  // namespace tolvo
