/*
 * Builds the surroundings that the repository tests share: a fake backend reached over HTTP, an
 * account database in a temporary directory, a token store, a fake clock and a log that can be
 * searched. Members are wired together in their initializers, so the order of declaration is the
 * order of construction. The constructor then signs a user in, and tests change the conditions
 * through transport, clock and signOut.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/credential_store.h"
#include "core/events/org_access_event_bus.h"
#include "core/logging/log_destination.h"
#include "data/auth_database.h"
#include "data/database_log.h"
#include "network/backend/curl_backend_transport.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "repository/organization/organization_repository.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo {

// libcurl to the fake backend, or, while `offline`, to a loopback port where
// nothing listens (a refused connection).
class UnpluggableTransport : public BackendTransport {
public:
    // Atomic, so a test can switch it while a request runs on another thread.
    std::atomic<bool> offline{false};
    BackendResult perform(const BackendRequest& request) override {
        if (!offline) return curl_.perform(request);
        // The request is const, so a copy is redirected. Method, path and body stay as they were,
        // and the failure comes from a real refused connection.
        BackendRequest unplugged = request;
        unplugged.baseUrl = "http://127.0.0.1:1";
        return curl_.perform(unplugged);
    }

private:
    CurlBackendTransport curl_;
};

// Log calls from any thread, for the length of a test.
struct ThreadSafeLog : LogDestination {
    bool isReady() const override { return true; }
    void log(const std::string&, const std::string& component, const std::string&, LogLevel level,
             const std::string& message, std::optional<LogMetadata> metadata) override {
        std::lock_guard lock(mutex);
        // Lines have the form component|level|message, followed by the metadata as JSON when there
        // is some. A search can match any of these parts.
        lines.push_back(component + "|" + std::string(logLevelName(level)) + "|" + message +
                        (metadata ? "|" + metadata->dump() : ""));
    }
    bool contains(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The organization repository over the fake backend (real HTTP), a real
// account database file, an in-memory credential store and a fake clock.
class OrgRepositoryTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the database and the repository exist before
    // the log destination is set and the user is signed in. The token saved in the store and the
    // one kept in token are the same, for calls through the repository and calls straight to the
    // service.
    OrgRepositoryTest() {
        setLogDestination(log);
        user = backend.addUser("ada@example.com", "pw-123456", "Ada");
        const auto issued = backend.issueTokens(user.id);
        EXPECT_TRUE(tokens.saveTokens(
            AuthTokenModel::fromApiResponse(issued.accessToken, issued.refreshToken, 3600, user.id, clock)));
        token = issued.accessToken;
    }
    // The log destination is global, so it is reset here to keep later tests from writing into
    // this test's log.
    ~OrgRepositoryTest() override { setLogDestination(nullptr); }

    // Called from the initializer of db, so it may only use members declared above it: dir, keys
    // and clock. The options hold plain pointers to the latter two, which must outlive the
    // database.
    std::shared_ptr<AuthDatabase> openDatabase() {
        AuthDatabaseOptions o;
        o.directory = [d = dir.path()] { return d; };
        o.keys = &keys;
        o.log = &DatabaseLog::shared();
        o.clock = &clock;
        return std::make_shared<AuthDatabase>(o);
    }
    // Called from the initializer of api and bound by the same rule: backend, both buses and
    // transport have to be declared earlier. Client and test share one transport, which is why
    // setting offline affects requests already wired up.
    std::shared_ptr<AppDioClient> makeClient() {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        setup.transport = transport;
        return std::make_shared<AppDioClient>(backend.baseUrl(), setup);
    }
    // The signed-in user's row of the account database.
    void storeProfile() {
        User u;
        u.id = user.id;
        u.email = user.email;
        u.fullName = user.fullName;
        u.createdAt = "2026-01-01T00:00:00Z";
        profiles.saveProfile(u);
    }
    // A failed ASSERT leaves only this method, not the test that called it.
    void signOut() { ASSERT_TRUE(tokens.clearTokens()); }

    std::shared_ptr<ThreadSafeLog> log = std::make_shared<ThreadSafeLog>();
    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::TempDir dir;
    FakeClock clock;
    SessionExpirationEventBus sessionBus{clock};
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    DatabaseKeyService keys{[] { return DeviceIdentity{"device-a", "host"}; }, DatabaseLog::shared()};
    std::shared_ptr<UnpluggableTransport> transport = std::make_shared<UnpluggableTransport>();
    InMemoryCredentialStore credentials;
    // The last argument ignores the duration it is given and returns at once, so no real time is
    // spent there.
    AuthTokenRepository tokens{credentials, sessionBus, clock, [](std::chrono::milliseconds) {}};
    std::shared_ptr<AuthDatabase> db = openDatabase();
    AuthUserProfileRepository profiles{db};
    std::shared_ptr<OrganizationApiService> api = std::make_shared<OrganizationApiService>(makeClient());
    std::atomic<bool> connected{true};
    // The connection check reads connected on every call, so a change made during a test takes
    // effect at once.
    OrganizationRepository repo{
        api, db, tokens, OrganizationRepositoryOptions{&clock, &sessionBus, [this] { return connected.load(); }}};
    testkit::FakeUser user;
    std::string token;
};

}  // namespace tolvo
