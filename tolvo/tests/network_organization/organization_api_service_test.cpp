/*
 * Checks the organization service against fake organization routes, from creating an organization
 * to deleting it, and the mapping of unexpected answers to typed exceptions. The service calls
 * return a future whose wait gives either a value or a BackendException. The fixture's client has
 * no token interceptor, so the token is handed to the calls explicitly. Later tests cover
 * notification paging and read marks, and the record tests call the JSON functions directly
 * without a backend.
 */
#include <gtest/gtest.h>

#include "network/organization/organization_api_service.h"
#include "org_test_setup.h"

namespace tolvo {
namespace {

class OrganizationApiServiceTest : public ::testing::Test {
protected:
    OrgBackendFixture fx;
    // Built from fx.client, so fx has to be declared first.
    OrganizationApiService service{fx.client};
};

TEST_F(OrganizationApiServiceTest, ManagesAnOrganizationAndItsMembersWithTheCallersToken) {
    auto created = service.createOrganization(fx.token, {"Acme", std::nullopt}).wait();
    ASSERT_TRUE(created.has_value()) << created.error().toString();
    const std::int64_t orgId = created->data.id;
    EXPECT_EQ(created->data.myRole, "owner");
    EXPECT_TRUE(created->data.isAdmin());
    const auto post = fx.backend.requestsTo("POST", "/api/v0/org");
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].header("Authorization"), "Bearer " + fx.token);
    // A domain that is not set is sent as an explicit null and not left out of the body.
    EXPECT_EQ(nlohmann::json::parse(post[0].body), (nlohmann::json{{"name", "Acme"}, {"domain", nullptr}}));

    fx.orgs.addMember(orgId, 77, "member", "Bob", "bob@example.com");
    auto list = service.listOrganizations(fx.token).wait();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->data.organizations.size(), 1u);
    EXPECT_EQ(list->data.organizations[0].name, "Acme");

    auto updated = service.updateOrganization(fx.token, orgId, {"Acme Ltd", "acme.test"}).wait();
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->data.domain, "acme.test");
    // Read back with a separate request, which shows that the update was stored and not just
    // echoed in its answer.
    EXPECT_EQ(service.getOrganization(fx.token, orgId).wait()->data.name, "Acme Ltd");

    EXPECT_EQ(service.disableMember(fx.token, orgId, 77).wait()->message, "Member disabled");
    auto members = service.getMembers(fx.token, orgId).wait();
    ASSERT_TRUE(members.has_value());
    // The two members are the owner, who came with the creation, and Bob. Bob was disabled just
    // before, so he counts in both total and disabledCount; the list has to be read before he is
    // enabled again.
    EXPECT_EQ(members->data.total, 2);
    EXPECT_EQ(members->data.disabledCount, 1);
    EXPECT_EQ(service.enableMember(fx.token, orgId, 77).wait()->message, "Member enabled");
    EXPECT_EQ(service.updateMemberRole(fx.token, orgId, 77, {"admin"}).wait()->data.message, "Role updated");
    EXPECT_EQ(service.removeMember(fx.token, orgId, 77).wait(), true);

    // The organization was renamed above, so the old name "Acme" no longer confirms the deletion.
    // The refusal leaves the organization in place for the second attempt with "Acme Ltd".
    auto wrongName = service.deleteOrganization(fx.token, orgId, "Acme").wait();
    ASSERT_FALSE(wrongName.has_value());
    EXPECT_EQ(wrongName.error(), ValidationException("Confirmation name does not match"));
    EXPECT_EQ(service.deleteOrganization(fx.token, orgId, "Acme Ltd").wait(), true);
    EXPECT_FALSE(fx.orgs.organization(orgId).has_value());
}

// One scripted answer and the error it has to become. Method and path also select the service call
// that is made.
struct AnswerCase {
    std::string name;
    std::string method, path;
    int status;
    nlohmann::json body;
    BackendException expected;
};

TEST_F(OrganizationApiServiceTest, MapsAnswersThatAreNotTheExpectedSuccess) {
    // Each call accepts one success status: create refuses a 200 even with success true, remove
    // refuses a 200 and delete a 204. The answer's error text wins where there is one. Without it
    // the text is "Request failed", or one naming the call when a 503 has no JSON body, and an
    // empty error on a 403 becomes "Access denied." A 404 ends as a ServerException here, while
    // the workspace service reports a NotFoundException.
    const std::vector<AnswerCase> cases = {
        {"create 201 without success",
         "POST",
         "/api/v0/org",
         201,
         {{"success", false}, {"error", "Quota reached"}},
         ServerException("Quota reached")},
        {"create 201 without success or error",
         "POST",
         "/api/v0/org",
         201,
         {{"success", false}},
         ServerException("Request failed")},
        {"create answered 200",
         "POST",
         "/api/v0/org",
         200,
         {{"success", true}, {"data", nlohmann::json::object()}},
         ServerException("Request failed")},
        {"get 404 reaches the caller as a server error",
         "GET",
         "/api/v0/org/9",
         404,
         {{"success", false}, {"error", "Organization not found"}},
         ServerException("Organization not found")},
        {"403 with an empty error",
         "GET",
         "/api/v0/org/9",
         403,
         {{"success", false}, {"error", ""}},
         ValidationException("Access denied.")},
        {"403 without a JSON body", "GET", "/api/v0/org/9", 403, "forbidden", ValidationException("Request failed")},
        {"401", "GET", "/api/v0/org/9", 401, {{"error", "Token invalid"}}, AuthException("Token invalid")},
        {"409", "GET", "/api/v0/org/9", 409, {{"error", "Taken"}}, ValidationException("Taken")},
        {"429 answer", "GET", "/api/v0/org/9", 429, {{"error", "Slow down"}}, ServerException("Slow down")},
        {"success answer that does not read",
         "GET",
         "/api/v0/org/9/members",
         200,
         {{"success", true},
          {"data",
           {{"members", {{{"user_id", 1}, {"user_name", "A"}, {"role", "member"}, {"joined_at", "x"}}}},
            {"total", 1}}}},
         ServerException("Failed to get members. Please try again.")},
        {"503 without JSON", "GET", "/api/v0/org/9/members", 503, "unavailable",
         ServerException("Failed to get members")},
        {"503 with an error text",
         "GET",
         "/api/v0/org/9/members",
         503,
         {{"error", "Maintenance"}},
         ServerException("Maintenance")},
        {"delete answered 204", "POST", "/api/v0/org/9/delete", 204, nullptr, ServerException("Request failed")},
        {"remove answered 200",
         "DELETE",
         "/api/v0/org/9/members/3",
         200,
         {{"success", true}},
         ServerException("Request failed")},
    };
    for (const auto& c : cases) {
        fx.backend.respondWith(c.method, c.path, c.status, c.body);
        // The calls return different value types, so each result is reduced to true or its error
        // and one pair of checks serves all cases.
        BackendOutcome<bool> outcome;
        // The order of the branches matters little except for the last: "/api/v0/org/9/members/3"
        // does not end with "/members" and is caught by its DELETE method, and what remains is the
        // plain GET of organization 9.
        if (c.path == "/api/v0/org") {
            auto r = service.createOrganization(fx.token, {"X", std::nullopt}).wait();
            outcome = r ? BackendOutcome<bool>(true) : std::unexpected(r.error());
        } else if (c.path.ends_with("/members")) {
            auto r = service.getMembers(fx.token, 9).wait();
            outcome = r ? BackendOutcome<bool>(true) : std::unexpected(r.error());
        } else if (c.path.ends_with("/delete")) {
            outcome = service.deleteOrganization(fx.token, 9, "X").wait();
        } else if (c.method == "DELETE") {
            outcome = service.removeMember(fx.token, 9, 3).wait();
        } else {
            auto r = service.getOrganization(fx.token, 9).wait();
            outcome = r ? BackendOutcome<bool>(true) : std::unexpected(r.error());
        }
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error(), c.expected) << c.name << ": " << outcome.error().toString();
    }
}

TEST(OrganizationApiServiceFailures, TimeoutAndMissingServerAreNetworkErrors) {
    // Only the middle limit is short. The held request outlasts its 200 ms, while the other two
    // leave 2000 ms and do not interfere.
    OrgBackendFixture fx(BackendTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(200),
                                         std::chrono::milliseconds(2000)});
    OrganizationApiService service(fx.client);
    fx.backend.holdNext("GET", "/api/v0/org");
    auto slow = service.listOrganizations(fx.token).wait();
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error(), NetworkException("Request timeout. Please check your connection."));

    // Relies on nothing listening on port 1 of the local machine, so the connection is refused.
    // The setup points to the buses inside fx, which therefore has to outlive this client.
    auto offline = std::make_shared<AppDioClient>("http://127.0.0.1:1", fx.clientSetup());
    auto refused = OrganizationApiService(offline).listOrganizations(fx.token).wait();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), NetworkException("Connection error. Please check your internet connection."));
}

TEST(OrganizationRecords, ReadDefaultsAndTruncateNumbers) {
    // Leaves out domain, owner_id, workspace_count, is_disabled and settings, so reading must do
    // without them.
    auto o = Organization::fromJson({{"id", 5},
                                     {"name", "Acme"},
                                     {"type", "standard"},
                                     {"my_role", "member"},
                                     {"member_count", 3.9},
                                     {"is_active", true},
                                     {"created_at", "2026-01-01T00:00:00Z"},
                                     {"updated_at", "2026-01-01T00:00:00Z"}});
    // The fraction is cut off and not rounded: 3.9 becomes 3, where rounding would give 4.
    EXPECT_EQ(o.memberCount, 3);
    EXPECT_EQ(o.workspaceCount, 0);
    EXPECT_FALSE(o.isDisabled);
    EXPECT_FALSE(o.isAdmin());
    EXPECT_EQ(o.role(), MemberRole::member);
    std::vector<std::string> keys;
    // Kept in a variable because items() only refers to the JSON it walks through.
    const auto written = o.toJson();
    for (const auto& [k, v] : written.items()) keys.push_back(k);
    // Fields without a value are written too, and the order is fixed: these keys are not in
    // alphabetical order, so the JSON type returned has to keep the order of insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "domain", "type", "owner_id", "my_role", "member_count",
                                              "workspace_count", "is_active", "is_disabled", "settings", "created_at",
                                              "updated_at"}));
    // Role names match by exact case, and a name that does not match falls back to member.
    EXPECT_EQ(memberRoleFromString("Owner"), MemberRole::member);
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(OrganizationNotificationCalls, PagesCountsAndReadMarks) {
    OrgBackendFixture fx;
    OrganizationApiService service(fx.client);
    std::int64_t firstId = 0;
    // With 23 entries and a page size of 20, the page at offset 20 holds the last three. 20 + 3
    // reaches the total of 23, so hasMore is false.
    for (int i = 0; i < 23; ++i) {
        auto id = fx.orgs.addNotification(fx.user.id, {{"title", "n" + std::to_string(i)},
                                                       {"type", "invitation"},
                                                       {"priority", "urgent"},
                                                       {"created_at", "2026-03-01T10:00:00Z"}});
        if (i == 0) firstId = id;
    }
    auto page = service.getNotifications(fx.token, 20).wait();
    ASSERT_TRUE(page.has_value()) << page.error().toString();
    EXPECT_EQ(page->notifications.size(), 3u);
    EXPECT_EQ(page->total, 23);
    EXPECT_FALSE(page->hasMore);
    EXPECT_EQ(page->notifications[0].type, NotificationType::invitation);
    // The entries were added with the priority "urgent", which is read as medium and does not fail
    // the page.
    EXPECT_EQ(page->notifications[0].priority, NotificationPriority::medium);
    // The caller passes only the offset; the limit of 20 is the service's default.
    EXPECT_EQ(fx.backend.requestsTo("GET", "/api/v0/notifications").at(0).query, "limit=20&offset=20");

    EXPECT_EQ(service.getUnreadCount(fx.token).wait()->count, 23);
    EXPECT_EQ(service.markNotificationAsRead(fx.token, firstId).wait(), true);
    EXPECT_TRUE(fx.orgs.notificationRead(firstId));
    // Id 1 belongs to none of the added notifications, so the backend's error text comes back as a
    // ServerException.
    EXPECT_EQ(service.markNotificationAsRead(fx.token, 1).wait().error(), ServerException("Notification not found"));
    EXPECT_EQ(service.markAllNotificationsAsRead(fx.token).wait(), true);
    EXPECT_EQ(service.getUnreadCount(fx.token).wait()->count, 0);

    // Claims success but has no count. The service reports an error here and does not take the
    // missing number for zero.
    fx.backend.respondWith("GET", "/api/v0/notifications/unread-count", 200, {{"success", true}});
    EXPECT_EQ(service.getUnreadCount(fx.token).wait().error(),
              ServerException("Failed to get unread count. Please try again."));
}

TEST(NotificationRecords, DefaultsAndStrictId) {
    // A fixed time is passed in, so the defaults derived from it can be compared exactly.
    const TimePoint now = fromEpochMilliseconds(1'700'000'000'000);
    auto n = AppNotification::fromJson({{"id", 7}, {"read_at", "not a time"}}, now);
    EXPECT_EQ(n.type, NotificationType::general);
    EXPECT_EQ(n.actionType, NotificationActionType::informational);
    // A time that cannot be read counts as not set. The record stays usable, but the notification
    // then appears unread.
    EXPECT_EQ(n.readAt, std::nullopt);
    EXPECT_EQ(n.createdAt, now);
    // Without an expiry of its own a notification lasts 30 days from now: 30 * 86400 = 2592000
    // seconds.
    EXPECT_EQ(n.expiresAt, now + std::chrono::seconds(2592000));
    // The id is strict where member_count is not: 7.5 is refused, since cutting it to 7 could name
    // another notification.
    EXPECT_THROW(AppNotification::fromJson({{"id", 7.5}}), api::ApiRecordError);
    // Without a total in the answer, the number of listed notifications is used.
    EXPECT_EQ(GetNotificationsResponse::fromJson({{"notifications", {{{"id", 1}}, {{"id", 2}}}}}).total, 2);
}

}  // namespace
}  // namespace tolvo
