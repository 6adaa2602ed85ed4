#include "model/notification/app_notification.h"

namespace tolvo {

namespace {

std::string ago(std::int64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

const std::string* textMember(const api::Json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

std::string AppNotification::relativeTime(TimePoint now) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - createdAt).count();
    if (seconds < 60) return "Just now";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) return ago(minutes, "minute");
    const std::int64_t hours = minutes / 60;
    if (hours < 24) return ago(hours, "hour");
    const std::int64_t days = hours / 24;
    if (days < 7) return ago(days, "day");
    if (days < 30) return ago(days / 7, "week");
    return ago(days / 30, "month");
}

std::string AppNotification::richSubtitle() const {
    if (!data || !data->is_object()) return message;
    const std::string* orgName = textMember(*data, "organization_name");
    if (type == NotificationType::invitation) {
        const std::string* role = textMember(*data, "role");
        if (orgName && role) return "Join " + *orgName + " as " + *role;
    } else if (type == NotificationType::ownershipTransfer) {
        if (orgName) return "Transfer ownership of " + *orgName;
    }
    return message;
}

AppNotification AppNotification::copyWith(const AppNotificationChanges& changes) const {
    AppNotification copy = *this;
    if (changes.read) copy.read = *changes.read;
    if (changes.readAt) copy.readAt = *changes.readAt;
    if (changes.actionCompleted) copy.actionCompleted = *changes.actionCompleted;
    if (changes.actionCompletedAt) copy.actionCompletedAt = *changes.actionCompletedAt;
    return copy;
}

}  // namespace tolvo
