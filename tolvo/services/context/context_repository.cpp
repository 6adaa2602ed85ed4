/*
 * Answers questions about users, organizations and memberships from the account directory and
 * decides whether a context switch is allowed. The plain reads go through orNeutral, which logs a
 * failure and returns an empty answer. validateContextSwitch reads the directory directly, because
 * there a failure must become a reason for the user.
 */
#include "services/context/context_repository.h"

#include "core/logging/app_logger.h"

namespace tolvo {

// Runs the read at once, so the callers' lambdas may capture their arguments by reference.
template <class T, class F>
T ContextRepository::orNeutral(F read, T neutral) {
    try {
        return read();
    } catch (const std::exception& e) {
        // The log is the only trace of the failure: the caller cannot tell it from a record that
        // is absent.
        AppLogger::shared().scoped("data", "Context").warning("Account database read failed", {.error = LogError(e)});
        return neutral;
    }
}

std::optional<AccountUserRecord> ContextRepository::getCurrentUser() {
    // The type is spelled out because T cannot be deduced from std::nullopt as the optional that
    // is wanted.
    return orNeutral<std::optional<AccountUserRecord>>([&] { return directory_->getCurrentUser(); }, std::nullopt);
}

std::optional<AccountUserRecord> ContextRepository::getUserById(std::int64_t userId) {
    return orNeutral<std::optional<AccountUserRecord>>([&] { return directory_->getUserById(userId); }, std::nullopt);
}

std::optional<OrganizationRow> ContextRepository::getOrganizationById(std::int64_t orgId) {
    return orNeutral<std::optional<OrganizationRow>>([&] { return directory_->getOrganizationById(orgId); },
                                                     std::nullopt);
}

std::optional<std::string> ContextRepository::getUserRoleInOrg(std::int64_t userId, std::int64_t orgId) {
    return orNeutral<std::optional<std::string>>([&] { return directory_->getUserRoleInOrg(userId, orgId); },
                                                 std::nullopt);
}

std::vector<OrganizationWithRole> ContextRepository::getUserOrganizations(std::int64_t userId) {
    return orNeutral<std::vector<OrganizationWithRole>>([&] { return directory_->getUserOrganizations(userId); }, {});
}

std::optional<std::pair<std::string, std::int64_t>> ContextRepository::getActiveContext(std::int64_t userId) {
    // Uses the guarded read, so a database failure also gives none.
    if (!getUserById(userId)) return std::nullopt;
    return std::pair<std::string, std::int64_t>{"personal", userId};
}

std::optional<std::string> ContextRepository::validateContextSwitch(std::int64_t targetId,
                                                                    const std::string& contextType,
                                                                    std::int64_t userId) {
    try {
        // With the guarded read, a database failure would be reported as a missing user.
        if (!directory_->getUserById(userId)) return "User not found. Please log in again.";
        // Must come before the branches, since whatever is not "personal" below is treated as an
        // organization.
        if (contextType != "personal" && contextType != "organization") return "Invalid context type: " + contextType;
        if (contextType == "personal") {
            // A personal context is identified by its user's id: user 7 may target 7 but not 8.
            if (targetId != userId) return "Cannot switch to another user's personal context.";
            return std::nullopt;
        }
        if (!directory_->getOrganizationById(targetId)) {
            return "Organization not found (ID: " + std::to_string(targetId) + ").";
        }
        // Having a role is enough; which role it is plays no part.
        if (!directory_->getUserRoleInOrg(userId, targetId)) return "You are not a member of this organization.";
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("Validation failed: ") + e.what();
    }
}

}  // namespace tolvo
