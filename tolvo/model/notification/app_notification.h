#pragma once

// The notifications the backend keeps for the signed-in user, and the pages of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/api/api_fields.h"
#include "model/date_time.h"

namespace tolvo {

enum class NotificationType { invitation, ownershipTransfer, general };
enum class NotificationActionType { informational, navigate, deepLink };
enum class NotificationPriority { high, medium, low };

std::string notificationTypeName(NotificationType type);
NotificationType notificationTypeFromString(std::string_view text);
std::string notificationActionTypeName(NotificationActionType type);
NotificationActionType notificationActionTypeFromString(std::string_view text);
std::string notificationPriorityName(NotificationPriority priority);
NotificationPriority notificationPriorityFromString(std::string_view text);

// The values `copyWith` replaces; a value left empty keeps the current one.
struct AppNotificationChanges {
    std::optional<bool> read = std::nullopt;
    std::optional<TimePoint> readAt = std::nullopt;
    std::optional<bool> actionCompleted = std::nullopt;
    std::optional<TimePoint> actionCompletedAt = std::nullopt;
};

struct AppNotification {
    std::int64_t id = 0;
    NotificationType type = NotificationType::general;
    std::string title;
    std::string message;
    std::optional<api::Json> data;
    bool read = false;
    std::optional<TimePoint> readAt;
    NotificationActionType actionType = NotificationActionType::informational;
    std::optional<std::string> actionUrl;
    std::optional<std::string> actionText;
    bool actionCompleted = false;
    std::optional<TimePoint> actionCompletedAt;
    NotificationPriority priority = NotificationPriority::medium;
    TimePoint expiresAt;
    bool expired = false;
    TimePoint createdAt;

    // `now` stands in for a missing creation time and, plus 30 days, a missing expiry.
    static AppNotification fromJson(const api::Json& json, TimePoint now = std::chrono::system_clock::now());

    // The age in whole units: "Just now", "5 minutes ago", ... "13 months ago".
    std::string relativeTime(TimePoint now = std::chrono::system_clock::now()) const;
    // The line under the title: the organization of an invitation or an
    // ownership transfer when the data name it, else the message.
    std::string richSubtitle() const;
    AppNotification copyWith(const AppNotificationChanges& changes) const;

    bool operator==(const AppNotification&) const = default;
};

struct GetNotificationsResponse {
    std::vector<AppNotification> notifications;
    std::int64_t total = 0;
    std::int64_t unreadCount = 0;
    bool hasMore = false;

    static GetNotificationsResponse fromJson(const api::Json& json);
};

struct UnreadCountResponse {
    std::int64_t count = 0;
    static UnreadCountResponse fromJson(const api::Json& json) { return {api::intOr(json, "count", 0)}; }
};

}  // namespace tolvo
