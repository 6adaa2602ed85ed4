/*
 * Joins real key services to a fake backend, a temporary workspace database and a hand-moved
 * clock, so a test can rotate keys on the backend and follow them into memory and storage. A
 * bundle that `api` receives goes through the processWorkspaceData hook to `transport`, which
 * works on the same `manager` and `keys` the test inspects. The hierarchy cache and clock of
 * WorkspaceApiService are static, so two fixtures must not be alive at once: the second would take
 * over the clock, and either destructor would reset it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/encryption/encryption_events.h"
#include "core/encryption/encryption_manager.h"
#include "core/event_loop.h"
#include "core/events/org_access_event_bus.h"
#include "network/backend/app_dio_client.h"
#include "network/workspace/workspace_api_service.h"
#include "services/sync_keys/field_encryptor.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_key_routes.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// Every encryption event published while it lives, as text.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> texts;
    // Declared last, so the mutex and the vector exist before the listener can run and outlive the
    // subscription.
    Subscription subscription = EncryptionEventBus::instance().listen([this](const EncryptionEvent& e) {
        std::lock_guard lock(mutex);
        texts.push_back(toString(e));
    });

    std::vector<std::string> take() {
        // Drains before locking because the listener takes the same mutex; an event delivered on
        // this thread under the lock would deadlock.
        drainEvents();
        std::lock_guard lock(mutex);
        // Leaves the log empty, so a second take() answers only what was published in between.
        return std::exchange(texts, {});
    }
};

// The whole key path of one signed-in user: the fake backend sealing keys,
// the workspace endpoints over loopback HTTP, a real workspace database for
// the stored versions, and the key services on a fake clock.
struct KeyPathFixture {
    static constexpr std::int64_t workspaceId = 41;
    static constexpr const char* secretHash = "5f2e0dee8b5e29bbfa3a7ef619295b7030304de44837eda27d3e04886b100de9";

    KeyPathFixture() {
        // The cache is static, so an answer cached by an earlier test could otherwise hide a
        // request this test counts.
        WorkspaceApiService::clearHierarchyCache();
        WorkspaceApiService::setClock(
            [this] { return std::chrono::steady_clock::time_point(clock.now().time_since_epoch()); });
        user = backend.addUser("ada@example.com", "pw-123456", "Ada");
        token = backend.issueTokens(user.id).accessToken;
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        auto client = std::make_shared<AppDioClient>(backend.baseUrl(), setup);
        WorkspaceKeyHooks hooks;
        hooks.clientSecretHash = [] { return std::string(secretHash); };
        hooks.currentUserId = [id = user.id] { return std::optional<std::int64_t>(id); };
        hooks.processWorkspaceData = [this](const std::string& t, const std::string& data, std::int64_t u,
                                            std::int64_t w) { transport.processWorkspaceData(t, data, u, w); };
        api = std::make_shared<WorkspaceApiService>(client, hooks);
        // `transport` takes `keys` in its constructor, so the link back can only be set once both
        // exist.
        keys.setTransportKeyService(&transport);
        wire();
    }
    ~KeyPathFixture() {
        WorkspaceApiService::clearHierarchyCache();
        // The clock function captured `this`, so it has to be dropped before the fixture is gone.
        WorkspaceApiService::setClock({});
    }

    WorkspaceKeyStorage storage() {
        // The callbacks hold their own shared pointer, so the database stays open as long as a
        // copy of the storage does.
        auto database = db;
        WorkspaceKeyStorage s;
        s.storeVersions = [database](std::int64_t ws, const auto& versions, std::int64_t current) {
            database->storeEncryptionKeyVersions(ws, versions, current);
        };
        s.loadKey = [database](std::int64_t ws) { return database->getEncryptionKey(ws); };
        s.loadVersion = [database](std::int64_t ws, std::int64_t version) -> std::optional<Bytes> {
            auto row = database->getEncryptionKeyByVersion(ws, version);
            return row ? std::optional(row->encryptedKey) : std::nullopt;
        };
        s.listVersions = [database](std::int64_t ws) { return database->getAvailableKeyVersions(ws); };
        return s;
    }

    void wire() { keys.initialize({token, api, nullptr, storage(), user.id}); }

    // A value as another client of the workspace would have encrypted it.
    std::string encryptedWith(std::int64_t version, const std::string& plain) {
        // A separate manager keeps the key out of `manager`; the code under test still has to
        // obtain it by itself.
        EncryptionManager other;
        other.setKey(workspaceId, fakeKeys.key(workspaceId, version), version);
        return other.encrypt(plain, workspaceId);
    }

    void passCooldown() { clock.advance(std::chrono::seconds(301)); }

    // Members are built in this order, and later ones take references to earlier ones: `backend`
    // before `fakeKeys`, `clock` before `manager`, both before `keys` and `transport`. Reordering
    // them would hand out references to objects not yet constructed.
    testkit::FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    testkit::FakeWorkspaceKeys fakeKeys{backend};
    testkit::FakeUser user;
    std::string token;
    FakeClock clock;
    WorkspaceFixture files;
    std::shared_ptr<WorkspaceDatabase> db = files.open();
    EncryptionManager manager{clock};
    WorkspaceKeyService keys{manager, clock};
    TransportKeyService transport{[] { return makeReadyFuture(std::string(secretHash)); }, manager, keys, clock};
    FieldEncryptor fields{keys, manager};
    std::shared_ptr<WorkspaceApiService> api;
};

}  // namespace tolvo::testing
