/*
 * Exercises the account links through their public parts: the active context row, organizations,
 * workspace calls and the context manager that works over the same account database. The tests set
 * up state on the fake backend, call a link, then compare what it returns with what was stored
 * locally or sent over the wire. Results that arrive later need the fake clock advanced or the
 * event queue drained before they are read. The last test discards its manager and makes another,
 * so that just the stored state carries over.
 */
#include <gtest/gtest.h>

#include "services/account_link/backend_call_error.h"
#include "services/context/context_repository.h"
#include "services/context/workspace_context_manager.h"
#include "tests/data/workspace_fixture.h"
#include "tests/services_account_link/account_link_fixture.h"

namespace tolvo {
namespace {

// Inside tolvo the plain name testing means tolvo::testing, so the GoogleTest base needs its
// leading colons.
struct AccountLinkTest : ::testing::Test, testing::AccountLinkFixture {};

TEST_F(AccountLinkTest, TheAccountStoreReadsAndWritesTheActiveContextRow) {
    auto& store = *links.accounts;
    EXPECT_EQ(store.getCurrentUser(), (AccountUserRecord{user.id, user.email, user.fullName}));
    EXPECT_EQ(store.getActiveContext(), std::nullopt);

    // The argument order here is workspace, type, user, organization: 31 comes back as
    // activeWorkspaceId and 5 as orgId. The database's own updateActiveContext takes the type
    // first and the workspace last, so calls can't be copied between the two.
    store.updateActiveContext(31, "organization", user.id, 5);
    auto row = store.getActiveContext();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contextType, "organization");
    EXPECT_EQ(row->orgId, 5);
    EXPECT_EQ(row->userId, user.id);
    EXPECT_EQ(row->activeWorkspaceId, 31);

    // Clearing the workspace keeps the row and its organization 5, while clearActiveContext below
    // leaves no row at all.
    store.clearActiveWorkspaceId();
    row = store.getActiveContext();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->activeWorkspaceId, std::nullopt);
    EXPECT_EQ(row->orgId, 5);

    store.clearActiveContext();
    EXPECT_EQ(store.getActiveContext(), std::nullopt);
}

TEST_F(AccountLinkTest, OrganizationsComeFromTheBackendAndTheDirectorySeesThemCached) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    const auto beta = orgs.addOrganization("Beta", 77);
    orgs.addMember(beta, user.id, "member", user.fullName, user.email);

    const auto listed = links.organizations->listOrganizations(false);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], (AccountOrganization{acme, "Acme", std::nullopt, false}));
    // The list call brings the organizations; the roles compared below belong to the member
    // records, which are synchronised here before the local reads.
    links.organizations->syncAllOrganizationMembers();

    EXPECT_EQ(links.organizations->getOrganizationFromLocal(beta)->name, "Beta");
    EXPECT_EQ(links.accounts->getUserRoleInOrg(user.id, acme), "owner");
    EXPECT_EQ(links.accounts->getUserOrganizations(user.id),
              (std::vector<OrganizationWithRole>{{acme, "Acme", "owner", false}, {beta, "Beta", "member", false}}));

    // An empty optional means the switch is allowed, and a refusal comes back as the text to show.
    // Beta passes because it is stored locally with this user as a member; 999 was never added.
    ContextRepository contexts(links.accounts);
    EXPECT_EQ(contexts.validateContextSwitch(beta, "organization", user.id), std::nullopt);
    EXPECT_EQ(contexts.validateContextSwitch(999, "organization", user.id), "Organization not found (ID: 999).");
}

TEST_F(AccountLinkTest, BackendFailuresAreThrownWithTheirKindAndLocalReadsStillAnswer) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    // Fills the local store while the backend still answers normally, which the last expectation
    // of this test depends on.
    links.organizations->listOrganizations(true);

    backend.respondWith("GET", "/api/v0/org/[0-9]+", 404, {{"success", false}, {"error", "Organization not found"}});
    try {
        links.organizations->getOrganization(acme);
        FAIL() << "no failure";
    } catch (const BackendCallError& e) {
        EXPECT_EQ(e.exception.type, BackendExceptionType::server);
        EXPECT_STREQ(e.what(), "ServerException: Organization not found");
    }
    // The 404 for the single organization must not remove the copy stored earlier, so one is still
    // listed.
    EXPECT_EQ(links.organizations->listOrganizationsFromLocal()->size(), 1u);
}

TEST_F(AccountLinkTest, WorkspaceCallsSendThisInstallationsClientSecretDigestAndOpenDeliveredKeys) {
    std::vector<std::pair<std::string, std::int64_t>> opened;  // key data, workspace
    // Replaces the fixture's links with ones whose hook records each delivered key. The hook
    // refers to the local vector, so no workspace call may still be running when the test body
    // ends.
    links = makeLinks({.processWorkspaceData = [&](const std::string&, const std::string& data, std::int64_t userId,
                                                   std::int64_t workspaceId) {
        EXPECT_EQ(userId, user.id);
        opened.emplace_back(data, workspaceId);
    }});
    const auto mine = orgs.addWorkspace("Mine", std::nullopt, user.id);
    orgs.setWorkspaceKey(mine, "sealed-key-data");
    auto listed = links.workspaceApi->listWorkspaces(*tokens.getAccessToken()).wait();
    ASSERT_TRUE(listed.has_value()) << listed.error().toString();
    const auto sent = backend.requestsTo("GET", "/api/v0/workspaces");
    ASSERT_EQ(sent.size(), 1u);
    // The digest is asked for again after the request went out; equality with the sent header
    // shows that the secret stays the same between calls.
    const std::string digest = secrets.getSecretHash().wait();
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(sent[0].header("X-Client-Secret-Hash"), digest);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::int64_t>>{{"sealed-key-data", mine}}));
}

// A manager over the account database's store opens signed-in contexts from it, and keeps them
// across a restart.
TEST_F(AccountLinkTest, TheAccountDatabaseStoreOpensSignedInContextsAndKeepsThemAcrossARestart) {
    // Each call makes a new store object over the same database, folder and holder, as a fresh
    // start of the program would.
    auto makeManager = [&] {
        return std::make_unique<WorkspaceContextManager>(
            WorkspaceContextManager::Options{.accounts = std::make_shared<AuthDatabaseAccountStore>(db),
                                             .databases = files.options(),
                                             .holder = &holder,
                                             .localMode = &localMode,
                                             .timers = &clock});
    };

    // This local hides the fixture's member of the same name. With no context recorded yet, it
    // opens the personal database, whose file is named after the user id.
    auto manager = makeManager();
    auto personal = manager->getCurrentWorkspaceDb();
    EXPECT_EQ(personal->type(), WorkspaceType::personal);
    testing::addWorkspace(*personal, 1);
    EXPECT_TRUE(std::filesystem::exists(files.file(WorkspaceType::personal, std::to_string(user.id))));

    auto switched = manager->switchToOrganizationContext(42, user.id);
    // The switch waits on timers of the fake clock, which move only when advanced. Up to 50 steps
    // of 100 ms give it 5 simulated seconds, and the bound keeps a switch that never finishes from
    // hanging the test.
    for (int i = 0; i < 50 && !switched.isReady(); ++i) clock.advance(std::chrono::milliseconds(100));
    drainEvents();
    ASSERT_TRUE(switched.isReady());
    ASSERT_TRUE(switched.value().has_value()) << switched.value().error().message;
    const auto row = db->getActiveContext();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contextType, "organization");
    EXPECT_EQ(row->orgId, 42);
    // Disposed before the next manager is made over the same holder and database files.
    manager->dispose();

    // A restart opens the recorded organization context.
    manager = makeManager();
    auto organization = manager->getCurrentWorkspaceDb();
    EXPECT_EQ(organization->type(), WorkspaceType::organization);
    EXPECT_EQ(manager->currentContextType(), "organization");
    manager->dispose();
}

}  // namespace
}  // namespace tolvo
