#pragma once

#include <memory>

#include "repository/organization/organization_repository.h"
#include "services/context/account_sources.h"

namespace tolvo {

// The context state holders' view of the organization repository. Backend failures are thrown
// as BackendCallError; the local reads answer none on failure, as the repository does.
class RepositoryOrganizationSource : public OrganizationSource {
public:
    explicit RepositoryOrganizationSource(std::shared_ptr<OrganizationRepository> repository)
        : repository_(std::move(repository)) {}

    std::vector<AccountOrganization> listOrganizations(bool forceRefresh) override;
    std::optional<std::vector<AccountOrganization>> listOrganizationsFromLocal() override;
    AccountOrganization getOrganization(std::int64_t orgId) override;
    std::optional<AccountOrganization> getOrganizationFromLocal(std::int64_t orgId) override;
    void deleteOrganizationLocally(std::int64_t orgId) override { repository_->deleteOrganizationLocally(orgId); }
    void syncAllOrganizationMembers() override { repository_->syncAllOrganizationMembers(); }

    static AccountOrganization toAccount(const Organization& organization);

private:
    std::shared_ptr<OrganizationRepository> repository_;
};

}  // namespace tolvo
