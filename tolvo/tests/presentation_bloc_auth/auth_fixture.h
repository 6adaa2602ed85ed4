/*
 * Wires the account side of the application into one object that a test can inherit, so a sign-in
 * passes through its repositories, databases and initialisation while requests, time and
 * credentials stay under the test's control. The members hang together by address: the database
 * holder, the local mode and the clock go into the context manager, whose database getter goes
 * into the account links, which in turn feed the post-sign-in step. authDependencies() hands that
 * same set of objects to a bloc, so whatever the bloc changes can be read back here.
 * storedSecrets() looks straight into the credential store to show what a flow left behind.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/encryption/client_secret_service.h"
#include "core/preferences_store.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "repository/devices/device_api_service.h"
#include "services/account_link/account_links.h"
#include "testing/bloc_probe.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/signed_in_account.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// Loads no keys: the account side of sign-in is under test here.
struct NoKeys : WorkspaceKeySetup {
    void initialize(const std::string&, std::optional<std::int64_t>, WorkspaceKeyStorage) override {}
    int prefetchKeys(const std::vector<std::int64_t>&) override { return 0; }
};

// The whole account stack of the application over the fake backend: real account and workspace
// databases in a temporary folder, tokens in an in-memory credential store, the real context
// manager, post-sign-in initialisation and device registration, on the fake clock. Nobody is
// signed in at first (call signIn() of the base to store a session).
struct AuthStack : testkit::SignedInAccount {
    // The cache is cleared through the class and not through an instance, so its content can
    // outlive one fixture. Without this call a test could be answered from the hierarchy an
    // earlier test loaded.
    AuthStack() { WorkspaceApiService::clearHierarchyCache(); }

    // Most entries are plain addresses of members, and the callback captures this, so a bloc built
    // from the result must be destroyed before the fixture is.
    AuthBlocDependencies authDependencies() {
        // The wait makes the stored secret's removal finish before the callback returns. The empty
        // sleeper lets retries follow each other without real delay.
        return {.api = api,
                .accountDatabase = db,
                .contexts = &manager,
                .devices = devices,
                .postAuth = postAuth,
                .localMode = &localMode,
                .profiles = profileStore,
                .tokens = tokenStore,
                .databases = &holder,
                .session = &session,
                .rateLimiter = &limiter,
                .localModePreferences = &localPrefs,
                .clearEncryptionKeys = [this] { secrets.clearSecret().wait(); },
                .platform = &platform,
                .clock = &clock,
                .timers = &clock,
                .retrySleeper = [](std::chrono::milliseconds) {}};
    }

    // Gives the names of the entries present, not their values, in the order of the list below. An
    // empty result means that none of these five is stored; it says nothing about other keys.
    std::vector<std::string> storedSecrets() const {
        std::vector<std::string> keys;
        for (const char* key : {AuthTokenRepository::kAccessTokenKey, AuthTokenRepository::kRefreshTokenKey,
                                AuthTokenRepository::kTokenExpiresAtKey, AuthTokenRepository::kUserIdKey,
                                ClientSecretService::storageKey})
            if (credentials.peek(key)) keys.push_back(key);
        return keys;
    }

    // Order counts from here down: members are initialised top to bottom and destroyed bottom to
    // top, and several initialisers use what stands above them. Moving manager above holder or
    // localMode, or postAuth above links, would break the set-up.
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeDevices deviceRoutes{backend};
    FixedPlatformInfo platform;
    ClientSecretService secrets{credentials};  // its short pauses run on real timers
    WorkspaceFixture files;
    // The lambda reads db on each call instead of keeping its own copy of the pointer, so the
    // holder follows the member if it is ever replaced.
    DatabaseManager holder{[this] { return std::static_pointer_cast<AccountDatabase>(db); }, DatabaseLog::shared()};
    LocalModeService localMode{files.options(), clock};
    std::shared_ptr<AuthDatabaseAccountStore> store = std::make_shared<AuthDatabaseAccountStore>(db);
    WorkspaceContextManager manager{WorkspaceContextManager::Options{
        .accounts = store, .databases = files.options(), .holder = &holder, .localMode = &localMode, .timers = &clock}};
    // currentUserId reads session, which is declared further down, so that callback may run only
    // once the whole fixture is built. keySetup ignores both arguments and gives a new NoKeys each
    // time, and both hasConnection callbacks report a connection at every call.
    AccountLinks links = makeAccountLinks(
        {.database = db,
         .tokens = tokenStore,
         .client = client,
         .secrets = &secrets,
         .currentUserId = [this] { return session.currentUserId(); },
         .keySetup = [](auto, auto) -> std::shared_ptr<WorkspaceKeySetup> { return std::make_shared<NoKeys>(); },
         .workspaceDatabase = manager.databaseGetter(),
         .organizationOptions = {.clock = &clock, .sessionBus = &sessionBus, .hasConnection = [] { return true; }},
         .workspaceOptions = {.clock = &clock, .hasConnection = [] { return true; }, .sessionBus = &sessionBus}});
    std::shared_ptr<PostAuthInitializationService> postAuth = std::make_shared<PostAuthInitializationService>(
        PostAuthInitializationService::Dependencies{.accounts = links.accounts,
                                                    .organizations = links.organizations,
                                                    .workspaces = links.workspaces,
                                                    .keys = links.keys,
                                                    .tokens = links.tokens,
                                                    .holder = &holder});
    std::shared_ptr<AuthApiService> api = std::make_shared<AuthApiService>(client);
    std::shared_ptr<DeviceRepository> devices =
        std::make_shared<DeviceRepository>(std::make_shared<DeviceApiService>(client), db, tokens, platform, clock);
    std::shared_ptr<AuthUserProfileRepository> profileStore = std::make_shared<AuthUserProfileRepository>(db);
    UserSessionManager session;
    // A bloc under test is given this same object, so failures that a test records here count
    // against the bloc's next sign-in.
    RateLimiter limiter{clock};
    InMemoryPreferencesStore preferences;
    LocalModePreferences localPrefs{preferences, clock};
};

}  // namespace tolvo::testing
