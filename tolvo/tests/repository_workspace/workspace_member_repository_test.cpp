/*
 * Checks workspace details and member lists as they are read, changed and cached through the
 * workspace repository. Tests act through repo, which reaches the fake backend, then look at the
 * rows kept in the current database or ask a second repository whose backend cannot be reached.
 * Member rows are stored under the user's id and need a cached workspace, so the setup lists the
 * workspaces first. A canned backend answer is used up by one request, after which the fake's own
 * routes answer again.
 */
#include <gmock/gmock.h>

#include "workspace_repository_fixture.h"

namespace tolvo {
namespace {

using ::testing::ElementsAre;
using json = nlohmann::json;

class WorkspaceMemberRepositoryTest : public WorkspaceRepositoryTest {
protected:
    void SetUp() override {
        WorkspaceRepositoryTest::SetUp();
        members.addMember(team, {fx.user.id, "Ada", "ada@example.com", "owner", "2026-01-02T03:04:05Z"});
        members.addMember(team, {51, "Bob", "bob@example.com", "editor", "2026-01-05T10:00:00Z"});
        members.knowUser(52, "Cy", "cy@example.com");
        ASSERT_TRUE(repo->listWorkspaces(std::nullopt).has_value());  // member rows refer to cached workspaces
    }

    std::vector<db::WorkspaceMember> memberRows() { return current->workspaceMembers().select({.orderBy = "id ASC"}); }
    static std::vector<std::string> rolesOf(const std::vector<WorkspaceMember>& list) {
        std::vector<std::string> roles;
        for (const auto& m : list) roles.push_back(std::to_string(m.userId) + ":" + m.role);
        return roles;
    }

    // Initialised after the base class members, so fx is ready; both ids exist before SetUp runs.
    std::int64_t team = fx.orgs.addWorkspace("Team", std::nullopt, fx.user.id, "shared");
    std::int64_t solo = fx.orgs.addWorkspace("Solo", std::nullopt, fx.user.id, "non-shared");
};

TEST_F(WorkspaceMemberRepositoryTest, DetailsAreReadUpdatedAndServedFromTheCopyWhenOffline) {
    // The setup cached both workspaces; with the rows gone, the unreachable repository has nothing
    // to fall back on and returns the network error.
    current->workspaces().remove();
    auto offline = offlineRepository();
    auto missing = offline->getWorkspace(team);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().type, BackendExceptionType::network);

    auto got = repo->getWorkspace(team);
    ASSERT_TRUE(got.has_value()) << got.error().toString();
    EXPECT_TRUE(got->isShared());
    auto renamed = repo->updateWorkspace(team, std::string("Platform"), std::string("APIs"), std::nullopt);
    ASSERT_TRUE(renamed.has_value()) << renamed.error().toString();
    EXPECT_EQ(renamed->name, "Platform");
    const auto body = json::parse(fx.backend.requestsTo("PATCH", "/api/v0/workspaces/" + std::to_string(team))[0].body);
    // Fields left out of the call are sent as null, so the body holds all five keys.
    EXPECT_EQ(body, json({{"name", "Platform"},
                          {"description", "APIs"},
                          {"theme_color", nullptr},
                          {"workspace_type", nullptr},
                          {"conflict_resolution_mode", nullptr}}));

    auto cached = offline->getWorkspace(team);
    ASSERT_TRUE(cached.has_value()) << cached.error().toString();
    EXPECT_EQ(cached->name, "Platform");
    EXPECT_EQ(cached->description, "APIs");
    EXPECT_EQ(cached->syncMode, "cloud");
    EXPECT_EQ(cached->encryptionStatus, std::nullopt);

    // The copy still holds the workspace here, yet a not found answer is returned as an error and
    // is not covered up by the cached row.
    fx.backend.respondWith("GET", "/api/v0/workspaces/[0-9]+", 404,
                           {{"success", false}, {"error", "Workspace not found"}});
    EXPECT_EQ(repo->getWorkspace(team).error(), NotFoundException("Workspace not found"));
}

TEST_F(WorkspaceMemberRepositoryTest, MembersAreCachedAndServedOfflineInTheCopysOrder) {
    auto offline = offlineRepository();
    // With no member rows stored, an unreachable backend gives an empty list and no error, unlike
    // getWorkspace.
    auto none = offline->getMembers(team);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    auto listed = repo->getMembers(team);
    ASSERT_TRUE(listed.has_value()) << listed.error().toString();
    EXPECT_THAT(rolesOf(*listed), ElementsAre(std::to_string(fx.user.id) + ":owner", "51:editor"));
    const auto rows = memberRows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come back by ascending id, so user 51 leads here, while the backend's list above starts
    // with the owner.
    EXPECT_EQ(rows[0].id, 51);
    EXPECT_EQ(rows[0].userEmail, "bob@example.com");
    EXPECT_EQ(rows[0].addedByUserId, std::nullopt);
    // The number is user 51's join time from SetUp in seconds since the epoch; the row's creation
    // time is set from it too.
    EXPECT_EQ(rows[0].joinedAt, db::DateTime::fromSeconds(1767607200));
    EXPECT_EQ(rows[0].createdAt, rows[0].joinedAt);

    auto served = offline->getMembers(team);
    ASSERT_TRUE(served.has_value());
    ASSERT_EQ(served->size(), 2u);
    std::ranges::sort(*served, {}, &WorkspaceMember::userId);
    EXPECT_EQ(served->at(0).userName, "Bob");
    EXPECT_EQ(parseIsoTimestamp(served->at(0).joinedAt), parseIsoTimestamp("2026-01-05T10:00:00Z"));
}

// A list refresh that drops the workspace from the copy while its members are fetched must not
// turn the server's answer into a failure.
TEST_F(WorkspaceMemberRepositoryTest, MembersOfAWorkspaceGoneFromTheCopyAreStillAnswered) {
    current->workspaces().remove("id = ?", {team});
    auto listed = repo->getMembers(team);
    ASSERT_TRUE(listed.has_value()) << listed.error().toString();
    EXPECT_EQ(listed->size(), 2u);
    // No member row is stored, since there is no workspace row for it to refer to.
    EXPECT_TRUE(memberRows().empty());
}

TEST_F(WorkspaceMemberRepositoryTest, AUserKeepsOneRowPerDatabaseThatOfTheWorkspaceCachedLast) {
    const std::int64_t other = fx.orgs.addWorkspace("Other", std::nullopt, fx.user.id, "shared");
    members.addMember(other, {51, "Bob", "bob@example.com", "viewer"});
    // Without this second listing the new workspace would not be cached, and its members would be
    // returned but not stored.
    ASSERT_TRUE(repo->listWorkspaces(std::nullopt).has_value());
    ASSERT_TRUE(repo->getMembers(team).has_value());
    ASSERT_TRUE(repo->getMembers(other).has_value());
    const auto rows = current->workspaceMembers().select({.where = "user_id = 51"});
    // Rows are keyed by user id, so caching the second workspace replaced user 51's row: team with
    // editor became other with viewer.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].workspaceId, other);
    EXPECT_EQ(rows[0].role, "viewer");
}

TEST_F(WorkspaceMemberRepositoryTest, AJoinedTimeThatIsNotIsoFailsAfterTheCall) {
    fx.backend.respondWith("GET", "/api/v0/workspaces/[0-9]+/members", 200,
                           {{"success", true},
                            {"data",
                             {{"members",
                               {{{"user_id", 60},
                                 {"full_name", "Di"},
                                 {"email", "d@x"},
                                 {"role", "viewer"},
                                 {"joined_at", "2026-01-02T03:04:05Z"}},
                                {{"user_id", 61},
                                 {"full_name", "Ed"},
                                 {"email", "e@x"},
                                 {"role", "viewer"},
                                 {"joined_at", "yesterday"}}}}}}});
    // Rows are stored one after another, so user 60 is already saved when the join time of user 61
    // fails to parse. The failure leaves as an exception and not as an error outcome.
    EXPECT_THROW(repo->getMembers(team), std::invalid_argument);
    const auto rows = memberRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 60);
}

TEST_F(WorkspaceMemberRepositoryTest, MemberChangesNeedASharedWorkspaceAndKeepTheCopyInStep) {
    struct Refusal {
        const char* what;
        std::function<BackendOutcome<void>()> call;
        std::string text;
    };
    const std::vector<Refusal> refusals = {
        {"add", [&] { return repo->addMember(solo, 52, "viewer"); },
         "Cannot add members to non-shared workspaces. Only shared (team) workspaces support members."},
        {"remove", [&] { return repo->removeMember(solo, 51); },
         "Cannot manage members in non-shared workspaces. Only shared (team) workspaces support members."},
        {"role", [&] { return repo->updateMemberRole(solo, 51, "viewer"); },
         "Cannot manage members in non-shared workspaces. Only shared (team) workspaces support members."},
    };
    for (const auto& r : refusals) {
        auto outcome = r.call();
        ASSERT_FALSE(outcome.has_value()) << r.what;
        EXPECT_EQ(outcome.error(), ValidationException(r.text)) << r.what;
    }
    // The refused add sent no request, so the workspace type is checked before the backend is
    // asked.
    EXPECT_TRUE(fx.backend.requestsTo("POST", "/api/v0/workspaces/" + std::to_string(solo) + "/members").empty());

    ASSERT_TRUE(repo->addMember(team, 52, "viewer").has_value());
    EXPECT_EQ(memberRows().size(), 3u);  // re-read from the server

    const auto before = current->workspaceMembers().selectFirst({.where = "id = 52"}).value();
    clock.advance(std::chrono::hours(2));
    ASSERT_TRUE(repo->updateMemberRole(team, 52, "editor").has_value());
    auto after = current->workspaceMembers().selectFirst({.where = "id = 52"}).value();
    EXPECT_EQ(after.role, "editor");
    EXPECT_EQ(after.updatedAt, db::DateTime::fromTimePoint(clock.now()));
    // Putting back the two changed fields and comparing whole rows shows that nothing else in the
    // row was touched.
    after.role = before.role;
    after.updatedAt = before.updatedAt;
    EXPECT_EQ(after, before);

    fx.backend.respondWith("PATCH", "/api/v0/workspaces/[0-9]+/members/[0-9]+", 200, {{"success", true}});
    // A success answer without data is an error for this call, and the copy keeps the earlier
    // role.
    EXPECT_FALSE(repo->updateMemberRole(team, 52, "viewer").has_value());
    EXPECT_EQ(current->workspaceMembers().selectFirst({.where = "id = 52"})->role, "editor");

    fx.backend.respondWith("DELETE", "/api/v0/workspaces/[0-9]+/members/[0-9]+", 500, {{"error", "Down"}});
    // A failed removal leaves the three rows; the canned failure is then used up, so the next
    // attempt reaches the fake's own route and the row goes.
    EXPECT_EQ(repo->removeMember(team, 52).error(), ServerException("Down"));
    EXPECT_EQ(memberRows().size(), 3u);
    ASSERT_TRUE(repo->removeMember(team, 52).has_value());
    EXPECT_EQ(memberRows().size(), 2u);
}

}  // namespace
}  // namespace tolvo
