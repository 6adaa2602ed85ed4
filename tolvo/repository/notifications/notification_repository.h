#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/logging/notification_logger.h"
#include "model/notification/app_notification.h"
#include "network/backend/backend_exceptions.h"
#include "network/organization/organization_api_service.h"
#include "repository/auth/auth_token_repository.h"

namespace tolvo {

// The signed-in user's notifications, kept in memory: pages of 20 joined in
// order, valid for 300 s after each fetch, with read marks applied at once and
// undone when the backend refuses them.
//
// Blocking: call from a worker (the backend answers come back through the UI
// event loop). Safe to call from several threads; the last writer wins.
class NotificationRepository {
public:
    static constexpr std::int64_t kPageSize = 20;
    static constexpr std::chrono::seconds kCacheLifetime{300};

    NotificationRepository(std::shared_ptr<OrganizationApiService> api, AuthTokenRepository& tokens,
                           const Clock& clock = Clock::system(),
                           const NotificationLogger& logger = NotificationLogger::shared());

    // Without flags a valid, non-empty cache answers; `refresh` fetches the
    // first page again, `loadMore` the page after the last one fetched.
    BackendOutcome<GetNotificationsResponse> getNotifications(bool refresh = false, bool loadMore = false);
    BackendOutcome<std::int64_t> getUnreadCount();
    BackendOutcome<void> markAsRead(std::int64_t notificationId);
    BackendOutcome<void> markAllAsRead();
    void clearCache();
    bool isCacheValid() const;

private:
    struct Cache {
        std::vector<AppNotification> notifications;
        std::int64_t unreadCount = 0;
        std::int64_t total = 0;
        std::optional<Clock::TimePoint> lastFetch;
        std::int64_t currentOffset = 0;
        bool hasMore = false;
    };

    GetNotificationsResponse pageFromCache() const;
    bool isCacheValidLocked() const;
    std::int64_t clampedUnread(std::int64_t count) const;
    // True when it turned a cached unread notification read.
    bool updateLocalReadState(std::int64_t notificationId);
    void revertLocalReadState(std::int64_t notificationId);
    void updateAllLocalReadState();

    std::shared_ptr<OrganizationApiService> api_;
    AuthTokenRepository& tokens_;
    const Clock& clock_;
    const NotificationLogger& logger_;
    mutable std::mutex mutex_;
    Cache cache_;
};

}  // namespace tolvo
