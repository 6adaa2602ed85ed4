#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/context/account_workspace.h"

namespace tolvo {

// An organization as the account screens know it.
struct AccountOrganization {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> domain;
    bool isDisabled = false;

    bool operator==(const AccountOrganization&) const = default;
};

// What the context state holders need of the organization repository. Calls block (they may
// reach the backend); failures are thrown.
class OrganizationSource {
public:
    virtual ~OrganizationSource() = default;
    // From the backend, cached into the account database; with `forceRefresh` failures are thrown.
    virtual std::vector<AccountOrganization> listOrganizations(bool forceRefresh) = 0;
    virtual std::optional<std::vector<AccountOrganization>> listOrganizationsFromLocal() = 0;
    // The backend's record, the cached copy on a network failure.
    virtual AccountOrganization getOrganization(std::int64_t orgId) = 0;
    virtual std::optional<AccountOrganization> getOrganizationFromLocal(std::int64_t orgId) = 0;
    virtual void deleteOrganizationLocally(std::int64_t orgId) = 0;
    // Fetches and caches the members of the organizations the user owns or administers.
    virtual void syncAllOrganizationMembers() = 0;
};

// What they need of the workspace repository: lists of one context (none: personal).
class WorkspaceListSource {
public:
    virtual ~WorkspaceListSource() = default;
    // From the backend, cached into the current workspace database.
    virtual std::vector<AccountWorkspace> listWorkspaces(std::optional<std::int64_t> orgId, bool forceRefresh) = 0;
    virtual std::optional<std::vector<AccountWorkspace>> listWorkspacesFromLocal(std::optional<std::int64_t> orgId) = 0;
};

}  // namespace tolvo
