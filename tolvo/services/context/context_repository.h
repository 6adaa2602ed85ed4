#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/context/account_context_store.h"

namespace tolvo {

// An organization row of the account database.
struct OrganizationRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> domain;
    bool isDisabled = false;
};

// One membership of the user, joined to its organization.
struct OrganizationWithRole {
    std::int64_t orgId = 0;
    std::string orgName;
    std::string role;
    bool isDisabled = false;

    bool operator==(const OrganizationWithRole&) const = default;
};

// What the context repository reads of the account database: users, organizations and
// memberships. Calls block; failures are thrown.
class AccountDirectory {
public:
    virtual ~AccountDirectory() = default;
    virtual std::optional<AccountUserRecord> getCurrentUser() = 0;
    virtual std::optional<AccountUserRecord> getUserById(std::int64_t userId) = 0;
    virtual std::optional<OrganizationRow> getOrganizationById(std::int64_t orgId) = 0;
    virtual std::optional<std::string> getUserRoleInOrg(std::int64_t userId, std::int64_t orgId) = 0;
    // Inner join of the user's memberships with their organizations.
    virtual std::vector<OrganizationWithRole> getUserOrganizations(std::int64_t userId) = 0;
};

// Questions about users, organizations and memberships, and whether a switch to a personal or
// organization context is allowed. Every read turns a failure into its neutral answer.
class ContextRepository {
public:
    explicit ContextRepository(std::shared_ptr<AccountDirectory> directory) : directory_(std::move(directory)) {}

    std::optional<AccountUserRecord> getCurrentUser();
    std::optional<AccountUserRecord> getUserById(std::int64_t userId);
    std::optional<OrganizationRow> getOrganizationById(std::int64_t orgId);
    std::optional<std::string> getUserRoleInOrg(std::int64_t userId, std::int64_t orgId);
    std::vector<OrganizationWithRole> getUserOrganizations(std::int64_t userId);
    // ("personal", the user id) when the user exists; nothing is stored, so it never proposes more.
    std::optional<std::pair<std::string, std::int64_t>> getActiveContext(std::int64_t userId);
    void saveActiveContext() {}

    // None when allowed, else the reason for the user.
    std::optional<std::string> validateContextSwitch(std::int64_t targetId, const std::string& contextType,
                                                     std::int64_t userId);

private:
    template <class T, class F>
    T orNeutral(F read, T neutral);

    std::shared_ptr<AccountDirectory> directory_;
};

}  // namespace tolvo
