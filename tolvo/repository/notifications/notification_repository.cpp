/*
 * Answers notification requests from one in-memory cache and refills it from the backend. Each
 * public call that goes to the backend first needs an access token and returns the token error
 * before it touches the cache. The mutex guards every access to the cache but is released while a
 * backend answer is awaited, so other threads can use the cache meanwhile. Read marks go into the
 * cache before the request is sent and are taken back if it fails.
 */
#include "repository/notifications/notification_repository.h"

#include <algorithm>

namespace tolvo {

NotificationRepository::NotificationRepository(std::shared_ptr<OrganizationApiService> api, AuthTokenRepository& tokens,
                                               const Clock& clock, const NotificationLogger& logger)
    : api_(std::move(api)), tokens_(tokens), clock_(clock), logger_(logger) {}

bool NotificationRepository::isCacheValid() const {
    std::lock_guard lock(mutex_);
    return isCacheValidLocked();
}

// Needs the mutex held by the caller. getNotifications uses this variant because std::mutex is not
// recursive and must not be locked again by the same thread. An age of exactly 300 s no longer
// counts as valid, nor does a cache that was never filled.
bool NotificationRepository::isCacheValidLocked() const {
    return cache_.lastFetch && clock_.now() - *cache_.lastFetch < kCacheLifetime;
}

// Returns all pages joined so far, not just the last one fetched. The caller holds the mutex while
// the copy is made.
GetNotificationsResponse NotificationRepository::pageFromCache() const {
    return {cache_.notifications, cache_.total, cache_.unreadCount, cache_.hasMore};
}

// Keeps the count between 0 and the total: with a total of 3, -1 becomes 0 and 4 becomes 3. The
// inner max keeps the upper bound from dropping below 0, since std::clamp is undefined when its
// bounds are reversed.
std::int64_t NotificationRepository::clampedUnread(std::int64_t count) const {
    return std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(cache_.total, 0));
}

BackendOutcome<GetNotificationsResponse> NotificationRepository::getNotifications(bool refresh, bool loadMore) {
    auto token = tokens_.requireAccessToken();
    if (!token) return std::unexpected(token.error());
    std::int64_t offset = 0;
    {
        std::lock_guard lock(mutex_);
        if (!refresh && !loadMore && isCacheValidLocked() && !cache_.notifications.empty()) return pageFromCache();
        // After a first page at offset 0, loading more asks for 20, then 40. If both flags are
        // set, loadMore decides.
        offset = loadMore ? cache_.currentOffset + kPageSize : 0;
    }
    const auto page = api_->getNotifications(*token, offset).wait();
    // A failed fetch leaves the cache as it was, currentOffset included, so a repeated loadMore
    // asks for the same page again.
    if (!page) {
        logger_.logFetchError("getNotifications", LogError(page.error().toString()));
        return std::unexpected(page.error());
    }
    std::lock_guard lock(mutex_);
    if (loadMore) {
        cache_.notifications.insert(cache_.notifications.end(), page->notifications.begin(), page->notifications.end());
    } else {
        cache_.notifications = page->notifications;
    }
    cache_.total = page->total;
    cache_.unreadCount = page->unreadCount;
    cache_.hasMore = page->hasMore;
    cache_.currentOffset = offset;
    // Loading a further page also restarts the lifetime of the whole joined list.
    cache_.lastFetch = clock_.now();
    return pageFromCache();
}

BackendOutcome<std::int64_t> NotificationRepository::getUnreadCount() {
    auto token = tokens_.requireAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->getUnreadCount(*token).wait();
    if (!answer) {
        logger_.logFetchError("getUnreadCount", LogError(answer.error().toString()));
        return std::unexpected(answer.error());
    }
    std::lock_guard lock(mutex_);
    // Just the count is replaced; lastFetch stays, so this call does not extend the life of the
    // cached list.
    cache_.unreadCount = answer->count;
    return answer->count;
}

BackendOutcome<void> NotificationRepository::markAsRead(std::int64_t notificationId) {
    auto token = tokens_.requireAccessToken();
    if (!token) return std::unexpected(token.error());
    // The result tells whether this call changed the cache. It is false for a notification that is
    // not cached or is already read, yet the backend is still asked.
    const bool marked = updateLocalReadState(notificationId);
    const auto answer = api_->markNotificationAsRead(*token, notificationId).wait();
    if (answer) return {};
    // Only the mark made here is undone: a notification read before stays read.
    if (marked) revertLocalReadState(notificationId);
    logger_.logOperationError("markAsRead", LogError(answer.error().toString()));
    return std::unexpected(answer.error());
}

BackendOutcome<void> NotificationRepository::markAllAsRead() {
    auto token = tokens_.requireAccessToken();
    if (!token) return std::unexpected(token.error());
    // The copy must be taken before the marks are set, or a refusal would restore a list that is
    // already read. Its block ends before updateAllLocalReadState, which locks the same mutex
    // itself.
    std::vector<AppNotification> keptList;
    std::int64_t keptUnread = 0;
    {
        std::lock_guard lock(mutex_);
        keptList = cache_.notifications;
        keptUnread = cache_.unreadCount;
    }
    updateAllLocalReadState();
    const auto answer = api_->markAllNotificationsAsRead(*token).wait();
    if (answer) return {};
    {
        std::lock_guard lock(mutex_);
        cache_.notifications = std::move(keptList);
        cache_.unreadCount = keptUnread;
    }
    logger_.logOperationError("markAllAsRead", LogError(answer.error().toString()));
    return std::unexpected(answer.error());
}

void NotificationRepository::clearCache() {
    std::lock_guard lock(mutex_);
    cache_ = Cache{};
}

bool NotificationRepository::updateLocalReadState(std::int64_t notificationId) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(cache_.notifications.begin(), cache_.notifications.end(),
                           [&](const AppNotification& n) { return n.id == notificationId; });
    if (it == cache_.notifications.end() || it->read) return false;
    *it = it->copyWith({.read = true, .readAt = clock_.now()});
    cache_.unreadCount = clampedUnread(cache_.unreadCount - 1);
    return true;
}

// Does nothing if the notification has left the cache in the meantime, for example through
// clearCache, so the count is not raised for an entry that is gone.
void NotificationRepository::revertLocalReadState(std::int64_t notificationId) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(cache_.notifications.begin(), cache_.notifications.end(),
                           [&](const AppNotification& n) { return n.id == notificationId; });
    if (it == cache_.notifications.end()) return;
    AppNotification unread = *it;
    unread.read = false;
    unread.readAt.reset();
    *it = std::move(unread);
    cache_.unreadCount = clampedUnread(cache_.unreadCount + 1);
}

// Entries already read keep their earlier readAt, and the newly marked ones share a single time.
// The count drops to 0 outright, which also covers unread notifications on pages not loaded yet.
void NotificationRepository::updateAllLocalReadState() {
    std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    for (auto& n : cache_.notifications)
        if (!n.read) n = n.copyWith({.read = true, .readAt = now});
    cache_.unreadCount = 0;
}

}  // namespace tolvo
