/*
 * Forwards organization calls to the repository and converts the results to the context's record
 * type. Calls that return a backend outcome pass through valueOrThrow, so a failure leaves as an
 * exception before any conversion. Local reads throw nothing for a missing result and hand on an
 * empty optional instead.
 */
#include "services/account_link/repository_organization_source.h"

#include "services/account_link/backend_call_error.h"

namespace tolvo {
namespace {

std::vector<AccountOrganization> toAccounts(const std::vector<Organization>& organizations) {
    std::vector<AccountOrganization> accounts;
    accounts.reserve(organizations.size());
    for (const auto& organization : organizations)
        accounts.push_back(RepositoryOrganizationSource::toAccount(organization));
    return accounts;
}

}  // namespace

// Public and static so that the free helper above can use it without a source object; the fields
// are filled by position.
AccountOrganization RepositoryOrganizationSource::toAccount(const Organization& organization) {
    return {organization.id, organization.name, organization.domain, organization.isDisabled};
}

std::vector<AccountOrganization> RepositoryOrganizationSource::listOrganizations(bool forceRefresh) {
    return toAccounts(valueOrThrow(repository_->listOrganizations(forceRefresh)));
}

std::optional<std::vector<AccountOrganization>> RepositoryOrganizationSource::listOrganizationsFromLocal() {
    auto stored = repository_->listOrganizationsFromLocal();
    // Keeps "none" apart from an empty list, which is returned as a list with no entries.
    if (!stored) return std::nullopt;
    return toAccounts(*stored);
}

AccountOrganization RepositoryOrganizationSource::getOrganization(std::int64_t orgId) {
    return toAccount(valueOrThrow(repository_->getOrganization(orgId)));
}

std::optional<AccountOrganization> RepositoryOrganizationSource::getOrganizationFromLocal(std::int64_t orgId) {
    auto stored = repository_->getOrganizationFromLocal(orgId);
    if (!stored) return std::nullopt;
    return toAccount(*stored);
}

}  // namespace tolvo
