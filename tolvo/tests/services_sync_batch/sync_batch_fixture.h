#pragma once

#include <gtest/gtest.h>

#include <QThreadPool>
#include <memory>
#include <string>

#include "core/encryption/encryption_manager.h"
#include "core/event_loop.h"
#include "core/events/org_access_event_bus.h"
#include "network/backend/app_dio_client.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_sync_routes.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

inline constexpr std::int64_t kWorkspace = 1;

// A fake backend with the sync routes and workspace 1 (user Ada, editor), a
// client for her, a real workspace database holding workspaces 1 and 2, and
// key hooks that record what the pull hands them.
struct SyncBatchTest : TwoWorkspacesTest {
    testkit::FakeBackend backend;
    testkit::FakeSyncServer server{backend};
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    testkit::FakeUser user = backend.addUser("ada@example.com", "pw-123456", "Ada");
    std::string token = backend.issueTokens(user.id).accessToken;
    std::shared_ptr<AppDioClient> client = makeClient();
    FakeClock clock;
    EncryptionManager keys{clock};
    E2EFieldCryptoImpl crypto{keys};
    std::vector<std::string> keyLog;  // "keys:<data>" and "decrypt" in call order

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        server.addWorkspace(kWorkspace);
        server.addMember(kWorkspace, user.id, "editor");
    }

    std::shared_ptr<AppDioClient> makeClient() {
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        return std::make_shared<AppDioClient>(backend.baseUrl(), setup);
    }

    BatchPullKeyHooks hooks() {
        BatchPullKeyHooks h;
        h.clientSecretHash = [] { return makeReadyFuture(Result<std::string>(std::string(64, 'c'))); };
        h.currentUserId = [this] { return std::optional<std::int64_t>(user.id); };
        h.processWorkspaceData = [this](const std::string&, const std::string& data, std::int64_t, std::int64_t) {
            keyLog.push_back("keys:" + data);
            if (data == "broken") return makeReadyFuture(Result<void>(fail("transport_key", "cannot open")));
            return makeReadyFuture(Result<void>());
        };
        h.decryptBatchPull = [this](Json payload, std::int64_t) {
            keyLog.push_back("decrypt");
            for (auto& r : payload["requests"]) r["name"] = "opened " + r.value("name", std::string());
            return makeReadyFuture(std::move(payload));
        };
        return h;
    }

    std::shared_ptr<BatchSyncApiService> makeApi(BatchPullKeyHooks h) {
        return std::make_shared<BatchSyncApiService>(
            client, BatchSyncApiSetup{.keys = std::move(h), .crypto = &crypto, .timers = &clock});
    }

    // A node marked for push with the given pending operation.
    std::int64_t pending(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent,
                         const std::string& op = "create", std::int64_t workspace = kWorkspace,
                         std::optional<std::string> requestJson = std::nullopt) {
        auto row = nodeRow(id, workspace, type, parent);
        row.syncStatus = std::string("pending_push");
        row.pendingSyncOperation = op;
        if (requestJson) row.requestJson = requestJson;
        db->nodes().insert(row);
        return id;
    }

    std::optional<db::Node> node(std::int64_t id) { return db->getNodeIncludingDeleted(id); }

    // A local rename on one device, marked for push as an edit would be.
    static void rename(WorkspaceDatabase& database, std::int64_t id, const std::string& name) {
        database.database().execute(
            "UPDATE nodes SET name = ?, sync_status = 'pending_push', pending_sync_operation = 'update', "
            "updated_at = updated_at + 1 WHERE id = ?",
            {name, id});
    }
};

// True when nothing is left to run: no worker of the shared pool is busy (requests and database
// work run there) and what they posted to the loop has been delivered.
inline bool nothingLeftToRun() {
    if (QThreadPool::globalInstance()->activeThreadCount() > 0) return false;
    drainEvents();  // what the workers posted before they finished, and what that starts
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

// Runs the event loop until the future is ready. The fake clock moves on (so that a retry's wait
// passes) only once nothing else is left to run, however long the work in flight takes.
template <class T>
const T& settle(const Future<T>& future, FakeClock& clock) {
    while (!future.isReady()) {
        // The limit is a safety net against work that never ends; time passes then all the same.
        runEventLoopUntil([&] { return future.isReady() || nothingLeftToRun(); }, 60000);
        if (!future.isReady()) clock.advance(std::chrono::seconds(2));
    }
    return future.value();
}

}  // namespace tolvo::testing
