#include "model/notification/app_notification.h"

#include <array>

namespace tolvo {

using namespace api;

namespace {

template <class E, std::size_t N>
E fromName(const std::array<std::pair<E, const char*>, N>& names, std::string_view text, E fallback) {
    for (const auto& [value, name] : names)
        if (text == name) return value;
    return fallback;
}

template <class E, std::size_t N>
std::string toName(const std::array<std::pair<E, const char*>, N>& names, E value) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    return names[0].second;
}

constexpr std::array<std::pair<NotificationType, const char*>, 3> kTypes{
    {{NotificationType::invitation, "invitation"},
     {NotificationType::ownershipTransfer, "ownership_transfer"},
     {NotificationType::general, "general"}}};
constexpr std::array<std::pair<NotificationActionType, const char*>, 3> kActions{
    {{NotificationActionType::informational, "informational"},
     {NotificationActionType::navigate, "navigate"},
     {NotificationActionType::deepLink, "deep_link"}}};
constexpr std::array<std::pair<NotificationPriority, const char*>, 3> kPriorities{
    {{NotificationPriority::high, "high"},
     {NotificationPriority::medium, "medium"},
     {NotificationPriority::low, "low"}}};

std::optional<TimePoint> timeOf(const Json& json, std::string_view key) {
    auto text = optionalText(json, key);
    return text ? parseIsoTimestamp(*text) : std::nullopt;
}

}  // namespace

std::string notificationTypeName(NotificationType t) {
    return toName(kTypes, t);
}
NotificationType notificationTypeFromString(std::string_view s) {
    return fromName(kTypes, s, NotificationType::general);
}
std::string notificationActionTypeName(NotificationActionType t) {
    return toName(kActions, t);
}
NotificationActionType notificationActionTypeFromString(std::string_view s) {
    return fromName(kActions, s, NotificationActionType::informational);
}
std::string notificationPriorityName(NotificationPriority p) {
    return toName(kPriorities, p);
}
NotificationPriority notificationPriorityFromString(std::string_view s) {
    return fromName(kPriorities, s, NotificationPriority::medium);
}

AppNotification AppNotification::fromJson(const Json& json, TimePoint now) {
    AppNotification n;
    const Json* id = present(json, "id");
    if (!id || !(id->is_number_integer() || id->is_number_unsigned())) throw ApiRecordError("\"id\" is not an integer");
    n.id = id->get<std::int64_t>();
    n.type = notificationTypeFromString(optionalText(json, "type").value_or("general"));
    n.title = optionalText(json, "title").value_or("");
    n.message = optionalText(json, "message").value_or("");
    if (const Json* data = present(json, "data")) n.data = requireObject(*data, "\"data\"");
    n.read = boolOr(json, "read", false);
    n.readAt = timeOf(json, "read_at");
    n.actionType = notificationActionTypeFromString(optionalText(json, "action_type").value_or("informational"));
    n.actionUrl = optionalText(json, "action_url");
    n.actionText = optionalText(json, "action_text");
    n.actionCompleted = boolOr(json, "action_completed", false);
    n.actionCompletedAt = timeOf(json, "action_completed_at");
    n.priority = notificationPriorityFromString(optionalText(json, "priority").value_or("medium"));
    n.expiresAt = timeOf(json, "expires_at").value_or(now + std::chrono::seconds(2592000));
    n.expired = boolOr(json, "expired", false);
    n.createdAt = timeOf(json, "created_at").value_or(now);
    return n;
}

GetNotificationsResponse GetNotificationsResponse::fromJson(const Json& json) {
    GetNotificationsResponse page;
    if (const Json* list = present(json, "notifications")) {
        if (!list->is_array()) throw ApiRecordError("\"notifications\" is not a list");
        for (const Json& n : *list) page.notifications.push_back(AppNotification::fromJson(n));
    }
    page.total = intOr(json, "total", static_cast<std::int64_t>(page.notifications.size()));
    page.unreadCount = intOr(json, "unread_count", 0);
    page.hasMore = boolOr(json, "has_more", false);
    (void)optionalInt(json, "limit");
    (void)optionalInt(json, "offset");
    return page;
}

}  // namespace tolvo
