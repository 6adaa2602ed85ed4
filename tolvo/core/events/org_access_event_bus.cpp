/*
 * Turns a backend refusal into a reason and a sentence for the user, and broadcasts the loss of
 * access. The organization bus also remembers the current context, so a caller can ask for an
 * event to go out only when it concerns the organization now open. The suspension bus instead
 * keeps a single flag that lets one event through until it is reset. In both, a mutex guards the
 * remembered state and is released before publishing.
 */
#include "core/events/org_access_event_bus.h"

#include "common/text/ascii_case.h"
#include "core/installed_instance.h"
#include "model/text_case.h"

namespace tolvo {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::string orgAccessRevokedReasonName(OrgAccessRevokedReason reason) {
    switch (reason) {
        case OrgAccessRevokedReason::disabled:
            return "disabled";
        case OrgAccessRevokedReason::removed:
            return "removed";
        case OrgAccessRevokedReason::left:
            return "left";
        case OrgAccessRevokedReason::deleted:
            return "deleted";
        case OrgAccessRevokedReason::unknown:
            return "unknown";
    }
    // Reached only by a value outside the enumerators. With no default label above, compilers can
    // warn when a new enumerator lacks its case.
    return "unknown";
}

// The clock is read once, here, and not kept, so it need not outlive the event.
OrgAccessRevokedEvent::OrgAccessRevokedEvent(std::int64_t orgId, OrgAccessRevokedReason reason,
                                             std::optional<std::string> orgName, Clock& clock)
    : orgId(orgId), orgName(std::move(orgName)), reason(reason), createdAt(clock.now()) {}

// A known code decides before the message is looked at: "member_removed" with the message "Account
// suspended" gives removed. With an unknown or empty code, the first matching phrase wins, so
// "Removed from a deleted team" gives removed and not deleted. The phrases are lower case, which
// is why the message is lowered first. No input yields left; code that reports a voluntary exit
// must build the event with that reason itself.
OrgAccessRevokedReason OrgAccessRevokedEvent::parseReason(const std::string& code, const std::string& message) {
    const auto is = [&](const char* known) { return common::equalsIgnoringAsciiCase(code, known); };
    const auto m = common::asciiLower(message);
    if (is("MEMBER_DISABLED")) return OrgAccessRevokedReason::disabled;
    if (is("MEMBER_REMOVED") || is("NOT_A_MEMBER")) return OrgAccessRevokedReason::removed;
    if (is("ORG_DELETED") || is("ORGANIZATION_DELETED")) return OrgAccessRevokedReason::deleted;
    if (contains(m, "disabled") || contains(m, "suspended")) return OrgAccessRevokedReason::disabled;
    if (contains(m, "removed") || contains(m, "not a member")) return OrgAccessRevokedReason::removed;
    if (contains(m, "deleted")) return OrgAccessRevokedReason::deleted;
    return OrgAccessRevokedReason::unknown;
}

// No name is known at this point, so the user's sentence falls back to "the organization" unless
// the caller fills orgName in afterwards.
OrgAccessRevokedEvent OrgAccessRevokedEvent::fromErrorCode(const std::string& code, const std::string& message,
                                                           std::int64_t orgId) {
    return OrgAccessRevokedEvent(orgId, parseReason(code, message));
}

std::string OrgAccessRevokedEvent::getUserFriendlyMessage() const {
    const std::string name = orgName.value_or("the organization");
    switch (reason) {
        case OrgAccessRevokedReason::disabled:
            return "Your account has been disabled in '" + name + "'. Contact an administrator.";
        case OrgAccessRevokedReason::removed:
            return "You have been removed from '" + name + "'.";
        case OrgAccessRevokedReason::left:
            return "You have left '" + name + "'.";
        case OrgAccessRevokedReason::deleted:
            return "The organization '" + name + "' has been deleted by the owner.";
        case OrgAccessRevokedReason::unknown:
            break;
    }
    return "You no longer have access to '" + name + "'.";
}

std::string OrgAccessRevokedEvent::toString() const {
    return "OrgAccessRevokedEvent(orgId: " + std::to_string(orgId) + ", orgName: " + orgName.value_or("null") +
           ", reason: OrgAccessRevokedReason." + orgAccessRevokedReasonName(reason) + ")";
}

OrgAccessEventBus::OrgAccessEventBus() : logger_(AppLogger::shared().scoped("data", "Organization")) {}

OrgAccessEventBus& OrgAccessEventBus::shared() {
    if (auto* installed = InstalledInstance<OrgAccessEventBus>::installed()) return *installed;
    static OrgAccessEventBus bus;
    return bus;
}

void OrgAccessEventBus::install(OrgAccessEventBus* object) {
    InstalledInstance<OrgAccessEventBus>::install(object);
}

// Publishes whatever the current context is; the check against it belongs to emitIfCurrentOrg.
void OrgAccessEventBus::emitEvent(const OrgAccessRevokedEvent& event) {
    logger_.info("Emitting org access revoked event",
                 {.function = "emit", .metadata = LogMetadata{{"event", event.toString()}}});
    channel_.publish(event);
}

// Type and id are copied under one lock, so they come from the same context update even if another
// thread changes it meanwhile. The decision rests on that copy. In the context "organization" with
// id 7, an event for 7 is published and returns true, while one for 8 returns false.
bool OrgAccessEventBus::emitIfCurrentOrg(const OrgAccessRevokedEvent& event) {
    std::optional<std::string> type;
    std::optional<std::int64_t> id;
    {
        std::lock_guard lock(mutex_);
        type = contextType_;
        id = orgId_;
    }
    // An empty optional is unequal to any string, so a cleared context is skipped here too.
    if (type != "organization") {
        logger_.debug("Skipping event - not in organization context", {.function = "emitIfCurrentOrg"});
        return false;
    }
    // An organization context set without an id matches no event, for the same reason.
    if (id != event.orgId) {
        logger_.debug("Skipping event - org mismatch", {.function = "emitIfCurrentOrg"});
        return false;
    }
    emitEvent(event);
    return true;
}

void OrgAccessEventBus::setCurrentContext(std::optional<std::string> contextType, std::optional<std::int64_t> orgId) {
    {
        std::lock_guard lock(mutex_);
        // Copied and not moved, since the log line below still reads the parameter.
        contextType_ = contextType;
        orgId_ = orgId;
    }
    logger_.debug("Context updated: type=" + contextType.value_or("null") +
                      ", orgId=" + (orgId ? std::to_string(*orgId) : std::string("null")),
                  {.function = "setCurrentContext"});
}

void OrgAccessEventBus::clearContext() {
    {
        std::lock_guard lock(mutex_);
        contextType_.reset();
        orgId_.reset();
    }
    logger_.debug("Context cleared", {.function = "clearContext"});
}

bool OrgAccessEventBus::isInOrganizationContext() const {
    std::lock_guard lock(mutex_);
    return contextType_ == "organization";
}

// Returns the stored id whatever the context type is, so an id alone does not prove an
// organization context. Asking isInOrganizationContext as well takes the lock a second time, and
// the context may change between the two calls.
std::optional<std::int64_t> OrgAccessEventBus::currentOrgId() const {
    std::lock_guard lock(mutex_);
    return orgId_;
}

AccountSuspensionEventBus& AccountSuspensionEventBus::instance() {
    if (auto* installed = InstalledInstance<AccountSuspensionEventBus>::installed()) return *installed;
    static AccountSuspensionEventBus bus;
    return bus;
}

void AccountSuspensionEventBus::install(AccountSuspensionEventBus* object) {
    InstalledInstance<AccountSuspensionEventBus>::install(object);
}

// The flag is tested and set under the same lock, so of two threads reporting a suspension at once
// just one publishes. The message of a dropped event is lost; it is not kept for after the reset.
void AccountSuspensionEventBus::emitEvent(const AccountSuspendedEvent& event) {
    {
        std::lock_guard lock(mutex_);
        if (shown_) return;
        shown_ = true;
    }
    channel_.publish(event);
}

void AccountSuspensionEventBus::reset() {
    std::lock_guard lock(mutex_);
    shown_ = false;
}

}  // namespace tolvo
