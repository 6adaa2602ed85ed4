/*
 * Checks how a notification is read from JSON and shown to the user. Every case goes through
 * createdAgo or AppNotification::fromJson with the fixed instant kNow, so no result depends on the
 * wall clock. The cases cover the age text, the subtitle built from the data object, the fallbacks
 * for missing or unknown values, and copying with changes.
 */
#include <gtest/gtest.h>

#include "model/notification/app_notification.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Passed as "now" wherever a time is needed, so ages and fallback times are exact and repeatable.
const TimePoint kNow = TimePoint(std::chrono::seconds(1767225600));

// A negative age puts createdAt after kNow, which is how the case of -30s gets a creation time in
// the future.
AppNotification createdAgo(std::chrono::seconds age) {
    AppNotification n;
    n.createdAt = kNow - age;
    return n;
}

TEST(NotificationDisplayTest, RelativeTimeCountsWholeUnitsWithoutYears) {
    // Units are rounded down: 90 minutes give 1 hour, and 13 days give 1 week. Months count as 30
    // days, so 45 days are 1 month and 400 days are 13 months, since no larger unit follows.
    const std::vector<std::pair<std::chrono::seconds, std::string>> cases = {
        {-30s, "Just now"},
        {59s, "Just now"},
        {61s, "1 minute ago"},
        {std::chrono::minutes(59), "59 minutes ago"},
        {90min, "1 hour ago"},
        {std::chrono::hours(23), "23 hours ago"},
        {std::chrono::hours(24 * 6 + 23), "6 days ago"},
        {std::chrono::hours(24 * 7), "1 week ago"},
        {std::chrono::hours(24 * 13), "1 week ago"},
        {std::chrono::hours(24 * 29), "4 weeks ago"},
        {std::chrono::hours(24 * 45), "1 month ago"},
        {std::chrono::hours(24 * 400), "13 months ago"},
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(createdAgo(age).relativeTime(kNow), text) << age.count();

    // Without a creation time in the JSON, the passed instant is used, and the expiry falls
    // 2592000 seconds (30 days) after it.
    const auto missing = AppNotification::fromJson({{"id", 1}}, kNow);
    EXPECT_EQ(missing.relativeTime(kNow), "Just now");
    EXPECT_EQ(missing.expiresAt, kNow + std::chrono::seconds(2592000));
}

TEST(NotificationDisplayTest, RichSubtitleNamesTheOrganizationWhenTheDataHoldIt) {
    struct Case {
        std::string type;
        api::Json data;
        std::string subtitle;
    };
    // An invitation needs both the name and a role that is a string. With one missing, or with the
    // number 3 as role, the plain message is shown instead.
    const std::vector<Case> cases = {
        {"ownership_transfer", {{"organization_name", "Acme"}}, "Transfer ownership of Acme"},
        {"ownership_transfer", api::Json::object(), "the message"},
        {"invitation", {{"organization_name", "Acme"}, {"role", "admin"}}, "Join Acme as admin"},
        {"invitation", {{"organization_name", "Acme"}}, "the message"},
        {"invitation", {{"organization_name", "Acme"}, {"role", 3}}, "the message"},
        {"general", {{"organization_name", "Acme"}, {"role", "admin"}}, "the message"},
        {"something_new", {{"organization_name", "Acme"}}, "the message"},
        {"invitation", nullptr, "the message"},
    };
    for (const auto& c : cases) {
        api::Json json{{"id", 7}, {"type", c.type}, {"message", "the message"}};
        // A null in the table means that the JSON has no data key at all.
        if (!c.data.is_null()) json["data"] = c.data;
        EXPECT_EQ(AppNotification::fromJson(json, kNow).richSubtitle(), c.subtitle) << c.type << " " << c.data.dump();
    }
    EXPECT_EQ(AppNotification::fromJson({{"id", 1}, {"type", "something_new"}}, kNow).type, NotificationType::general);
    // Priority names are matched by exact case, so "HIGH" is not recognized and becomes medium.
    EXPECT_EQ(AppNotification::fromJson({{"id", 1}, {"priority", "HIGH"}}, kNow).priority,
              NotificationPriority::medium);
    EXPECT_EQ(AppNotification::fromJson({{"id", 1}, {"action_type", "deep_link"}}, kNow).actionType,
              NotificationActionType::deepLink);
}

TEST(NotificationDisplayTest, CopyWithReplacesOnlyTheGivenValues) {
    auto n = AppNotification::fromJson({{"id", 3}, {"title", "t"}, {"read_at", "2026-01-01T00:00:00Z"}}, kNow);
    const auto marked = n.copyWith({.read = true, .actionCompleted = true, .actionCompletedAt = kNow});
    EXPECT_TRUE(marked.read);
    // readAt is not among the given values, so the copy keeps the one read from the JSON.
    EXPECT_EQ(marked.readAt, n.readAt);
    EXPECT_TRUE(marked.actionCompleted);
    EXPECT_EQ(marked.actionCompletedAt, kNow);
    EXPECT_EQ(marked.title, "t");
    EXPECT_EQ(n.copyWith({}), n);
    EXPECT_NE(marked, n);
}

}  // namespace
}  // namespace tolvo
