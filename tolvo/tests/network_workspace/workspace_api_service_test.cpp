/*
 * Checks the workspace service against the fake backend: listing, creating and deleting
 * workspaces, handing delivered keys to the key hooks, the hierarchy cache, the encryption status
 * and the records. The hooks record their calls in the fixture, so a test can tell exactly which
 * keys were opened and which were passed over. The hierarchy cache and its clock are static and
 * shared by the service instances, so the fixture resets both around each test and moves the time
 * by hand.
 */
#include <gtest/gtest.h>

#include "../network_organization/org_test_setup.h"
#include "network/workspace/workspace_api_service.h"

namespace tolvo {
namespace {

using std::chrono::seconds;

// One recorded call of processWorkspaceData. The defaulted comparison lets a test compare whole
// vectors, which checks the number and order of the calls as well as their content.
struct KeyCall {
    std::string token, data;
    std::int64_t userId, workspaceId;
    bool operator==(const KeyCall&) const = default;
};

class WorkspaceApiServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An entry left by an earlier test could otherwise answer a hierarchy call without any
        // request being sent.
        WorkspaceApiService::clearHierarchyCache();
        WorkspaceApiService::setClock([this] { return now; });
    }
    void TearDown() override {
        // Drops the lambda set in SetUp. It points to this fixture, which is destroyed after the
        // test, while the static clock lives on.
        WorkspaceApiService::setClock({});
        WorkspaceApiService::clearHierarchyCache();
    }
    WorkspaceKeyHooks hooks() {
        WorkspaceKeyHooks h;
        h.clientSecretHash = [] { return std::string(64, 'a'); };
        h.processWorkspaceData = [this](const std::string& t, const std::string& d, std::int64_t u, std::int64_t w) {
            // Thrown before the call is recorded, so a key that fails to open is missing from
            // keyCalls.
            if (d == "broken") throw std::runtime_error("bad key data");
            keyCalls.push_back({t, d, u, w});
        };
        // Reads the member at call time, so resetting userId in a test also affects a service that
        // already exists.
        h.currentUserId = [this] { return userId; };
        return h;
    }

    OrgBackendFixture fx;
    std::vector<KeyCall> keyCalls;
    // Needs the user created by fx, just as service below needs its client, so fx has to stay the
    // first member.
    std::optional<std::int64_t> userId = fx.user.id;
    std::chrono::steady_clock::time_point now{};
    WorkspaceApiService service{fx.client, hooks()};
};

TEST_F(WorkspaceApiServiceTest, ListsPersonalAndOrganizationWorkspacesAndOpensTheirKeys) {
    const auto mine = fx.orgs.addWorkspace("Mine", std::nullopt, fx.user.id);
    const auto orgId = fx.orgs.addOrganization("Acme", 1);
    fx.orgs.addMember(orgId, fx.user.id, "member", "Ada", "ada@example.com");
    const auto team = fx.orgs.addWorkspace("Team", orgId, 1, "shared");
    fx.orgs.setWorkspaceKey(mine, "wrapped-mine");

    // Without an organization id only the personal workspace is listed, although the user is also
    // a member of Acme.
    auto personal = service.listWorkspaces(fx.token).wait();
    ASSERT_TRUE(personal.has_value()) << personal.error().toString();
    ASSERT_EQ(personal->workspaces.size(), 1u);
    EXPECT_EQ(personal->workspaces[0].name, "Mine");
    // The key arrives with the list and is opened for the current user under the id of its
    // workspace.
    EXPECT_EQ(keyCalls, (std::vector<KeyCall>{{fx.token, "wrapped-mine", fx.user.id, mine}}));
    const auto sent = fx.backend.requestsTo("GET", "/api/v0/workspaces");
    ASSERT_EQ(sent.size(), 1u);
    // The value is what the clientSecretHash hook returned, sent unchanged as a header.
    EXPECT_EQ(sent[0].header("X-Client-Secret-Hash"), std::string(64, 'a'));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + fx.token);

    auto ofOrg = service.listWorkspaces(fx.token, orgId).wait();
    ASSERT_TRUE(ofOrg.has_value());
    ASSERT_EQ(ofOrg->workspaces.size(), 1u);
    EXPECT_EQ(ofOrg->workspaces[0].id, team);
    EXPECT_EQ(ofOrg->workspaces[0].role(), WorkspaceRole::editor);
}

TEST_F(WorkspaceApiServiceTest, KeyEntriesThatAreNoIdEmptyOrFailingAreSkipped) {
    // Two of the five entries get through. "abc" is no id, "13" has empty data and the hook throws
    // for "14". The JSON object is walked in key order, so "15" comes after "14" and shows that
    // one failure does not stop the rest.
    const nlohmann::json answer = {
        {"success", true},
        {"data",
         {{"workspaces", nlohmann::json::array()},
          {"workspace_keys", {{"12", "k12"}, {"abc", "kabc"}, {"13", ""}, {"14", "broken"}, {"15", "k15"}}}}}};
    fx.backend.respondWith("GET", "/api/v0/workspaces", 200, answer);
    ASSERT_TRUE(service.listWorkspaces(fx.token).wait().has_value());
    EXPECT_EQ(keyCalls, (std::vector<KeyCall>{{fx.token, "k12", fx.user.id, 12}, {fx.token, "k15", fx.user.id, 15}}));

    keyCalls.clear();
    // Without a current user no key can be assigned and none is opened, but the list itself still
    // succeeds.
    userId.reset();
    // Scripted again because an answer set without a count serves one request.
    fx.backend.respondWith("GET", "/api/v0/workspaces", 200, answer);
    auto withoutUser = service.listWorkspaces(fx.token).wait();
    ASSERT_TRUE(withoutUser.has_value());
    EXPECT_TRUE(keyCalls.empty());
}

TEST_F(WorkspaceApiServiceTest, CreatesAndDeletesAWorkspace) {
    auto created =
        service.createWorkspace(fx.token, {"Fresh", "desc", std::nullopt, "#336699", "non-shared", std::nullopt})
            .wait();
    ASSERT_TRUE(created.has_value()) << created.error().toString();
    EXPECT_EQ(created->message, "Workspace created");
    EXPECT_EQ(created->data.themeColor, "#336699");
    const auto body = nlohmann::json::parse(fx.backend.requestsTo("POST", "/api/v0/workspaces").at(0).body);
    // Optional fields that were not set are sent as null, so the body always has the same six keys
    // in this request form.
    EXPECT_EQ(body, (nlohmann::json{{"name", "Fresh"},
                                    {"description", "desc"},
                                    {"owner_org_id", nullptr},
                                    {"theme_color", "#336699"},
                                    {"workspace_type", "non-shared"},
                                    {"conflict_resolution_mode", nullptr}}));

    EXPECT_EQ(service.deleteWorkspace(fx.token, created->data.id).wait(), true);
    EXPECT_FALSE(fx.orgs.hasWorkspace(created->data.id));
    // Deleting twice is not a silent success: the second call finds nothing and returns the
    // backend's text as a NotFoundException.
    EXPECT_EQ(service.deleteWorkspace(fx.token, created->data.id).wait().error(),
              NotFoundException("Workspace not found"));
}

TEST_F(WorkspaceApiServiceTest, CreateOpensTheDeliveredKeyOnlyForACompleteAnswer) {
    // Made with toJson so that the answer has every field a workspace needs. What the later
    // answers lack is then down to their message or status alone.
    nlohmann::json ws =
        Workspace{
            .id = 321, .name = "W", .workspaceType = "shared", .myRole = "owner", .createdAt = "t", .updatedAt = "t"}
            .toJson();
    ws["workspace_data"] = "wrapped-321";
    fx.backend.respondWith("POST", "/api/v0/workspaces", 201, {{"success", true}, {"data", ws}, {"message", "ok"}});
    ASSERT_TRUE(service.createWorkspace(fx.token, {"W"}).wait().has_value());
    EXPECT_EQ(keyCalls, (std::vector<KeyCall>{{fx.token, "wrapped-321", fx.user.id, 321}}));

    keyCalls.clear();
    // Only the message is missing, yet the whole answer is refused. The key must stay unopened, so
    // the answer has to be read completely before the hook is called.
    fx.backend.respondWith("POST", "/api/v0/workspaces", 201, {{"success", true}, {"data", ws}});
    EXPECT_EQ(service.createWorkspace(fx.token, {"W"}).wait().error(),
              ServerException("Failed to create workspace. Please try again."));
    EXPECT_TRUE(keyCalls.empty());
    // Has the complete body again, but creation counts as done only with a 201.
    fx.backend.respondWith("POST", "/api/v0/workspaces", 200, {{"success", true}, {"data", ws}, {"message", "ok"}});
    EXPECT_EQ(service.createWorkspace(fx.token, {"W"}).wait().error(), ServerException("Request failed"));
}

TEST_F(WorkspaceApiServiceTest, MapsFailedListAnswers) {
    // A 403 with an empty error becomes "Access denied.", while one without the field becomes
    // "Request failed". An error of null counts as missing. A 200 is not enough by itself: success
    // has to be true and each workspace readable, and the entry with nothing but an id fails the
    // whole list. The text naming the call appears when the data cannot be read or a 503 has no
    // JSON body.
    const std::vector<std::tuple<int, nlohmann::json, BackendException>> cases = {
        {403, {{"success", false}, {"error", ""}}, ValidationException("Access denied.")},
        {403, {{"success", false}}, ValidationException("Request failed")},
        {404, {{"success", false}}, NotFoundException("Request failed")},
        {404, {{"success", false}, {"error", nullptr}}, NotFoundException("Request failed")},
        {200, {{"success", false}, {"error", "Nope"}}, ServerException("Nope")},
        {200, {{"success", false}}, ServerException("Request failed")},
        {200,
         {{"success", true}, {"data", {{"workspaces", {{{"id", 1}}}}}}},
         ServerException("Failed to list workspaces. Please try again.")},
        {429, {{"error", "Slow"}}, ServerException("Slow")},
        {401, {{"error", "Bad token"}}, AuthException("Bad token")},
        {503, "down", ServerException("Failed to list workspaces")},
    };
    for (const auto& [status, body, expected] : cases) {
        fx.backend.respondWith("GET", "/api/v0/workspaces", status, body);
        auto outcome = service.listWorkspaces(fx.token).wait();
        ASSERT_FALSE(outcome.has_value()) << status << " " << body.dump();
        EXPECT_EQ(outcome.error(), expected) << status << " " << body.dump() << ": " << outcome.error().toString();
    }
}

TEST_F(WorkspaceApiServiceTest, HierarchyAnswersAreSharedInFlightAndCachedForFifteenSeconds) {
    const auto ws = fx.orgs.addWorkspace("Mine", std::nullopt, fx.user.id);
    fx.orgs.setWorkspaceKey(ws, "wrapped");
    const auto requests = [&] { return fx.backend.requestsTo("GET", "/api/v0/collections/hierarchy").size(); };

    auto first = service.fetchHierarchyResponse(fx.token, ws);
    // Comes from another service object and starts before the first call is awaited, so it has to
    // join the request already under way. That works only because the state is shared between
    // instances.
    auto second = WorkspaceApiService(fx.client, hooks()).fetchHierarchyResponse(fx.token, ws);
    ASSERT_TRUE(first.wait().has_value());
    ASSERT_TRUE(second.wait().has_value());
    EXPECT_EQ(*first.value(), *second.value());
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(fx.backend.requestsTo("GET", "/api/v0/collections/hierarchy")[0].query,
              "workspace_id=" + std::to_string(ws));

    now += seconds(10);
    // fetchWorkspaceData reads from the same cache as fetchHierarchyResponse, so at 10 seconds it
    // needs no request of its own.
    EXPECT_EQ(service.fetchWorkspaceData(fx.token, ws).wait(), "wrapped");
    EXPECT_EQ(requests(), 1u);
    // Now exactly 15 seconds have passed since the fetch. The entry is already too old at that
    // point, so the limit itself is excluded and a second request follows.
    now += seconds(5);
    EXPECT_EQ(service.fetchWorkspaceData(fx.token, ws).wait(), "wrapped");
    EXPECT_EQ(requests(), 2u);
}

TEST_F(WorkspaceApiServiceTest, AFailedSharedFetchReachesEveryCallerAndIsNotCached) {
    // Serves one request, which both calls below share. The third call then reaches the fake's own
    // route.
    fx.backend.respondWith("GET", "/api/v0/collections/hierarchy", 502, "bad gateway");
    auto a = service.fetchHierarchyResponse(fx.token, 77);
    auto b = service.fetchHierarchyResponse(fx.token, 77);
    EXPECT_FALSE(a.wait().has_value());
    EXPECT_FALSE(b.wait().has_value());
    // An error answer is an answer: cached as it is, without key data.
    auto answer = service.fetchHierarchyResponse(fx.token, 77).wait();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["error"], "Workspace not found");
    EXPECT_EQ(service.fetchWorkspaceData(fx.token, 77).wait(), std::nullopt);
    // One request for the failed fetch and one for the answer after it. The fetchWorkspaceData
    // call in between was served from the cache, so an error answer is kept while a failed fetch
    // is not.
    EXPECT_EQ(fx.backend.requestsTo("GET", "/api/v0/collections/hierarchy").size(), 2u);
}

TEST_F(WorkspaceApiServiceTest, ReadsEncryptionStatusFromTheBodyOrItsData) {
    const auto ws = fx.orgs.addWorkspace("Mine", std::nullopt, fx.user.id);
    auto full = service.getEncryptionStatus(fx.token, ws).wait();
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->encryptionEnabled);
    EXPECT_EQ(full->keyVersions, (std::vector<std::int64_t>{1, 2}));

    // The path is a pattern that matches any numeric workspace id. This body has no data object,
    // so the status is read from its top level.
    fx.backend.respondWith("GET", "/api/v0/workspaces/[0-9]+/encryption-status", 200, {{"workspace_id", 9}});
    auto bare = service.getEncryptionStatus(fx.token, 9).wait();
    ASSERT_TRUE(bare.has_value());
    // Missing fields read as encryption off, no key versions and current version 1.
    EXPECT_FALSE(bare->encryptionEnabled);
    EXPECT_EQ(bare->totalKeyVersions, 0);
    EXPECT_EQ(bare->currentVersion, 1);
    EXPECT_TRUE(bare->keyVersions.empty());
    // A missing workspace gives a value that holds nothing, not an error, so callers have to check
    // both levels.
    EXPECT_EQ(service.getEncryptionStatus(fx.token, 999).wait(), std::nullopt);  // 404
}

TEST(WorkspaceRecords, RolesAndDefaults) {
    // Names match by exact case. An unknown or missing role falls back to viewer.
    EXPECT_EQ(workspaceRoleFromString("Owner"), WorkspaceRole::viewer);
    EXPECT_EQ(workspaceRoleFromString(std::nullopt), WorkspaceRole::viewer);
    EXPECT_EQ(workspaceRoleFromString("manager"), WorkspaceRole::manager);
    // An editor can add nobody. A manager can add editors and viewers but no further managers, and
    // cannot change the role of another manager either.
    EXPECT_TRUE(WorkspaceRolePermissions::getAddableRoles(WorkspaceRole::editor).empty());
    EXPECT_EQ(WorkspaceRolePermissions::getAddableRoles(WorkspaceRole::manager),
              (std::vector<WorkspaceRole>{WorkspaceRole::editor, WorkspaceRole::viewer}));
    EXPECT_TRUE(WorkspaceRolePermissions::getAssignableRoles(WorkspaceRole::manager, WorkspaceRole::manager).empty());

    auto w = Workspace::fromJson({{"id", 1},
                                  {"name", "W"},
                                  {"workspace_type", "shared"},
                                  {"my_role", "editor"},
                                  {"member_count", 2},
                                  {"created_at", "t"},
                                  {"updated_at", "t"}});
    EXPECT_EQ(w.syncMode, "cloud");
    // All 15 keys are written although only seven were read, so fields without a value are kept in
    // the output.
    EXPECT_EQ(w.toJson().size(), 15u);
    // An id alone is not enough. The list test above meets the same incomplete entry and gets it
    // as a ServerException, since the service turns the failed reading into its own error.
    EXPECT_THROW(Workspace::fromJson({{"id", 1}}), api::ApiRecordError);
}

}  // namespace
}  // namespace tolvo
