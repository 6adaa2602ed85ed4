#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/events/org_access_event_bus.h"
#include "network/backend/app_dio_client.h"
#include "services/environment_sync/environment_api_service.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_env_routes.h"

namespace tolvo::testing {

struct DeliveredKey {
    std::string token, data;
    std::int64_t userId, workspaceId;
    bool operator==(const DeliveredKey&) const = default;
};

// A fake backend with the environment routes, a signed-in user, a client and the
// environment API service whose key hooks record what they are handed.
struct EnvBackendFixture {
    explicit EnvBackendFixture(BackendTimeouts timeouts = {}) {
        user = backend.addUser("ada@example.com", "pw-123456", "Ada");
        token = backend.issueTokens(user.id).accessToken;
        currentUser = user.id;
        client = std::make_shared<AppDioClient>(backend.baseUrl(), clientSetup(timeouts));
        api = std::make_shared<EnvironmentApiService>(client, hooks());
    }

    // What a client of this fixture is made with; also for clients of other addresses.
    BackendClientSetup clientSetup(BackendTimeouts timeouts = {}) {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        setup.timeouts = timeouts;
        return setup;
    }

    WorkspaceKeyHooks hooks() {
        WorkspaceKeyHooks h;
        h.clientSecretHash = [this] {
            if (!secretHash) throw std::runtime_error("credential store locked");
            return *secretHash;
        };
        h.processWorkspaceData = [this](const std::string& t, const std::string& d, std::int64_t u, std::int64_t w) {
            if (d == "broken") throw std::runtime_error("bad key data");
            delivered.push_back({t, d, u, w});
        };
        h.currentUserId = [this] { return currentUser; };
        return h;
    }

    testkit::FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    testkit::FakeEnvironments server{backend};
    testkit::FakeUser user;
    std::string token;
    std::optional<std::string> secretHash = std::string(64, 'a');
    std::optional<std::int64_t> currentUser;
    std::vector<DeliveredKey> delivered;
    std::shared_ptr<AppDioClient> client;
    std::shared_ptr<EnvironmentApiService> api;
};

}  // namespace tolvo::testing
