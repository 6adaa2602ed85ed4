#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/logging/app_logger.h"

namespace tolvo {

enum class OrgAccessRevokedReason { disabled, removed, left, deleted, unknown };

std::string orgAccessRevokedReasonName(OrgAccessRevokedReason reason);

// The notice that the user lost access to an organization.
struct OrgAccessRevokedEvent {
    OrgAccessRevokedEvent(std::int64_t orgId, OrgAccessRevokedReason reason,
                          std::optional<std::string> orgName = std::nullopt, Clock& clock = Clock::system());

    // The reason from the backend's error code, else from its message.
    static OrgAccessRevokedEvent fromErrorCode(const std::string& code, const std::string& message, std::int64_t orgId);
    static OrgAccessRevokedReason parseReason(const std::string& code, const std::string& message);

    std::int64_t orgId;
    std::optional<std::string> orgName;
    OrgAccessRevokedReason reason;
    Clock::TimePoint createdAt;

    std::string getUserFriendlyMessage() const;
    std::string toString() const;
};

// Carries OrgAccessRevokedEvent to the current-organization holder, which
// also tells the bus the context it is in. Safe from any thread.
class OrgAccessEventBus {
public:
    OrgAccessEventBus();

    static OrgAccessEventBus& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(OrgAccessEventBus* object);

    BroadcastChannel<OrgAccessRevokedEvent>& stream() { return channel_; }

    void emitEvent(const OrgAccessRevokedEvent& event);
    bool emitIfCurrentOrg(const OrgAccessRevokedEvent& event);

    void setCurrentContext(std::optional<std::string> contextType, std::optional<std::int64_t> orgId);
    void clearContext();
    bool isInOrganizationContext() const;
    std::optional<std::int64_t> currentOrgId() const;

private:
    AppLogger logger_;
    mutable std::mutex mutex_;
    std::optional<std::string> contextType_;
    std::optional<std::int64_t> orgId_;
    BroadcastChannel<OrgAccessRevokedEvent> channel_;
};

// The backend said the account is suspended.
struct AccountSuspendedEvent {
    std::string message;
};

// Forwards only the first suspension until `reset`.
class AccountSuspensionEventBus {
public:
    static AccountSuspensionEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(AccountSuspensionEventBus* object);

    BroadcastChannel<AccountSuspendedEvent>& stream() { return channel_; }
    void emitEvent(const AccountSuspendedEvent& event);
    void reset();

private:
    std::mutex mutex_;
    bool shown_ = false;
    BroadcastChannel<AccountSuspendedEvent> channel_;
};

}  // namespace tolvo
