/*
 * Builds the sign-in stack that the email, magic link and browser tests share, with the services
 * wired to a fake backend and a fake clock. Requests go through the client to the backend, tokens
 * end up in the in-memory credential store, and profiles go to a database in a temporary
 * directory. Members are initialised from top to bottom and hold references to earlier ones, so
 * their order is part of the design.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "core/events/org_access_event_bus.h"
#include "data/auth_database.h"
#include "data/database_log.h"
#include "domain/auth/magic_link_use_case.h"
#include "domain/auth/oauth_use_case.h"
#include "domain/auth/workos_email_auth_use_case.h"
#include "testing/fake_backend.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo {

// The sign-in stack over the fake backend, an in-memory credential store and a real account database.
class SignInFixture : public ::testing::Test {
protected:
    // Runs while members are still being initialised, so the backend and both buses must be
    // declared above client.
    std::shared_ptr<AppDioClient> makeClient() {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        return std::make_shared<AppDioClient>(backend.baseUrl(), setup);
    }

    // The path is copied into the callback, but keys and clock are passed as pointers and must
    // outlive the database.
    std::shared_ptr<AuthDatabase> openDatabase(std::filesystem::path directory) {
        AuthDatabaseOptions o;
        o.directory = [directory] { return directory; };
        o.keys = &keys;
        o.log = &DatabaseLog::shared();
        o.clock = &clock;
        return std::make_shared<AuthDatabase>(o);
    }

    // Covers both tokens and the profile, but not the user id.
    bool nothingStored() {
        return !credentials.peek(AuthTokenRepository::kAccessTokenKey) &&
               !credentials.peek(AuthTokenRepository::kRefreshTokenKey) && !profiles.getProfile();
    }

    testkit::FakeBackend backend;
    testkit::TempDir dir;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    FakeClock clock;
    SessionExpirationEventBus sessionBus{clock};
    DatabaseKeyService keys{[] { return DeviceIdentity{"device-a", "host"}; }, DatabaseLog::shared()};
    FixedPlatformInfo platform;
    std::shared_ptr<AppDioClient> client = makeClient();
    InMemoryCredentialStore credentials;
    // The empty callback takes a duration and returns at once, so pauses made through it cost no
    // time.
    AuthTokenRepository tokens{credentials, sessionBus, clock, [](std::chrono::milliseconds) {}};
    std::shared_ptr<AuthDatabase> db = openDatabase(dir.path());
    AuthUserProfileRepository profiles{db};
    WorkOSAuthService workos{client};
    AuthApiService api{client};
};

}  // namespace tolvo
