#pragma once

// A user signed in against the fake backend, the way the application keeps one: tokens in an
// in-memory credential store, the profile in a real account database in a temporary folder,
// and a backend client whose token interceptor sends the user's bearer token.
// Header-only: include it from test programs that link the account libraries.

#include <memory>

#include "core/credential_store.h"
#include "core/events/org_access_event_bus.h"
#include "data/auth_database.h"
#include "data/database_log.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "services/auth/token_interceptor_wiring.h"
#include "testing/fake_backend.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo::testkit {

struct SignedInAccount {
    std::shared_ptr<AuthDatabase> openDatabase() {
        AuthDatabaseOptions o;
        o.directory = [path = dir.path() / "account"] { return path; };
        o.keys = &keys;
        o.log = &DatabaseLog::shared();
        o.clock = &clock;
        return std::make_shared<AuthDatabase>(o);
    }

    std::shared_ptr<AppDioClient> makeClient(const std::string& baseUrl) {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("sync-device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        return std::make_shared<AppDioClient>(baseUrl, setup);
    }

    // Fresh tokens for the user and the user's profile row, as a sign-in stores them.
    void signIn() {
        const auto t = backend.issueTokens(user.id);
        const auto saved = tokenStore->saveTokens(
            AuthTokenModel::fromApiResponse(t.accessToken, t.refreshToken, 3600, user.id, clock));
        if (!saved) throw std::runtime_error(saved.error().message);
        profiles.saveProfile(User{user.id, user.email, user.fullName, true, true, user.createdAt, std::nullopt});
    }

    FakeBackend backend;
    FakeUser user = backend.addUser("ada@example.com", "pw-123456", "Ada");
    TempDir dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"device-a", "host"}; }, DatabaseLog::shared()};
    FakeClock clock;
    std::shared_ptr<AuthDatabase> db = openDatabase();
    SessionExpirationEventBus sessionBus{clock};
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    InMemoryCredentialStore credentials;
    std::shared_ptr<AuthTokenRepository> tokenStore =
        std::make_shared<AuthTokenRepository>(credentials, sessionBus, clock, [](std::chrono::milliseconds) {});
    AuthTokenRepository& tokens = *tokenStore;
    AuthUserProfileRepository profiles{db};
    std::shared_ptr<AppDioClient> client = makeClient(backend.baseUrl());
    TokenInterceptorWiring wiring{client, tokens, [] {}, sessionBus, [](std::chrono::milliseconds) {}};
};

}  // namespace tolvo::testkit
