/*
 * Runs NotificationRepository against the fake backend over HTTP, with the fixture's token store
 * and fake clock. The tests watch two sides: the requests that the backend received, and the list
 * that the repository hands out from its cache. Marks are applied to the cached list and undone
 * when the backend refuses, so many checks read the cache again after a forced error. Canned
 * answers are set up just before the call that should meet them.
 */
#include <gtest/gtest.h>

#include "repository/notifications/notification_repository.h"
#include "tolvo/tests/repository_organization/org_repository_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// The repository under test borrows api, tokens and clock from the base fixture, which is built
// first and destroyed last.
class NotificationRepositoryTest : public OrgRepositoryTest {
protected:
    // Titles run from n0 upwards in the order of adding, so a title shows a row's place in the
    // list across pages.
    void addNotifications(int count, bool read = false) {
        for (int i = 0; i < count; ++i)
            orgs.addNotification(user.id, {{"title", "n" + std::to_string(i)}, {"read", read}});
    }
    // Query strings in the order the requests arrived. A call answered from the cache adds nothing
    // here, so the size counts real fetches.
    std::vector<std::string> pageQueries() {
        std::vector<std::string> queries;
        for (const auto& r : backend.requestsTo("GET", "/api/v0/notifications")) queries.push_back(r.query);
        return queries;
    }
    // Reloads page through getNotifications and returns a reference into it. The next call
    // replaces page, so copy whatever must outlive it. The id must be in the list, and checks of
    // page.unreadCount see the state of the latest call.
    const AppNotification& cached(std::int64_t id) {
        page = *notifications.getNotifications();
        return *std::find_if(page.notifications.begin(), page.notifications.end(),
                             [&](const AppNotification& n) { return n.id == id; });
    }

    NotificationRepository notifications{api, tokens, clock};
    GetNotificationsResponse page;
};

// With 45 rows the pages bring 20, 20 and 5, so hasMore turns false only on the third. Total and
// unread count cover all 45 rows from the first page on.
TEST_F(NotificationRepositoryTest, KeepsPagesForFiveMinutesAndLoadsMoreTwentyAtATime) {
    addNotifications(45);
    auto first = notifications.getNotifications();
    ASSERT_TRUE(first.has_value()) << first.error().toString();
    EXPECT_EQ(first->notifications.size(), 20u);
    EXPECT_EQ(first->total, 45);
    EXPECT_EQ(first->unreadCount, 45);
    EXPECT_TRUE(first->hasMore);

    // Two minutes are within the five, so the second call adds no query.
    clock.advance(2min);
    EXPECT_EQ(notifications.getNotifications()->notifications.size(), 20u);
    EXPECT_EQ(pageQueries().size(), 1u);

    // Loading more appends to the cached rows and returns the whole list: 20 + 20 = 40, then 45.
    EXPECT_EQ(notifications.getNotifications(false, /*loadMore=*/true)->notifications.size(), 40u);
    auto all = notifications.getNotifications(false, true);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->notifications.size(), 45u);
    EXPECT_FALSE(all->hasMore);
    EXPECT_EQ(all->notifications[44].title, "n44");
    // A refresh starts over at offset 0 and drops the further pages, so 20 rows remain.
    EXPECT_EQ(notifications.getNotifications(/*refresh=*/true)->notifications.size(), 20u);

    // 301 seconds after the refresh is one second past the five minutes, which makes the next
    // plain call fetch again.
    clock.advance(301s);
    EXPECT_FALSE(notifications.isCacheValid());
    ASSERT_TRUE(notifications.getNotifications().has_value());
    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"limit=20&offset=0", "limit=20&offset=20", "limit=20&offset=40",
                                                       "limit=20&offset=0", "limit=20&offset=0"}));
}

TEST_F(NotificationRepositoryTest, AnEmptyCacheAlwaysAsksTheBackendAndAPageFillsItsDefaults) {
    // An answer without rows does not count as a cache hit, so both calls reach the backend
    // although no time has passed.
    ASSERT_TRUE(notifications.getNotifications().has_value());
    ASSERT_TRUE(notifications.getNotifications().has_value());
    EXPECT_EQ(pageQueries().size(), 2u);

    backend.respondWith("GET", "/api/v0/notifications", 200,
                        {{"success", true}, {"data", {{"notifications", {{{"id", 1}}, {{"id", 2}}}}}}});
    // The answer gives only the rows: the total becomes their number, 2, the unread count 0, and
    // no further page is expected.
    auto sparse = notifications.getNotifications(true);
    ASSERT_TRUE(sparse.has_value());
    EXPECT_EQ(sparse->total, 2);
    EXPECT_EQ(sparse->unreadCount, 0);
    EXPECT_FALSE(sparse->hasMore);
    notifications.clearCache();
    EXPECT_FALSE(notifications.isCacheValid());
}

TEST_F(NotificationRepositoryTest, AFailedFetchKeepsTheCacheAndIsLogged) {
    addNotifications(3);
    ASSERT_TRUE(notifications.getNotifications().has_value());
    backend.respondWith("GET", "/api/v0/notifications", 500, {{"error", "boom"}});
    // The refresh is forced because the cache is still valid and would otherwise answer without
    // meeting the 500.
    auto failed = notifications.getNotifications(true);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().type, BackendExceptionType::server);
    EXPECT_EQ(notifications.getNotifications()->notifications.size(), 3u);
    EXPECT_TRUE(log->contains("Notification fetch failed"));

    backend.respondWith("GET", "/api/v0/notifications/unread-count", 500, {{"error", "boom"}});
    EXPECT_FALSE(notifications.getUnreadCount().has_value());
    EXPECT_EQ(notifications.getUnreadCount(), 3);
}

TEST_F(NotificationRepositoryTest, MarksAsReadAtOnceAndUndoesTheMarkWhenTheBackendRefuses) {
    addNotifications(2);
    const auto readOne = orgs.addNotification(user.id, {{"title", "old"}, {"read", true}});
    // A copy of the answer, so the ids taken from it stay usable while the cached list changes.
    const auto first = *notifications.getNotifications();
    const auto unreadId = first.notifications[0].id;
    ASSERT_EQ(first.unreadCount, 2);

    ASSERT_TRUE(notifications.markAsRead(unreadId).has_value());
    EXPECT_TRUE(orgs.notificationRead(unreadId));
    EXPECT_TRUE(cached(unreadId).read);
    // The clock stands still during the test, so the time of the mark can be compared exactly.
    EXPECT_EQ(cached(unreadId).readAt, clock.now());
    EXPECT_EQ(page.unreadCount, 1);

    // A refused mark of an unread notification is undone.
    const auto otherId = first.notifications[1].id;
    // The count goes from 1 to 0 with the mark and must come back to 1, and readAt must be empty
    // again.
    backend.respondWith("POST", "/api/v0/notifications/[0-9]+/read", 500, {{"error", "boom"}});
    EXPECT_FALSE(notifications.markAsRead(otherId).has_value());
    EXPECT_FALSE(cached(otherId).read);
    EXPECT_FALSE(cached(otherId).readAt.has_value());
    EXPECT_EQ(page.unreadCount, 1);
    EXPECT_TRUE(log->contains("Notification operation failed"));

    // A refused mark of a notification that was already read leaves it read, and the count as it was.
    const auto readAt = cached(readOne).readAt;
    // Simply turning the mark around would be wrong here: the row would become unread and the
    // count 2. The former state has to be restored instead.
    backend.respondWith("POST", "/api/v0/notifications/[0-9]+/read", 500, {{"error", "boom"}});
    EXPECT_FALSE(notifications.markAsRead(readOne).has_value());
    EXPECT_TRUE(cached(readOne).read);
    EXPECT_EQ(cached(readOne).readAt, readAt);
    EXPECT_EQ(page.unreadCount, 1);

    // An id that is not cached still goes to the backend and changes nothing here.
    backend.respondWith("POST", "/api/v0/notifications/[0-9]+/read", 500, {{"error", "boom"}});
    // Forgets the earlier requests, so that the single one found below belongs to this call.
    backend.clearReceived();
    EXPECT_FALSE(notifications.markAsRead(999).has_value());
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/notifications/999/read").size(), 1u);
    EXPECT_TRUE(cached(readOne).read);
    EXPECT_EQ(page.unreadCount, 1);
}

TEST_F(NotificationRepositoryTest, TheUnreadCountStaysWithinZeroAndTheTotal) {
    addNotifications(1);
    backend.respondWith(
        "GET", "/api/v0/notifications", 200,
        {{"success", true}, {"data", {{"notifications", {{{"id", 1}}}}, {"total", 1}, {"unread_count", 0}}}});
    // The row carries no read mark while the backend reports 0 unread. Marking it would take the
    // count to -1, so it has to stop at 0.
    ASSERT_TRUE(notifications.getNotifications().has_value());
    backend.respondWith("POST", "/api/v0/notifications/1/read", 200, {{"success", true}});
    ASSERT_TRUE(notifications.markAsRead(1).has_value());
    EXPECT_EQ(notifications.getNotifications()->unreadCount, 0);
}

TEST_F(NotificationRepositoryTest, MarkAllRestoresExactlyTheFormerListWhenRefused) {
    addNotifications(2);
    orgs.addNotification(user.id, {{"title", "old"}, {"read", true}, {"read_at", "2025-12-01T10:00:00Z"}});
    // Taken before the refused call as a copy, with two unread rows and one read earlier, to
    // compare the whole list afterwards.
    const auto before = *notifications.getNotifications();

    backend.respondWith("PUT", "/api/v0/notifications/read-all", 503, {{"error", "down"}});
    EXPECT_FALSE(notifications.markAllAsRead().has_value());
    const auto restored = *notifications.getNotifications();
    EXPECT_EQ(restored.notifications, before.notifications);
    EXPECT_EQ(restored.unreadCount, 2);

    // This call expects the canned 503 to be used up by the first one, and so to be answered by
    // the fake's normal route.
    ASSERT_TRUE(notifications.markAllAsRead().has_value());
    const auto after = *notifications.getNotifications();
    EXPECT_EQ(after.unreadCount, 0);
    EXPECT_EQ(after.total, 3);
    for (const auto& n : after.notifications) EXPECT_TRUE(n.read);
    EXPECT_EQ(after.notifications[2].readAt, before.notifications[2].readAt);  // already read: unchanged
}

TEST_F(NotificationRepositoryTest, WithoutATokenNothingIsAskedOrChanged) {
    addNotifications(1);
    ASSERT_TRUE(notifications.getNotifications().has_value());
    signOut();
    backend.clearReceived();
    const BackendException notSignedIn = AuthException("Not authenticated");
    // The missing token is noticed before the cache is looked at: even a list that is still valid
    // is not handed out after signing out.
    EXPECT_EQ(notifications.getNotifications().error(), notSignedIn);
    EXPECT_EQ(notifications.getUnreadCount().error(), notSignedIn);
    EXPECT_EQ(notifications.markAsRead(1).error(), notSignedIn);
    EXPECT_EQ(notifications.markAllAsRead().error(), notSignedIn);
    EXPECT_TRUE(backend.received().empty());
    // The refused calls leave the cache as it was, since only its use depends on the token.
    EXPECT_TRUE(notifications.isCacheValid());
}

}  // namespace
}  // namespace tolvo
