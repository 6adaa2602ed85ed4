/*
 * Turns notification events into list states and polls for changes. Repository calls go through
 * work(), whose callbacks emit the outcome. Read marks are shown before their write is answered,
 * and they share a counter with the loader, which holds reloads back until the writes end. The
 * polling half calls no repository itself: it adds events to the notification bloc, a count
 * request on a tick and a refresh on start and resume. A changed count in turn adds a refresh.
 */
#include "presentation/bloc/notifications/notification_bloc.h"

#include "core/logging/notification_logger.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

const NotificationLogger& logger() {
    return NotificationLogger::shared();
}

}  // namespace

std::vector<AppNotification> applyNotificationFilter(const std::vector<AppNotification>& all,
                                                     NotificationFilter filter) {
    if (filter == NotificationFilter::all) return all;
    std::vector<AppNotification> out;
    // The right side is true for the read filter and false for unread, so unread keeps the entries
    // whose read flag is false.
    for (const auto& n : all)
        if (n.read == (filter == NotificationFilter::read)) out.push_back(n);
    return out;
}

NotificationBloc::NotificationBloc(std::shared_ptr<NotificationRepository> repository, const Clock& clock,
                                   QObject* parent)
    : Bloc(NotificationInitial{}, parent), repository_(std::move(repository)), clock_(clock) {}

// Runs once per finished write, whether it succeeded or failed. With two marks in flight the first
// call takes the counter from 2 to 1 and returns; the second reaches 0 and adds the waiting
// reload, if there is one.
void NotificationBloc::readWritten() {
    if (--readsInFlight_ > 0 || !deferredReload_) return;
    add(*deferredReload_);
    deferredReload_.reset();
}

void NotificationBloc::on(const LoadNotifications& e) {
    // Paging goes through while marks are being written; other loads wait. A later load replaces
    // the waiting one, so several end in a single reload.
    if (readsInFlight_ > 0 && !e.loadMore) {
        deferredReload_ = e;
        return;
    }
    const auto* loaded = std::get_if<NotificationLoaded>(&state());
    const auto filter = loaded ? loaded->currentFilter : NotificationFilter::all;
    // A copy, because `loaded` points into the state that emitState replaces, while the failure
    // callback needs the old list later.
    const std::optional<NotificationLoaded> before = loaded ? std::optional(*loaded) : std::nullopt;
    if (loaded && e.loadMore) {
        auto next = *loaded;
        next.isLoadingMore = true;
        emitState(next);
    } else if (loaded && e.refresh) {
        auto next = *loaded;
        next.isRefreshing = true;
        emitState(next);
    } else if (std::holds_alternative<NotificationInitial>(state())) {
        emitState(NotificationLoading{});
    }
    work([repository = repository_, e] { return valueOrThrow(repository->getNotifications(e.refresh, e.loadMore)); },
         [this, filter](GetNotificationsResponse answer) {
             // Filtered first, because the next statement moves the list out of the answer. That
             // list replaces the old one even after loadMore; nothing is appended here.
             auto filtered = applyNotificationFilter(answer.notifications, filter);
             emitState(NotificationLoaded{std::move(answer.notifications), std::move(filtered), answer.unreadCount,
                                          answer.total, answer.hasMore, filter, false, false});
         },
         [this, before](std::exception_ptr failure) {
             logger().logFetchError("_onLoadNotifications", LogError(errorDetail(failure)));
             if (!before)
                 return emitState(NotificationError{
                     typedFailureMessage(failure).value_or("Failed to load notifications. Please try again.")});
             // The copy may date from a moment when another load had set these flags, so both are
             // cleared; otherwise the list would keep showing as busy.
             auto kept = *before;
             kept.isLoadingMore = false;
             kept.isRefreshing = false;
             emitState(kept);
         });
}

void NotificationBloc::on(const LoadUnreadCount&) {
    work([repository = repository_] { return valueOrThrow(repository->getUnreadCount()); },
         [this](std::int64_t count) {
             const auto* loaded = std::get_if<NotificationLoaded>(&state());
             if (!loaded) return;
             // Compared before the emit replaces what `loaded` points to. A count going from 3 to
             // 4 shows at once and also reloads the list; an equal count costs no list request.
             const bool changed = loaded->unreadCount != count;
             auto next = *loaded;
             next.unreadCount = count;
             emitState(next);
             if (changed) add(LoadNotifications{true, false});
         },
         [](std::exception_ptr failure) {
             logger().logFetchError("_onLoadUnreadCount", LogError(errorDetail(failure)));
         });
}

void NotificationBloc::on(const MarkNotificationRead& e) {
    const auto* loaded = std::get_if<NotificationLoaded>(&state());
    if (!loaded) return;
    const auto before = *loaded;
    auto next = before;
    for (auto& n : next.notifications)
        if (n.id == e.notificationId && !n.read) n = n.copyWith({.read = true, .readAt = clock_.now()});
    next.filteredNotifications = applyNotificationFilter(next.notifications, next.currentFilter);
    // At zero the count stays put: -1 is clamped to 0. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    next.unreadCount = std::clamp<std::int64_t>(next.unreadCount - 1, 0, std::max<std::int64_t>(next.total, 0));
    emitState(next);
    ++readsInFlight_;
    work([repository = repository_, id = e.notificationId] { valueOrThrow(repository->markAsRead(id)); },
         [this] { readWritten(); },
         [this, before](std::exception_ptr failure) {
             logger().logOperationError("markNotificationRead", LogError(errorDetail(failure)));
             // The old state goes back before the waiting reload is released, so that reload
             // starts from the restored list.
             emitState(before);
             readWritten();
         });
}

// One request covers all the marks, so it counts as a single write however many entries change.
void NotificationBloc::on(const MarkAllNotificationsRead&) {
    const auto* loaded = std::get_if<NotificationLoaded>(&state());
    if (!loaded) return;
    const auto before = *loaded;
    auto next = before;
    for (auto& n : next.notifications)
        if (!n.read) n = n.copyWith({.read = true, .readAt = clock_.now()});
    next.filteredNotifications = applyNotificationFilter(next.notifications, next.currentFilter);
    next.unreadCount = 0;
    emitState(next);
    ++readsInFlight_;
    work([repository = repository_] { valueOrThrow(repository->markAllAsRead()); }, [this] { readWritten(); },
         [this, before](std::exception_ptr failure) {
             logger().logOperationError("markAllNotificationsRead", LogError(errorDetail(failure)));
             emitState(before);
             readWritten();
         });
}

// Works on the list already held, so a new filter sends no request; before a list is loaded the
// choice is dropped.
void NotificationBloc::on(const SetNotificationFilter& e) {
    const auto* loaded = std::get_if<NotificationLoaded>(&state());
    if (!loaded) return;
    auto next = *loaded;
    next.currentFilter = e.filter;
    next.filteredNotifications = applyNotificationFilter(next.notifications, e.filter);
    emitState(next);
}

void NotificationBloc::on(const ClearNotifications&) {
    repository_->clearCache();
    emitState(NotificationInitial{});
}

// ---- polling ----

NotificationPollingBloc::NotificationPollingBloc(NotificationBloc& notifications, const Clock& clock,
                                                 TimerFactory& timers, QObject* parent)
    : Bloc(PollingIdle{}, parent), notifications_(notifications), clock_(clock), timers_(timers) {}

void NotificationPollingBloc::startTimer() {
    timer_ = timers_.startRepeating(kInterval, [this] { add(PollTick{}); });
}

// The refresh here counts as the first poll: start gives 1, two ticks give 3, pause keeps 3 and
// resume gives 4.
void NotificationPollingBloc::on(const StartPolling&) {
    timer_.reset();
    notifications_.add(LoadNotifications{true, false});
    startTimer();
    emitState(PollingActive{clock_.now(), 1});
}

void NotificationPollingBloc::on(const PollTick&) {
    const auto* active = std::get_if<PollingActive>(&state());
    // A tick already queued when polling paused or stopped ends here, without a request.
    if (!active) return;
    notifications_.add(LoadUnreadCount{});
    emitState(PollingActive{clock_.now(), active->pollCount + 1});
}

void NotificationPollingBloc::on(const PausePolling&) {
    const auto* active = std::get_if<PollingActive>(&state());
    const int count = active ? active->pollCount : 0;
    timer_.reset();
    emitState(PollingPaused{count});
}

void NotificationPollingBloc::on(const ResumePolling&) {
    timer_.reset();
    // Only the paused state hands its count on; resuming after a stop begins again at 1.
    const auto* paused = std::get_if<PollingPaused>(&state());
    const int count = paused ? paused->pollCount : 0;
    notifications_.add(LoadNotifications{true, false});
    startTimer();
    emitState(PollingActive{clock_.now(), count + 1});
}

void NotificationPollingBloc::on(const StopPolling&) {
    timer_.reset();
    emitState(PollingStopped{});
}

}  // namespace tolvo
