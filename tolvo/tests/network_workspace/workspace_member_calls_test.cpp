/*
 * Checks the workspace and member calls of the API service end to end: a call goes through the
 * real client to the fake backend, and the test then looks at both the returned outcome and the
 * request the backend recorded. The fixture seeds one shared workspace and supplies hooks whose
 * effects can be observed. A canned answer, set before the call it is meant for, stands in for the
 * fake's own route when a test needs a particular status or body. The last two tests use no
 * backend and cover record conversion and the tables of assignable roles.
 */
#include <gtest/gtest.h>

#include "../network_organization/org_test_setup.h"
#include "model/organization/member_role_permissions.h"
#include "network/workspace/workspace_api_service.h"
#include "testing/fake_backend_workspace_member_routes.h"

namespace tolvo {

// googletest finds this printer by argument-dependent lookup when a comparison fails, also for an
// exception inside an optional. That lookup doesn't see into an unnamed namespace, so the function
// has to stay outside the one below.
inline void PrintTo(const BackendException& e, std::ostream* os) {
    *os << e.toString();
}

namespace {

using testkit::FakeWorkspaceMembers;

class WorkspaceMemberCallsTest : public ::testing::Test {
protected:
    // Builds hooks with results a test can recognise: a constant hash of 64 letters and a recorder
    // for workspace data. The lambdas capture the fixture, so a service built with them must not
    // outlive it.
    WorkspaceKeyHooks hooks() {
        WorkspaceKeyHooks h;
        h.clientSecretHash = [] { return std::string(64, 'b'); };
        h.processWorkspaceData = [this](const std::string&, const std::string& data, std::int64_t, std::int64_t ws) {
            opened.emplace_back(data, ws);
        };
        h.currentUserId = [this] { return std::optional<std::int64_t>(fx.user.id); };
        return h;
    }

    // Declaration order matters from here on: the member fake needs the backend in fx, the service
    // needs fx.client, and the workspace is added through fx.orgs. The service is declared after
    // the list its hook writes to, so it is also destroyed before that list.
    OrgBackendFixture fx;
    FakeWorkspaceMembers members{fx.backend, fx.orgs};
    // Data text and workspace id of each call to the processing hook, in call order.
    std::vector<std::pair<std::string, std::int64_t>> opened;
    WorkspaceApiService service{fx.client, hooks()};
    std::int64_t team = fx.orgs.addWorkspace("Team", std::nullopt, fx.user.id, "shared");
};

TEST_F(WorkspaceMemberCallsTest, ReadsAndUpdatesOneWorkspace) {
    auto record = fx.orgs.workspaceRecord(team, fx.user.id).value();
    // Gives the answer some workspace data, so that the processing hook has something to receive.
    record["workspace_data"] = "wrapped";
    fx.backend.respondWith("GET", "/api/v0/workspaces/[0-9]+", 200, {{"success", true}, {"data", record}});
    auto got = service.getWorkspace(fx.token, team).wait();
    ASSERT_TRUE(got.has_value()) << got.error().toString();
    EXPECT_EQ(got->data.name, "Team");
    EXPECT_TRUE(got->data.isShared());
    // The hook must run exactly once, with the text as the backend sent it and the id of this
    // workspace.
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::int64_t>>{{"wrapped", team}}));
    auto sent = fx.backend.requestsTo("GET", "/api/v0/workspaces/" + std::to_string(team));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("X-Client-Secret-Hash"), std::string(64, 'b'));

    auto updated = service.updateWorkspace(fx.token, team, {.name = "Renamed", .themeColor = "#112233"}).wait();
    ASSERT_TRUE(updated.has_value()) << updated.error().toString();
    EXPECT_EQ(updated->data.name, "Renamed");
    EXPECT_EQ(updated->data.themeColor, "#112233");
    sent = fx.backend.requestsTo("PATCH", "/api/v0/workspaces/" + std::to_string(team));
    ASSERT_EQ(sent.size(), 1u);
    // Fields left unset in the request travel as explicit nulls. The JSON comparison ignores key
    // order but would fail if one of the five keys were left out.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body), nlohmann::json({{"name", "Renamed"},
                                                                   {"description", nullptr},
                                                                   {"theme_color", "#112233"},
                                                                   {"workspace_type", nullptr},
                                                                   {"conflict_resolution_mode", nullptr}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + fx.token);
}

TEST_F(WorkspaceMemberCallsTest, ListsAddsReRolesAndRemovesMembers) {
    members.addMember(team, {fx.user.id, "Ada", "ada@example.com", "owner"});
    // The add request carries just an id and a role, so the fake has to know this user's name and
    // email beforehand to list them later.
    members.knowUser(77, "Bob", "bob@example.com");

    ASSERT_TRUE(service.addWorkspaceMember(fx.token, team, {77, "viewer"}).wait().has_value());
    ASSERT_TRUE(service.updateWorkspaceMemberRole(fx.token, team, 77, {"editor"}).wait().has_value());
    auto listed = service.getWorkspaceMembers(fx.token, team).wait();
    ASSERT_TRUE(listed.has_value()) << listed.error().toString();
    ASSERT_EQ(listed->data.members.size(), 2u);
    // Index 1 follows the order of adding, after the seeded owner. The role shows that the change
    // from viewer to editor was stored, and the name and email come from the fake's known users.
    EXPECT_EQ(listed->data.members[1],
              (WorkspaceMember{77, "Bob", "bob@example.com", "editor", "2026-01-02T03:04:05Z"}));

    ASSERT_TRUE(service.removeWorkspaceMember(fx.token, team, 77).wait().has_value());
    EXPECT_EQ(members.members(team).size(), 1u);
    EXPECT_EQ(fx.backend.requestsTo("DELETE", "/api/v0/workspaces/" + std::to_string(team) + "/members/77").size(), 1u);

    // Removing the same member twice is not silently accepted: the second call comes back as a
    // not-found error inside the outcome, not as a thrown exception.
    auto missing = service.removeWorkspaceMember(fx.token, team, 77).wait();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), NotFoundException("Member not found"));
}

TEST_F(WorkspaceMemberCallsTest, OnlyTheExpectedStatusAndShapeCountAsSuccess) {
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        int status;
        nlohmann::json body;
        std::function<std::optional<BackendException>()> call;
        // Empty means that the call has to succeed.
        std::optional<BackendException> expected;
    };
    // Reduces outcomes with different value types to one comparable type. The return type is
    // spelled out because the two return statements would otherwise deduce different types.
    auto errorOf = [](const auto& outcome) -> std::optional<BackendException> {
        if (outcome.has_value()) return std::nullopt;
        return outcome.error();
    };
    const std::string tok = fx.token;
    // The status decides along with the body: a role change answered 200 fails even with success
    // true, while an add answered 204 with a null body succeeds. A member that has just a user_id
    // can't be read and gives the call's general message. With an error text in the body, 403
    // becomes a validation error and 503 a server error, both keeping that text.
    const std::vector<Case> cases = {
        {"role change answered 200",
         "PATCH",
         "/api/v0/workspaces/[0-9]+/members/[0-9]+",
         200,
         {{"success", true}},
         [&] { return errorOf(service.updateWorkspaceMemberRole(tok, team, 5, {"viewer"}).wait()); },
         ServerException("Request failed")},
        {"add answered 204", "POST", "/api/v0/workspaces/[0-9]+/members", 204, nullptr,
         [&] {
             // User 5 is never made known to the fake; the canned answer replies without looking
             // at the members.
             return errorOf(service.addWorkspaceMember(tok, team, {5, "viewer"}).wait());
         },
         std::nullopt},
        {"members of the wrong shape",
         "GET",
         "/api/v0/workspaces/[0-9]+/members",
         200,
         {{"success", true}, {"data", {{"members", {{{"user_id", 1}}}}}}},
         [&] { return errorOf(service.getWorkspaceMembers(tok, team).wait()); },
         ServerException("Failed to get workspace members. Please try again.")},
        {"details with success false",
         "GET",
         "/api/v0/workspaces/[0-9]+",
         200,
         {{"success", false}, {"error", "Nope"}},
         [&] { return errorOf(service.getWorkspace(tok, team).wait()); },
         ServerException("Nope")},
        {"update refused",
         "PATCH",
         "/api/v0/workspaces/[0-9]+",
         403,
         {{"success", false}, {"error", "Not yours"}},
         [&] { return errorOf(service.updateWorkspace(tok, team, {}).wait()); },
         ValidationException("Not yours")},
        {"server failure on remove",
         "DELETE",
         "/api/v0/workspaces/[0-9]+/members/[0-9]+",
         503,
         {{"error", "Down"}},
         [&] { return errorOf(service.removeWorkspaceMember(tok, team, 5).wait()); },
         ServerException("Down")},
    };
    // Each row sets its canned answer immediately before its own call, so the answer is used up
    // before the next row begins.
    for (const auto& c : cases) {
        fx.backend.respondWith(c.method, c.path, c.status, c.body);
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

TEST_F(WorkspaceMemberCallsTest, AnUnreachableBackendIsANetworkFailure) {
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails
    // without any answer. A separate client is needed because the fixture's own one reaches the
    // fake backend.
    auto offline = std::make_shared<AppDioClient>("http://127.0.0.1:1", fx.clientSetup());
    WorkspaceApiService unreachable{offline, hooks()};
    auto outcome = unreachable.getWorkspaceMembers(fx.token, team).wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().type, BackendExceptionType::network);
}

TEST(WorkspaceMemberRecords, TextFormsAndSharedTests) {
    Workspace w;
    w.id = 7;
    w.name = "Team";
    w.workspaceType = "shared";
    w.myRole = "owner";
    w.memberCount = 3;
    EXPECT_EQ(w.toString(), "Workspace(id: 7, name: Team, type: shared, role: owner, memberCount: 3)");
    // The type is compared exactly, including case. "Shared" and the empty text are neither shared
    // nor non-shared, so one test can't be replaced by the negation of the other.
    for (const auto& [type, shared, nonShared] : {std::tuple{"shared", true, false},
                                                  {"non-shared", false, true},
                                                  {"Shared", false, false},
                                                  {"", false, false}}) {
        w.workspaceType = type;
        EXPECT_EQ(w.isShared(), shared) << type;
        EXPECT_EQ(w.isNonShared(), nonShared) << type;
    }
    const WorkspaceMember m{12, "Ada", "ada@example.com", "editor", "2026-01-02T03:04:05Z"};
    EXPECT_EQ(m.toString(), "WorkspaceMember(userId: 12, userName: Ada, role: editor)");
    EXPECT_EQ(WorkspaceMember::fromJson(m.toJson()), m);
    // A fractional id is cut off, not rounded: 12.9 gives 12, not 13.
    EXPECT_EQ(WorkspaceMember::fromJson(
                  {{"user_id", 12.9}, {"full_name", "A"}, {"email", "e"}, {"role", "viewer"}, {"joined_at", "t"}})
                  .userId,
              12);
    // The join time is missing here, and a record without it is refused instead of being filled
    // with a default.
    EXPECT_THROW(WorkspaceMember::fromJson({{"user_id", 1}, {"full_name", "A"}, {"email", "e"}, {"role", "viewer"}}),
                 api::ApiRecordError);
    // This compares text, so key order counts. A plain nlohmann::json object sorts its keys and
    // would put role before user_id.
    EXPECT_EQ(AddWorkspaceMemberRequest({5, "viewer"}).toJson().dump(), R"({"user_id":5,"role":"viewer"})");
}

TEST(WorkspaceMemberRecords, AssignableRoleTables) {
    using W = WorkspaceRole;
    const std::vector<W> all{W::owner, W::manager, W::editor, W::viewer};
    // The owner role appears in none of these lists, so it can't be assigned to anybody.
    const std::vector<W> none{}, fromOwner{W::manager, W::editor, W::viewer}, fromManager{W::editor, W::viewer};
    // The row is the first argument and the column the second, both in the order of the list
    // above. For example, manager and editor give row 1, column 2: editor and viewer. Manager and
    // manager give nothing, as do the whole editor and viewer rows.
    const std::vector<std::vector<std::vector<W>>> workspaceTable = {
        {none, fromOwner, fromOwner, fromOwner},
        {none, none, fromManager, fromManager},
        {none, none, none, none},
        {none, none, none, none},
    };
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t t = 0; t < all.size(); ++t)
            EXPECT_EQ(WorkspaceRolePermissions::getAssignableRoles(all[a], all[t]), workspaceTable[a][t])
                << workspaceRoleName(all[a]) << " -> " << workspaceRoleName(all[t]);

    using M = MemberRole;
    const std::vector<M> roles{M::owner, M::admin, M::member};
    const std::vector<M> noRoles{}, fromOrgOwner{M::admin, M::member};
    // Same layout with three roles. Here the second role, admin, may assign nothing, unlike the
    // manager in the workspace table.
    const std::vector<std::vector<std::vector<M>>> orgTable = {
        {noRoles, fromOrgOwner, fromOrgOwner},
        {noRoles, noRoles, noRoles},
        {noRoles, noRoles, noRoles},
    };
    for (std::size_t a = 0; a < roles.size(); ++a)
        for (std::size_t t = 0; t < roles.size(); ++t)
            EXPECT_EQ(MemberRolePermissions::getAssignableRoles(roles[a], roles[t]), orgTable[a][t])
                << memberRoleName(roles[a]) << " -> " << memberRoleName(roles[t]);
}

}  // namespace
}  // namespace tolvo
