#pragma once

#include <memory>
#include <string>

#include "core/events/org_access_event_bus.h"
#include "network/backend/app_dio_client.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"

namespace tolvo {

// A fake backend with the organization routes, a signed-in user and a client.
struct OrgBackendFixture {
    explicit OrgBackendFixture(BackendTimeouts timeouts = {}) {
        user = backend.addUser("ada@example.com", "pw-123456", "Ada");
        token = backend.issueTokens(user.id).accessToken;
        client = std::make_shared<AppDioClient>(backend.baseUrl(), clientSetup(timeouts));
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

    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    testkit::FakeUser user;
    std::string token;
    std::shared_ptr<AppDioClient> client;
};

}  // namespace tolvo
