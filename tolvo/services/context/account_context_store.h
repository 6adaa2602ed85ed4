#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvo {

// The single active-context row of the account database: which context and which workspace
// the signed-in user last used.
struct ActiveContextRecord {
    std::string contextType;  // "personal" or "organization"
    std::optional<std::int64_t> orgId;
    std::int64_t userId = 0;
    std::optional<std::int64_t> activeWorkspaceId;
    std::int64_t updatedAtMs = 0;

    bool operator==(const ActiveContextRecord&) const = default;
};

// The signed-in user as the account database stores it (the first row of its users table).
struct AccountUserRecord {
    std::int64_t id = 0;
    std::string email;
    std::string fullName;

    bool operator==(const AccountUserRecord&) const = default;
};

// What the workspace context needs of the account database. Calls block; failures throw.
class AccountContextStore {
public:
    virtual ~AccountContextStore() = default;

    virtual std::optional<AccountUserRecord> getCurrentUser() = 0;
    virtual std::optional<ActiveContextRecord> getActiveContext() = 0;
    // Insert or update of row 1 with all values and the time of the change.
    virtual void updateActiveContext(std::optional<std::int64_t> activeWorkspaceId, const std::string& contextType,
                                     std::int64_t userId, std::optional<std::int64_t> orgId) = 0;
    // Deletes every active-context row.
    virtual void clearActiveContext() = 0;
    // Sets the active workspace of row 1 to none, leaving its other columns as they are.
    virtual void clearActiveWorkspaceId() = 0;
};

}  // namespace tolvo
