#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/broadcast_channel.h"
#include "core/clock.h"

namespace tolvo {

// Why a session ended; the order is the declared order of the members.
enum class SessionExpirationReason {
    tokenRefreshed,
    refreshTokenExpired,
    tokenRevoked,
    replayAttackDetected,
    sessionNotFound,
    accountDeactivated,
    refreshFailed,
    unspecified,
};

// "refreshTokenExpired"
std::string sessionExpirationReasonName(SessionExpirationReason reason);
// "SessionExpirationReason.refreshTokenExpired"
std::string sessionExpirationReasonText(SessionExpirationReason reason);
// The title of the session-expired dialog.
std::string sessionExpirationDialogTitle(SessionExpirationReason reason);

// The notice that the session is over and the user must sign in again.
struct SessionExpiredEvent {
    SessionExpiredEvent(std::string message, SessionExpirationReason reason, Clock& clock = Clock::system());

    // A failed token refresh that no retry could save; the error itself is not kept.
    static SessionExpiredEvent refreshExhausted(const std::string& lastError = {}, Clock& clock = Clock::system());

    SessionExpirationReason reason;
    std::string message;
    Clock::TimePoint createdAt;

    bool requiresLogout() const { return reason != SessionExpirationReason::tokenRefreshed; }
    std::string getDialogTitle() const { return sessionExpirationDialogTitle(reason); }
    std::string toString() const;
};

// Carries SessionExpiredEvent to the session-expired listener. Repeats within
// 500 ms of the last emitted event are dropped, and so is every event while a
// sign-out caused by an expired session is under way. Safe from any thread.
class SessionExpirationEventBus {
public:
    explicit SessionExpirationEventBus(Clock& clock = Clock::system());

    static SessionExpirationEventBus& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(SessionExpirationEventBus* object);

    BroadcastChannel<SessionExpiredEvent>& stream() { return channel_; }

    void emitEvent(const SessionExpiredEvent& event);
    bool emitIfRequiresLogout(const SessionExpiredEvent& event);
    void markLogoutInProgress();
    void reset();
    bool isLogoutInProgress() const;

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::optional<Clock::TimePoint> lastEmit_;
    bool logoutInProgress_ = false;
    BroadcastChannel<SessionExpiredEvent> channel_;
};

}  // namespace tolvo
