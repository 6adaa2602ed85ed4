/*
 * Runs the initialisation that follows a restored sign-in and checks what it returns, what it
 * records in the active context row and what it asks of the key service. Each test first fills the
 * fake backend, then has the context manager open its database, and only then runs the
 * initialisation, which reaches that database through the shared holder. One test starts without a
 * recorded context, the other with a recorded organization and workspace.
 */
#include <gtest/gtest.h>

#include "services/context/post_auth_initialization_service.h"
#include "services/context/workspace_context_manager.h"
#include "tests/services_account_link/account_link_fixture.h"

namespace tolvo {
namespace {

// Records what the initialisation asks of the key service.
class RecordingKeys : public WorkspaceKeySetup {
public:
    // Stays empty until initialize is called, so comparing it with the stored token also proves
    // that the call happened.
    std::optional<std::string> token;
    std::vector<std::int64_t> prefetched;
    void initialize(const std::string& accessToken, std::optional<std::int64_t>, WorkspaceKeyStorage) override {
        token = accessToken;
    }
    int prefetchKeys(const std::vector<std::int64_t>& ids) override {
        prefetched = ids;
        return 0;
    }
};

// A restored sign-in end to end: the context manager opens the recorded context from the real
// account database, and the initialisation brings organizations and workspaces in from the
// fake backend through the real repositories.
struct PostSignInTest : ::testing::Test, testing::AccountLinkFixture {
    InitializationResult initialize() {
        PostAuthInitializationService service({.accounts = links.accounts,
                                               .organizations = links.organizations,
                                               .workspaces = links.workspaces,
                                               .keys = links.keys,
                                               .tokens = links.tokens,
                                               .holder = &holder});
        // Blocking work that waits for backend answers on the event loop: off this thread.
        return runInBackground([&] { return service.initialize(/*isSessionRestore=*/true); }).wait();
    }

    // The base has already made links without a key setup, so they are made again here. The keys
    // member is declared last but is initialised before this body runs, and the hook reads it
    // through this.
    PostSignInTest() {
        links = makeLinks({.keySetup = [this](auto, auto) -> std::shared_ptr<WorkspaceKeySetup> { return keys; }});
    }

    // Keeps the order, so the comparisons below check sorting as well as content.
    std::vector<std::string> names(const std::vector<AccountWorkspace>& workspaces) {
        std::vector<std::string> out;
        for (const auto& w : workspaces) out.push_back(w.name);
        return out;
    }

    std::shared_ptr<RecordingKeys> keys = std::make_shared<RecordingKeys>();
};

TEST_F(PostSignInTest, APersonalContextLoadsItsWorkspacesAndRecordsTheFirstOne) {
    // Beta is added before Alpha, yet Alpha is expected first and selected: the order comes from
    // the names and not from creation. The workspace of user 4242 must not appear.
    const auto beta = orgs.addWorkspace("Beta", std::nullopt, user.id);
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    orgs.addWorkspace("Elsewhere", std::nullopt, 4242);
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);

    ASSERT_EQ(manager.getCurrentWorkspaceDb()->type(), WorkspaceType::personal);
    const auto result = initialize();

    EXPECT_EQ(names(result.workspaces), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(result.selectedWorkspaceId, alpha);
    ASSERT_EQ(result.organizations.size(), 1u);
    EXPECT_EQ(result.organizations[0].name, "Acme");
    EXPECT_EQ(result.selectedOrganizationId, std::nullopt);
    EXPECT_FALSE(result.needsWorkspaceCreation);
    EXPECT_EQ(keys->token, tokens.getAccessToken());
    // Keys are fetched ahead for both listed workspaces, in the listed order.
    EXPECT_EQ(keys->prefetched, (std::vector<std::int64_t>{alpha, beta}));

    const auto row = db->getActiveContext();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contextType, "personal");
    EXPECT_EQ(row->activeWorkspaceId, alpha);
    EXPECT_EQ(manager.currentWorkspaceDbSync()->workspaces().count(), 2);  // cached in the personal database
}

TEST_F(PostSignInTest, ARecordedOrganizationContextKeepsItsOrganizationAndWorkspace) {
    const auto acme = orgs.addOrganization("Acme", 77);
    orgs.addMember(acme, user.id, "member", user.fullName, user.email);
    orgs.addWorkspace("Team A", acme, user.id, "shared");
    const auto teamB = orgs.addWorkspace("Team B", acme, user.id, "shared");
    orgs.addWorkspace("Mine", std::nullopt, user.id);
    // Has to be written before the manager opens its database, because the recorded type decides
    // which one is opened. Team B is chosen on purpose: Team A would be first in the list, so
    // selecting Team B shows that a recorded workspace wins over the first one.
    db->updateActiveContext("organization", user.id, acme, teamB);

    ASSERT_EQ(manager.getCurrentWorkspaceDb()->type(), WorkspaceType::organization);
    const auto result = initialize();

    // The personal workspace Mine is left out, since the list follows the organization context.
    EXPECT_EQ(names(result.workspaces), (std::vector<std::string>{"Team A", "Team B"}));
    EXPECT_EQ(result.selectedWorkspaceId, teamB);
    EXPECT_EQ(result.selectedOrganizationId, acme);
    const auto row = db->getActiveContext();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contextType, "organization");
    EXPECT_EQ(row->orgId, acme);
    EXPECT_EQ(row->activeWorkspaceId, teamB);
}

}  // namespace
}  // namespace tolvo
