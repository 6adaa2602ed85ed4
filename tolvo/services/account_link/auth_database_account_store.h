#pragma once

#include <functional>
#include <memory>

#include "data/auth_database.h"
#include "services/context/account_context_store.h"
#include "services/context/context_repository.h"

namespace tolvo {

// The workspace context's view of the account database: the signed-in user, the active-context
// row, organizations and memberships. Calls block and throw the database's failures.
class AuthDatabaseAccountStore : public AccountContextStore, public AccountDirectory {
public:
    explicit AuthDatabaseAccountStore(std::shared_ptr<AuthDatabase> db) : db_(std::move(db)) {}

    std::optional<AccountUserRecord> getCurrentUser() override;
    std::optional<ActiveContextRecord> getActiveContext() override;
    void updateActiveContext(std::optional<std::int64_t> activeWorkspaceId, const std::string& contextType,
                             std::int64_t userId, std::optional<std::int64_t> orgId) override;
    void clearActiveContext() override;
    void clearActiveWorkspaceId() override;

    std::optional<AccountUserRecord> getUserById(std::int64_t userId) override;
    std::optional<OrganizationRow> getOrganizationById(std::int64_t orgId) override;
    std::optional<std::string> getUserRoleInOrg(std::int64_t userId, std::int64_t orgId) override;
    std::vector<OrganizationWithRole> getUserOrganizations(std::int64_t userId) override;

private:
    std::shared_ptr<AuthDatabase> db_;
};

}  // namespace tolvo
