#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/timer.h"
#include "model/notification/app_notification.h"
#include "presentation/bloc/bloc.h"
#include "repository/notifications/notification_repository.h"

namespace tolvo {

enum class NotificationFilter { all, unread, read };

struct LoadNotifications {
    bool refresh = false;
    bool loadMore = false;
};
struct LoadUnreadCount {};
struct MarkNotificationRead {
    std::int64_t notificationId = 0;
};
struct MarkAllNotificationsRead {};
struct SetNotificationFilter {
    NotificationFilter filter = NotificationFilter::all;
};
struct ClearNotifications {};
using NotificationEvent = std::variant<LoadNotifications, LoadUnreadCount, MarkNotificationRead,
                                       MarkAllNotificationsRead, SetNotificationFilter, ClearNotifications>;

struct NotificationInitial {
    bool operator==(const NotificationInitial&) const = default;
};
struct NotificationLoading {
    bool operator==(const NotificationLoading&) const = default;
};
struct NotificationLoaded {
    std::vector<AppNotification> notifications;
    std::vector<AppNotification> filteredNotifications;
    std::int64_t unreadCount = 0;
    std::int64_t total = 0;
    bool hasMore = false;
    NotificationFilter currentFilter = NotificationFilter::all;
    bool isLoadingMore = false;
    bool isRefreshing = false;
    bool operator==(const NotificationLoaded&) const = default;
};
struct NotificationError {
    std::string message;
    bool operator==(const NotificationError&) const = default;
};
using NotificationState = std::variant<NotificationInitial, NotificationLoading, NotificationLoaded, NotificationError>;

// The notifications passed through a filter, in list order.
std::vector<AppNotification> applyNotificationFilter(const std::vector<AppNotification>& all,
                                                     NotificationFilter filter);

// The signed-in user's notifications with their unread count, filtered for the view and paged by
// 20; read marks show at once and are taken back when the backend refuses them.
class NotificationBloc : public Bloc<NotificationBloc, NotificationEvent, NotificationState> {
public:
    NotificationBloc(std::shared_ptr<NotificationRepository> repository, const Clock& clock, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadNotifications& e);
    void on(const LoadUnreadCount&);
    void on(const MarkNotificationRead& e);
    void on(const MarkAllNotificationsRead&);
    void on(const SetNotificationFilter& e);
    void on(const ClearNotifications&);
    void readWritten();

    std::shared_ptr<NotificationRepository> repository_;
    const Clock& clock_;
    // A reload read while a read mark is still being written would bring the notification back as
    // unread; it waits until the marks are written.
    int readsInFlight_ = 0;
    std::optional<LoadNotifications> deferredReload_;
};

struct StartPolling {};
struct StopPolling {};
struct PausePolling {};
struct ResumePolling {};
struct PollTick {};
using NotificationPollingEvent = std::variant<StartPolling, StopPolling, PausePolling, ResumePolling, PollTick>;

struct PollingIdle {
    bool operator==(const PollingIdle&) const = default;
};
struct PollingActive {
    Clock::TimePoint lastPollAt;
    int pollCount = 0;
    bool operator==(const PollingActive&) const = default;
};
struct PollingPaused {
    int pollCount = 0;
    bool operator==(const PollingPaused&) const = default;
};
struct PollingStopped {
    bool operator==(const PollingStopped&) const = default;
};
using NotificationPollingState = std::variant<PollingIdle, PollingActive, PollingPaused, PollingStopped>;

// Drives NotificationBloc on a 30-second timer while the user is signed in and the application is
// in the foreground: each tick asks for the unread count only.
class NotificationPollingBloc
    : public Bloc<NotificationPollingBloc, NotificationPollingEvent, NotificationPollingState> {
public:
    static constexpr std::chrono::seconds kInterval{30};

    NotificationPollingBloc(NotificationBloc& notifications, const Clock& clock, TimerFactory& timers,
                            QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const StartPolling&);
    void on(const StopPolling&);
    void on(const PausePolling&);
    void on(const ResumePolling&);
    void on(const PollTick&);

    void startTimer();

    NotificationBloc& notifications_;
    const Clock& clock_;
    TimerFactory& timers_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace tolvo
