/*
 * Builds the object graph that the account link tests inherit, so that each starts from a
 * signed-in state. Members initialise from top to bottom and feed one another, ending in links;
 * the constructor body then signs in and records the user id. The links are thus made before
 * anyone is signed in, which works because they take the user id as a callback and not as a value.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/auth/user_session_manager.h"
#include "services/account_link/account_links.h"
#include "services/context/workspace_context_manager.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/signed_in_account.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// A signed-in user with organizations on the fake backend, a context manager over real
// workspace databases in a temporary folder, and the account links made over them.
struct AccountLinkFixture : testkit::SignedInAccount {
    AccountLinkFixture() {
        signIn();
        session.setCurrentUserId(user.id);
        WorkspaceApiService::clearHierarchyCache();
    }

    // The callback captures this and the options hold addresses of members, so the result is
    // usable only while the fixture lives. Just the two hooks in parts differ between calls.
    AccountLinks makeLinks(AccountLinkParts parts = {}) {
        return makeAccountLinks(
            {.database = db,
             .tokens = tokenStore,
             .client = client,
             .secrets = &secrets,
             .currentUserId = [this] { return session.currentUserId(); },
             .processWorkspaceData = std::move(parts.processWorkspaceData),
             .keySetup = std::move(parts.keySetup),
             .workspaceDatabase = manager.databaseGetter(),
             .organizationOptions = {.clock = &clock, .sessionBus = &sessionBus, .hasConnection = [] { return true; }},
             .workspaceOptions = {.clock = &clock, .hasConnection = [] { return true; }, .sessionBus = &sessionBus}});
    }

    testkit::FakeOrganizations orgs{backend};
    UserSessionManager session;
    ClientSecretService secrets{credentials};
    WorkspaceFixture files;
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    LocalModeService localMode{files.options(), clock};
    std::shared_ptr<AuthDatabaseAccountStore> store = std::make_shared<AuthDatabaseAccountStore>(db);
    WorkspaceContextManager manager{WorkspaceContextManager::Options{
        .accounts = store, .databases = files.options(), .holder = &holder, .localMode = &localMode, .timers = &clock}};
    // Must stay below manager and secrets, since makeLinks calls the one and takes the address of
    // the other.
    AccountLinks links = makeLinks();
};

}  // namespace tolvo::testing
