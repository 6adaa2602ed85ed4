/*
 * Names and titles the reasons for a session's end, and filters the notices before they reach the
 * listener. An event passes two gates in emitEvent: no logout may be under way, and enough time
 * must have gone by since the last one let through. The logout flag and the time of that last
 * event share one mutex, which is released before logging and publishing. After
 * markLogoutInProgress the bus stays silent until reset.
 */
#include "core/events/session_expiration_event_bus.h"

#include <chrono>

#include "core/installed_instance.h"
#include "core/logging/auth_logger.h"

namespace tolvo {

std::string sessionExpirationReasonName(SessionExpirationReason reason) {
    switch (reason) {
        case SessionExpirationReason::tokenRefreshed:
            return "tokenRefreshed";
        case SessionExpirationReason::refreshTokenExpired:
            return "refreshTokenExpired";
        case SessionExpirationReason::tokenRevoked:
            return "tokenRevoked";
        case SessionExpirationReason::replayAttackDetected:
            return "replayAttackDetected";
        case SessionExpirationReason::sessionNotFound:
            return "sessionNotFound";
        case SessionExpirationReason::accountDeactivated:
            return "accountDeactivated";
        case SessionExpirationReason::refreshFailed:
            return "refreshFailed";
        case SessionExpirationReason::unspecified:
            return "unspecified";
    }
    return "unspecified";
}

std::string sessionExpirationReasonText(SessionExpirationReason reason) {
    return "SessionExpirationReason." + sessionExpirationReasonName(reason);
}

std::string sessionExpirationDialogTitle(SessionExpirationReason reason) {
    switch (reason) {
        case SessionExpirationReason::tokenRefreshed:
            return "Token Refreshed";
        case SessionExpirationReason::tokenRevoked:
            return "Signed Out";
        case SessionExpirationReason::replayAttackDetected:
            return "Security Alert";
        case SessionExpirationReason::sessionNotFound:
            return "Session Ended";
        case SessionExpirationReason::accountDeactivated:
            return "Account Suspended";
        // These three share the general title, so the dialog's heading does not tell them apart;
        // the reason and the message still do.
        case SessionExpirationReason::refreshTokenExpired:
        case SessionExpirationReason::refreshFailed:
        case SessionExpirationReason::unspecified:
            return "Session Expired";
    }
    return "Session Expired";
}

SessionExpiredEvent::SessionExpiredEvent(std::string message, SessionExpirationReason reason, Clock& clock)
    : reason(reason), message(std::move(message)), createdAt(clock.now()) {}

// The reason is refreshFailed, which counts as requiring logout, so the result also passes
// emitIfRequiresLogout.
SessionExpiredEvent SessionExpiredEvent::refreshExhausted(const std::string&, Clock& clock) {
    return SessionExpiredEvent("Unable to restore your session. Please sign in again.",
                               SessionExpirationReason::refreshFailed, clock);
}

std::string SessionExpiredEvent::toString() const {
    return "SessionExpiredEvent(reason: " + sessionExpirationReasonText(reason) + ", message: " + message + ")";
}

// Only a reference to the clock is stored, so the clock must outlive the bus.
SessionExpirationEventBus::SessionExpirationEventBus(Clock& clock) : clock_(clock) {}

SessionExpirationEventBus& SessionExpirationEventBus::shared() {
    if (auto* installed = InstalledInstance<SessionExpirationEventBus>::installed()) return *installed;
    static SessionExpirationEventBus bus;
    return bus;
}

void SessionExpirationEventBus::install(SessionExpirationEventBus* object) {
    InstalledInstance<SessionExpirationEventBus>::install(object);
}

// The reason is not compared, so a different reason inside the window is dropped as well. Dropped
// events do not extend the window: with calls at 0, 400 and 600 ms, the first passes, the second
// is dropped, and the third passes because it is measured from 0.
void SessionExpirationEventBus::emitEvent(const SessionExpiredEvent& event) {
    std::unique_lock lock(mutex_);
    if (logoutInProgress_) {
        lock.unlock();
        AuthLogger::shared().logSessionExpirationSkipped("logout in progress");
        return;
    }
    const auto now = clock_.now();
    if (lastEmit_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - *lastEmit_);
        // The bound is exclusive: exactly 500000 microseconds passes, while 499999 is dropped and
        // logged as 499ms.
        if (elapsed < std::chrono::microseconds(500000)) {
            lock.unlock();
            AuthLogger::shared().logSessionExpirationSkipped("duplicate within " +
                                                             std::to_string(elapsed.count() / 1000) + "ms");
            return;
        }
    }
    // Recorded before the lock is released, so a second thread waiting on it finds the window
    // already open.
    lastEmit_ = now;
    lock.unlock();
    AuthLogger::shared().logSessionExpirationEmitted(event.toString());
    channel_.publish(event);
}

// True means the event called for a logout and was handed to emitEvent, whose gates may still drop
// it.
bool SessionExpirationEventBus::emitIfRequiresLogout(const SessionExpiredEvent& event) {
    if (!event.requiresLogout()) {
        AuthLogger::shared().logSessionExpirationSkipped("non-logout event: " +
                                                         sessionExpirationReasonText(event.reason));
        return false;
    }
    emitEvent(event);
    return true;
}

void SessionExpirationEventBus::markLogoutInProgress() {
    {
        std::lock_guard lock(mutex_);
        logoutInProgress_ = true;
    }
    AuthLogger::shared().logLogoutMarked();
}

// Forgetting the last emission matters as much as clearing the flag: the next event passes even
// when it comes within half a second of the one before the reset.
void SessionExpirationEventBus::reset() {
    {
        std::lock_guard lock(mutex_);
        logoutInProgress_ = false;
        lastEmit_.reset();
    }
    AuthLogger::shared().logSessionExpirationBusReset();
}

bool SessionExpirationEventBus::isLogoutInProgress() const {
    std::lock_guard lock(mutex_);
    return logoutInProgress_;
}

}  // namespace tolvo
