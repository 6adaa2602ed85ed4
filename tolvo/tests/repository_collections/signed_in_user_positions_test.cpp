// New sort positions carry the offset of the user the process-wide session holds: nothing in
// the test wires FractionalIndex to it, as nothing in the program has to.
#include <gtest/gtest.h>

#include "core/auth/user_session_manager.h"
#include "tests/repository_collections/collection_test_support.h"
#include "utils/fractional_index.h"

namespace tolvo::testing {
namespace {

struct SignedInUserPositions : TwoWorkspacesTest {
    UserSessionManager& session = UserSessionManager::instance();
    FakeClock clock;
    TabContentCache tabContent{clock};

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        session.clear();
    }
    void TearDown() override { session.clear(); }
};

TEST_F(SignedInUserPositions, NewNodesFollowTheSessionsUser) {
    // No user id in the options: the repository asks FractionalIndex, which asks the session.
    CollectionRepository repo(
        fixedWorkspaceDatabase(db),
        CollectionRepositoryOptions{.tabContent = &tabContent, .clock = &clock, .timers = &clock});
    const auto collection = repo.insertNode("C", "collection", 1, std::nullopt);
    const auto anonymous = repo.insertNode("A", "folder", 1, collection);
    session.setCurrentUserId(1234567);
    EXPECT_EQ(FractionalIndex::currentUserId(), 1234567);
    const auto signedIn = repo.insertNode("B", "folder", 1, collection);
    session.clear();
    const auto signedOut = repo.insertNode("D", "folder", 1, collection);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(anonymous)->sortOrder, 1.00001);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(signedIn)->sortOrder, 1.00001 + 1 + 0.34567);
    EXPECT_DOUBLE_EQ(db->getNodeIncludingDeleted(signedOut)->sortOrder, 1.00001 + 1 + 0.34567 + 1 + 0.00001);
}

}  // namespace
}  // namespace tolvo::testing
