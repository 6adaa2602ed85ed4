#pragma once

#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "core/events/org_access_event_bus.h"
#include "core/fake_clock.h"
#include "data/auth_database.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "services/account_link/account_links.h"
#include "services/auth/token_interceptor_wiring.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {

// A user signed in against the fake backend (tokens in an in-memory credential store, profile in
// a real account database in a temporary folder) and the account links made over them.
struct AccountLinkFixture {
    AccountLinkFixture() {
        const auto t = backend.issueTokens(user.id);
        EXPECT_TRUE(tokens.saveTokens(AuthTokenModel::fromApiResponse(t.accessToken, t.refreshToken, 3600, user.id, clock)));
        profiles.saveProfile(User{user.id, user.email, user.fullName, true, true, user.createdAt, std::nullopt});
        WorkspaceApiService::clearHierarchyCache();
    }

    std::shared_ptr<AuthDatabase> openDatabase() {
        AuthDatabaseOptions o;
        o.directory = [path = dir.path() / "account"] { return path; };
        o.keys = &keys;
        return std::make_shared<AuthDatabase>(o);
    }

    std::shared_ptr<AppDioClient> makeClient() {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("sync-device-1"); };
        setup.orgAccessBus = &orgBus;
        return std::make_shared<AppDioClient>(backend.baseUrl(), setup);
    }

    AccountLinks makeLinks() {
        return makeAccountLinks({.database = db,
                                 .tokens = tokenStore,
                                 .client = client,
                                 .secrets = &secrets,
                                 .organizationOptions = {.clock = &clock, .sessionBus = &sessionBus,
                                                         .hasConnection = [] { return true; }}});
    }

    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeUser user = backend.addUser("ada@example.com", "pw-123456", "Ada");
    testkit::TempDir dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"device-a", "host"}; }};
    std::shared_ptr<AuthDatabase> db = openDatabase();
    FakeClock clock;
    SessionExpirationEventBus sessionBus{clock};
    OrgAccessEventBus orgBus;
    InMemoryCredentialStore credentials;
    std::shared_ptr<AuthTokenRepository> tokenStore =
        std::make_shared<AuthTokenRepository>(credentials, sessionBus, clock, [](std::chrono::milliseconds) {});
    AuthTokenRepository& tokens = *tokenStore;
    AuthUserProfileRepository profiles{db};
    std::shared_ptr<AppDioClient> client = makeClient();
    TokenInterceptorWiring wiring{client, tokens, [] {}, sessionBus, [](std::chrono::milliseconds) {}};
    ClientSecretService secrets{credentials};
    AccountLinks links = makeLinks();
};

}  // namespace tolvo::testing
