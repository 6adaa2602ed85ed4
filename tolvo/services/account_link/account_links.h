#pragma once

#include <functional>
#include <memory>

#include "core/encryption/client_secret_service.h"
#include "data/auth_database.h"
#include "network/backend/app_dio_client.h"
#include "network/workspace/workspace_api_service.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/organization/organization_repository.h"
#include "repository/workspace/workspace_repository.h"
#include "services/account_link/auth_database_account_store.h"
#include "services/context/account_sources.h"
#include "services/context/post_auth_initialization_service.h"

namespace tolvo {

// What the account adapters are made over; the token store and the backend client (with its
// token interceptor) come from the sign-in wiring.
struct AccountLinkParts {
    std::shared_ptr<AuthDatabase> database{};       // required
    std::shared_ptr<AuthTokenRepository> tokens{};  // required
    std::shared_ptr<AppDioClient> client{};         // required
    ClientSecretService* secrets = nullptr;         // required
    // The signed-in user's backend id (the user session manager's); required.
    std::function<std::optional<std::int64_t>()> currentUserId{};
    // Opens key bundles delivered with workspace answers (the transport key service); none: not opened.
    decltype(WorkspaceKeyHooks::processWorkspaceData) processWorkspaceData{};
    // The key service as the post-sign-in initialisation takes it; made over `AccountLinks::workspaceApi`
    // and `AccountLinks::tokens`. None: `AccountLinks::keys` stays empty.
    std::function<std::shared_ptr<WorkspaceKeySetup>(std::shared_ptr<WorkspaceApiService>,
                                                     std::shared_ptr<SessionTokenSource>)>
        keySetup{};
    // The current workspace database (the workspace context manager's getter); required.
    WorkspaceDatabaseGetter workspaceDatabase{};
    OrganizationRepositoryOptions organizationOptions{};
    WorkspaceRepositoryOptions workspaceOptions{};
};

// The account side of the workspace context, as the context manager, the post-sign-in
// initialisation and the context state holders take it.
struct AccountLinks {
    std::shared_ptr<AuthDatabaseAccountStore> accounts;  // AccountContextStore and AccountDirectory
    std::shared_ptr<SessionTokenSource> tokens;
    std::shared_ptr<WorkspaceApiService> workspaceApi;  // sends this installation's client secret digest
    std::shared_ptr<OrganizationRepository> organizationRepository;
    std::shared_ptr<OrganizationSource> organizations;
    std::shared_ptr<WorkspaceRepository> workspaceRepository;
    std::shared_ptr<WorkspaceListSource> workspaces;
    std::shared_ptr<WorkspaceKeySetup> keys;
};

AccountLinks makeAccountLinks(AccountLinkParts parts);

}  // namespace tolvo
