#include "services/context/post_auth_initialization_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

class FakeWorkspaceLists : public WorkspaceListSource {
public:
    std::map<std::optional<std::int64_t>, std::vector<AccountWorkspace>> stored;
    bool offline = false;
    std::vector<AccountWorkspace> listWorkspaces(std::optional<std::int64_t> orgId, bool) override {
        if (offline) throw std::runtime_error("Connection refused");
        return stored[orgId];
    }
    std::optional<std::vector<AccountWorkspace>> listWorkspacesFromLocal(std::optional<std::int64_t> orgId) override {
        auto it = stored.find(orgId);
        if (it == stored.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
};

class FakeOrganizationList : public OrganizationSource {
public:
    std::vector<AccountOrganization> stored;
    bool offline = false;
    bool membersFail = false;
    std::atomic<int> memberSyncs = 0;
    std::vector<AccountOrganization> listOrganizations(bool) override {
        if (offline) throw std::runtime_error("Connection refused");
        return stored;
    }
    std::optional<std::vector<AccountOrganization>> listOrganizationsFromLocal() override {
        if (stored.empty()) return std::nullopt;
        return stored;
    }
    AccountOrganization getOrganization(std::int64_t) override { throw std::runtime_error("unused"); }
    std::optional<AccountOrganization> getOrganizationFromLocal(std::int64_t) override { return std::nullopt; }
    void deleteOrganizationLocally(std::int64_t) override {}
    void syncAllOrganizationMembers() override {
        ++memberSyncs;
        if (membersFail) throw std::runtime_error("Internal Server Error");
    }
};

class FakeKeys : public WorkspaceKeySetup {
public:
    std::optional<std::string> token;
    WorkspaceKeyStorage storage;
    std::vector<std::int64_t> prefetched;
    void initialize(const std::string& accessToken, std::optional<std::int64_t>, WorkspaceKeyStorage s) override {
        token = accessToken;
        storage = std::move(s);
    }
    int prefetchKeys(const std::vector<std::int64_t>& ids) override {
        prefetched = ids;
        return static_cast<int>(ids.size());
    }
};

class FakeTokens : public SessionTokenSource {
public:
    std::optional<std::string> token = std::string("access-token");
    std::optional<std::string> getAccessToken() override { return token; }
    std::optional<std::int64_t> getUserId() override { return 7; }
};

AccountWorkspace workspace(std::int64_t id, const std::string& name) {
    AccountWorkspace w;
    w.id = id;
    w.name = name;
    return w;
}

struct PostAuthInitializationTest : ::testing::Test, testing::ContextFixture {
    std::shared_ptr<FakeWorkspaceLists> lists = std::make_shared<FakeWorkspaceLists>();
    std::shared_ptr<FakeOrganizationList> orgs = std::make_shared<FakeOrganizationList>();
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
    PostAuthInitializationService service{{accounts, orgs, lists, keys, tokens, &holder}};

    void SetUp() override { accounts->signIn(7); }
};

TEST_F(PostAuthInitializationTest, AContextWithoutWorkspacesNeedsCreationAndWritesNothing) {
    orgs->stored = {{99, "Acme", std::nullopt, false}};
    accounts->row = ActiveContextRecord{"organization", 99, 7, std::nullopt, 0};
    const auto writes = accounts->writes;
    const auto result = service.initialize();
    EXPECT_TRUE(result.needsWorkspaceCreation);
    EXPECT_TRUE(result.organizations.empty());
    EXPECT_EQ(result.selectedOrganizationId, 99);
    EXPECT_EQ(accounts->writes, writes);
    EXPECT_EQ(result.toString(),
              "InitializationResult(workspaces: 0, selectedWorkspaceId: null, organizations: 0, "
              "selectedOrganizationId: 99, needsWorkspaceCreation: true)");
}

TEST_F(PostAuthInitializationTest, TheSelectionFallsBackToTheFirstWorkspaceAndIsRecorded) {
    lists->stored[std::nullopt] = {workspace(3, "Alpha"), workspace(4, "Beta")};
    const auto preloaded = service.initialize(false, 42);
    EXPECT_EQ(preloaded.selectedWorkspaceId, 3);
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"personal", std::nullopt, 7, 3, accounts->nowMs}));
    EXPECT_EQ(keys->token, "access-token");
    EXPECT_EQ(keys->prefetched, (std::vector<std::int64_t>{3, 4}));

    accounts->row->activeWorkspaceId = 4;
    EXPECT_EQ(service.initialize(true).selectedWorkspaceId, 4);
    accounts->row->activeWorkspaceId = 77;  // deleted meanwhile
    EXPECT_EQ(service.initialize(true).selectedWorkspaceId, 3);
    EXPECT_EQ(accounts->row->activeWorkspaceId, 3);
}

TEST_F(PostAuthInitializationTest, AnOrganizationLeftWhileSignedOutEndsInThePersonalContext) {
    orgs->stored = {{1, "Other", std::nullopt, false}};
    lists->stored[99] = {workspace(50, "Org space")};
    lists->stored[std::nullopt] = {workspace(3, "Alpha"), workspace(5, "Mine")};
    accounts->row = ActiveContextRecord{"organization", 99, 7, 5, 0};

    const auto result = service.initialize(true);
    EXPECT_FALSE(result.needsWorkspaceCreation);
    EXPECT_EQ(result.selectedWorkspaceId, 5);
    EXPECT_FALSE(result.selectedOrganizationId);
    EXPECT_EQ(result.workspaces.size(), 2u);
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"personal", std::nullopt, 7, 5, accounts->nowMs}));
}

TEST_F(PostAuthInitializationTest, OnlyAFreshSignInRefreshesMembersAndOfflineUsesStoredData) {
    lists->stored[std::nullopt] = {workspace(3, "Alpha")};
    orgs->stored = {{1, "Acme", std::nullopt, false}};
    service.initialize(true);
    service.waitForBackgroundWork();
    EXPECT_EQ(orgs->memberSyncs, 0);

    orgs->membersFail = true;
    const auto fresh = service.initialize(false);
    service.waitForBackgroundWork();
    EXPECT_EQ(orgs->memberSyncs, 1);
    EXPECT_EQ(fresh.selectedWorkspaceId, 3);

    lists->offline = true;
    orgs->offline = true;
    tokens->token.reset();
    const auto offline = service.initialize(true);
    EXPECT_EQ(offline.selectedWorkspaceId, 3);
    EXPECT_EQ(offline.organizations.size(), 1u);
}

TEST_F(PostAuthInitializationTest, KeyCallbacksUseTheCurrentDatabaseAtEachCall) {
    lists->stored[std::nullopt] = {workspace(3, "Alpha")};
    service.initialize();
    const auto& storage = keys->storage;
    EXPECT_FALSE(storage.loadKey(3));  // no database current yet: the empty answer
    EXPECT_TRUE(storage.listVersions(3).empty());

    auto db = manager.getCurrentWorkspaceDb();
    testing::addWorkspace(*db, 3);
    const db::Bytes key(32, 7);
    storage.storeVersions(3, {{1, db::Bytes(32, 1)}, {2, key}}, 2);
    EXPECT_EQ(storage.loadKey(3), key);
    EXPECT_EQ(storage.loadVersion(3, 1), db::Bytes(32, 1));
    EXPECT_EQ(storage.listVersions(3), (std::vector<std::int64_t>{2, 1}));
}

}  // namespace
}  // namespace tolvo
