// New sort positions carry the signed-in user's offset once the user id is fed to them (the
// start-up wiring hands FractionalIndex the session manager's id).
#include <gtest/gtest.h>

#include "core/auth/user_session_manager.h"
#include "tests/repository_collections/collection_test_support.h"
#include "utils/fractional_index.h"

namespace tolvo::testing {
namespace {

struct SignedInUserPositions : TwoWorkspacesTest {
    UserSessionManager session;
    FakeClock clock;
    TabContentCache tabContent{clock};

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        FractionalIndex::setCurrentUserIdSource([this] { return session.currentUserId(); });
    }
    void TearDown() override { FractionalIndex::setCurrentUserIdSource(nullptr); }
};

TEST_F(SignedInUserPositions, NewNodesFollowTheSessionsUser) {
    // No user id in the options: the repository asks FractionalIndex, which asks the session.
    CollectionRepository repo(
        fixedWorkspaceDatabase(db),
        CollectionRepositoryOptions{.tabContent = &tabContent, .clock = &clock, .timers = &clock});
    const auto collection = repo.insertNode("C", "collection", 1, std::nullopt);
    const auto anonymous = repo.insertNode("A", "folder", 1, collection);
    session.setCurrentUserId(1234567);
    const auto signedIn = repo.insertNode("B", "folder", 1, collection);
    session.clear();
    const auto signedOut = repo.insertNode("D", "folder", 1, collection);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(anonymous)->sortOrder, 1.00001);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(signedIn)->sortOrder, 1.00001 + 1 + 0.34567);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(signedOut)->sortOrder, 1.00001 + 1 + 0.34567 + 1 + 0.00001);
}

}  // namespace
}  // namespace tolvo::testing
