#pragma once

#include <gtest/gtest.h>

#include "services/account_link/account_links.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/signed_in_account.h"

namespace tolvo::testing {

// A signed-in user with organizations on the fake backend and the account links made over them.
struct AccountLinkFixture : testkit::SignedInAccount {
    AccountLinkFixture() {
        signIn();
        WorkspaceApiService::clearHierarchyCache();
    }

    AccountLinks makeLinks() {
        return makeAccountLinks({.database = db,
                                 .tokens = tokenStore,
                                 .client = client,
                                 .secrets = &secrets,
                                 .organizationOptions = {.clock = &clock, .sessionBus = &sessionBus,
                                                         .hasConnection = [] { return true; }}});
    }

    testkit::FakeOrganizations orgs{backend};
    ClientSecretService secrets{credentials};
    AccountLinks links = makeLinks();
};

}  // namespace tolvo::testing
