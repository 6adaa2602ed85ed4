/*
 * Sends single GET requests through an AppDioClient to a fake backend and checks which 403 and 410
 * answers become events on the organization and suspension buses. A test scripts an answer, sends
 * the request, drains the event loop and then reads what the two subscriptions have collected. The
 * context set on the organization bus decides whether an answer counts as lost access to the
 * current organization, while the suspension bus passes one event on and then stays quiet until it
 * is reset. The last test needs no backend and checks the event's own parsing and texts.
 */
#include <gtest/gtest.h>

#include "core/events/org_access_event_bus.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend/app_dio_client.h"
#include "testing/fake_backend.h"

namespace tolvo {
namespace {

using testkit::FakeBackend;

class OrgAccessInterceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>(); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspension;
        // Ends up in the default suspension text, which the first test compares word for word.
        setup.supportEmail = "help@example.com";
        client = std::make_unique<AppDioClient>(backend.baseUrl(), setup);
        revoked = orgBus.stream().subscribe([this](const OrgAccessRevokedEvent& e) { revokedEvents.push_back(e); });
        suspended =
            suspension.stream().subscribe([this](const AccountSuspendedEvent& e) { suspendedEvents.push_back(e); });
    }

    // Scripts the answer under the path cut at '?', while the request keeps the path as given:
    // "/a?x=1" is scripted as "/a". Without a '?' find returns npos and substr keeps the entire
    // path.
    BackendResult answer(const std::string& path, int status, nlohmann::json body, QueryParameters query = {}) {
        const auto bare = path.substr(0, path.find('?'));
        backend.respondWith("GET", bare, status, std::move(body));
        auto result = client->send(client->makeRequest("GET", path, {}, {}, query));
        // Drained here so that callers can read the event vectors as soon as this returns.
        drainEvents();
        return result;
    }

    FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspension;
    std::unique_ptr<AppDioClient> client;
    std::vector<OrgAccessRevokedEvent> revokedEvents;
    std::vector<AccountSuspendedEvent> suspendedEvents;
    // Declared after the vectors and the buses, so the subscriptions are destroyed before the
    // vectors their callbacks write to.
    Subscription revoked, suspended;
};

TEST_F(OrgAccessInterceptorTest, ASuspensionIsForwardedOnceUntilReset) {
    // The empty error text makes the event fall back to the default message. The 403 itself still
    // reaches the caller as an ordinary answer.
    const auto r = answer("/api/v0/org", 403, {{"code", "ACCOUNT_SUSPENDED"}, {"error", ""}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statusCode, 403);
    // The bus has not been reset, so this second suspension adds no event and its text "again"
    // appears nowhere.
    answer("/api/v0/org", 403, {{"code", "ACCOUNT_SUSPENDED"}, {"error", "again"}});
    ASSERT_EQ(suspendedEvents.size(), 1u);
    EXPECT_EQ(suspendedEvents[0].message,
              "Your account has been suspended. Please contact support at help@example.com");
    suspension.reset();
    answer("/api/v0/org", 403, {{"code", "ACCOUNT_SUSPENDED"}, {"error", "Suspended for abuse"}});
    ASSERT_EQ(suspendedEvents.size(), 2u);
    EXPECT_EQ(suspendedEvents[1].message, "Suspended for abuse");
}

TEST_F(OrgAccessInterceptorTest, ForbiddenAnswersRaiseANoticeOnlyForTheCurrentOrganization) {
    struct Case {
        std::string name, path;
        std::optional<std::string> context;
        nlohmann::json body;
        QueryParameters query;
        std::optional<OrgAccessRevokedReason> expected;
    };
    // Shared by several cases, so that path, context and query alone decide whether a notice is
    // raised.
    const nlohmann::json removed{{"code", "MEMBER_REMOVED"}, {"error", "gone"}};
    const std::vector<Case> cases{
        {"members path, current org",
         AppApiEndpoints::organizationMembers(7),
         "organization",
         removed,
         {},
         OrgAccessRevokedReason::removed},
        {"personal context", AppApiEndpoints::organizationMembers(7), "personal", removed, {}, std::nullopt},
        {"batch push is workspace-scoped", AppApiEndpoints::batchPush(12), "organization", removed, {}, std::nullopt},
        {"workspace_id query", "/api/v0/org/7/things", "organization", removed, {{"workspace_id", "3"}}, std::nullopt},
        {"workspace wording without a code",
         "/api/v0/org/7",
         "organization",
         {{"error", "You are not a member of this workspace"}},
         {},
         std::nullopt},
        {"access denied code",
         "/api/v0/org/7",
         "organization",
         {{"code", "ACCESS_DENIED"}, {"error", "nope"}},
         {},
         OrgAccessRevokedReason::unknown},
        {"other organization in the path", "/api/v0/organizations/9/x", "organization", removed, {}, std::nullopt},
        {"lower-case suspension code is a member error",
         "/api/v0/org/7",
         "organization",
         {{"code", "account_suspended"}, {"error", "Account suspended"}},
         {},
         OrgAccessRevokedReason::disabled},
        {"text body", "/api/v0/org/7", "organization", "not json", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        revokedEvents.clear();
        // Organization 7 is current only in the "organization" cases; the personal case has no
        // organization id to match against.
        orgBus.setCurrentContext(c.context,
                                 c.context == "organization" ? std::optional<std::int64_t>(7) : std::nullopt);
        answer(c.path, 403, c.body, c.query);
        if (c.expected) {
            ASSERT_EQ(revokedEvents.size(), 1u) << c.name;
            EXPECT_EQ(revokedEvents[0].orgId, 7) << c.name;
            EXPECT_EQ(revokedEvents[0].reason, *c.expected) << c.name;
        } else {
            EXPECT_TRUE(revokedEvents.empty()) << c.name;
        }
    }
    // Covers the lower-case "account_suspended" case too: the suspension bus reacts to the
    // upper-case code, and the lower-case one ends as a notice with reason disabled.
    EXPECT_TRUE(suspendedEvents.empty());
}

TEST_F(OrgAccessInterceptorTest, GoneMeansTheCurrentOrganizationWasDeleted) {
    orgBus.setCurrentContext("personal", std::nullopt);
    answer("/api/v0/anything", 410, nullptr);
    EXPECT_TRUE(revokedEvents.empty());
    orgBus.setCurrentContext("organization", 7);
    // The path names no organization, so the event can only take its id 7 from the current
    // context.
    answer("/api/v0/anything", 410, nullptr);
    ASSERT_EQ(revokedEvents.size(), 1u);
    EXPECT_EQ(revokedEvents[0].reason, OrgAccessRevokedReason::deleted);
    EXPECT_EQ(revokedEvents[0].toString(),
              "OrgAccessRevokedEvent(orgId: 7, orgName: null, reason: OrgAccessRevokedReason.deleted)");
    // An expired cursor of the runner preset pull is no deleted organization.
    revokedEvents.clear();
    // Organization 7 is still current here, so it is the answer to this pull, and not a missing
    // context, that keeps the notice away.
    answer(AppApiEndpoints::runnerPresetBatchPull(12), 410, {{"success", false}});
    EXPECT_TRUE(revokedEvents.empty());
}

TEST(OrgAccessRevokedEvent, ReasonsAndUserTexts) {
    // Codes match in either case. With an empty code the reason is read from the message instead,
    // again regardless of case, as "Org was Deleted" shows.
    EXPECT_EQ(OrgAccessRevokedEvent::parseReason("member_disabled", ""), OrgAccessRevokedReason::disabled);
    EXPECT_EQ(OrgAccessRevokedEvent::parseReason("NOT_A_MEMBER", ""), OrgAccessRevokedReason::removed);
    EXPECT_EQ(OrgAccessRevokedEvent::parseReason("ORGANIZATION_DELETED", ""), OrgAccessRevokedReason::deleted);
    EXPECT_EQ(OrgAccessRevokedEvent::parseReason("", "Org was Deleted"), OrgAccessRevokedReason::deleted);
    // Without a name the text falls back to 'the organization' in the same quotes a real name
    // gets.
    EXPECT_EQ(OrgAccessRevokedEvent(1, OrgAccessRevokedReason::removed).getUserFriendlyMessage(),
              "You have been removed from 'the organization'.");
    EXPECT_EQ(OrgAccessRevokedEvent(1, OrgAccessRevokedReason::disabled, "Acme").getUserFriendlyMessage(),
              "Your account has been disabled in 'Acme'. Contact an administrator.");
}

}  // namespace
}  // namespace tolvo
