/*
 * Builds the account side from the bottom up: required parts are checked, the account database and
 * token store are wrapped, then backend services are made, repositories over them and adapters
 * over the repositories. One workspace API service is shared by the workspace repository and the
 * key setup, so it has to exist before both.
 */
#include "services/account_link/account_links.h"

#include <stdexcept>

#include "core/required.h"
#include "network/organization/organization_api_service.h"
#include "services/account_link/repository_organization_source.h"
#include "services/account_link/repository_workspace_list_source.h"
#include "services/account_link/token_session_source.h"
#include "services/account_link/workspace_key_hooks.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

AccountLinks makeAccountLinks(AccountLinkParts parts) {
    // Checked before anything is built, as the token store is dereferenced further down.
    if (!parts.tokens || !parts.client)
        throw std::invalid_argument("Account links need the token store and the backend client");
    required(parts.database.get(), "Account links: account database");
    // Held by raw pointer in the parts, so its ownership stays with the caller.
    ClientSecretService& secrets = required(parts.secrets, "Account links: client secret service");
    requiredHook(parts.currentUserId, "Account links: current user hook");
    requiredHook(parts.workspaceDatabase, "Account links: workspace database getter");

    AccountLinks links;
    links.accounts = std::make_shared<AuthDatabaseAccountStore>(parts.database);
    links.tokens = std::make_shared<TokenSessionSource>(parts.tokens);
    // The processing hook is moved out of the parts here and must not be read from them
    // afterwards.
    links.workspaceApi = std::make_shared<WorkspaceApiService>(
        parts.client, workspaceKeyHooks(secrets, parts.currentUserId, std::move(parts.processWorkspaceData)));
    links.organizationRepository =
        std::make_shared<OrganizationRepository>(std::make_shared<OrganizationApiService>(parts.client), parts.database,
                                                 *parts.tokens, parts.organizationOptions);
    links.organizations = std::make_shared<RepositoryOrganizationSource>(links.organizationRepository);
    links.workspaceRepository = std::make_shared<WorkspaceRepository>(
        links.workspaceApi, parts.database, parts.workspaceDatabase, parts.tokens, parts.workspaceOptions);
    links.workspaces = std::make_shared<RepositoryWorkspaceListSource>(links.workspaceRepository);
    // Runs last because it takes the API service and token source made above; without the hook,
    // keys stays null.
    if (parts.keySetup) links.keys = parts.keySetup(links.workspaceApi, links.tokens);
    return links;
}

}  // namespace tolvo
