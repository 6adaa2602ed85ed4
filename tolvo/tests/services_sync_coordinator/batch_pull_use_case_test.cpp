// A pull first waits on a database worker for the workspace's cursor. The application may be
// destroyed meanwhile (sign-out, quitting, the next test's application in the same process); the
// pull then ends there, and the API's key hooks, which reach the application's freed key
// services, are not called.
#include <gtest/gtest.h>

#include "repository/common/workspace_database_getter.h"
#include "services/sync_coordinator/batch_pull_use_case.h"
#include "testing/event_loop_wait.h"
#include "tests/services_sync_batch/sync_batch_fixture.h"

namespace tolvo::testing {
namespace {

struct PullWhoseApplicationGoes : SyncBatchTest {
    // The application's key services, which the API's hooks call into; they go with it.
    struct KeyServices {
        std::vector<std::string> calls;
    };
    std::unique_ptr<KeyServices> keyServices = std::make_unique<KeyServices>();
    std::vector<std::string> hookCalls;  // outlives the application
    std::shared_ptr<BatchSyncApiService> api;
    std::shared_ptr<EntityBatchApplier> applier;
    std::unique_ptr<BatchPullUseCase> pull;

    void SetUp() override {
        SyncBatchTest::SetUp();
        KeyServices* services = keyServices.get();
        BatchPullKeyHooks h;
        h.clientSecretHash = [this, services] {
            hookCalls.push_back("hash");
            services->calls.push_back("hash");
            return makeReadyFuture(Result<std::string>(std::string(64, 'c')));
        };
        h.currentUserId = [this] { return std::optional<std::int64_t>(user.id); };
        api = makeApi(h);
        const auto getter = fixedWorkspaceDatabase(db);
        applier = std::make_shared<EntityBatchApplier>(getter, EntityBatchApplierOptions{.clock = &clock});
        pull = std::make_unique<BatchPullUseCase>(api, applier, LocalSyncDataSource(getter));
    }

    // What the application built goes, and the key services its hooks reach with it.
    void applicationGoes() {
        pull.reset();
        applier.reset();
        api.reset();
        keyServices.reset();
    }
};

TEST_F(PullWhoseApplicationGoes, WhileItsCursorIsReadItEndsBeforeSending) {
    const auto pulled = pull->call(token, false, {}, kWorkspace);
    applicationGoes();
    ASSERT_TRUE(
        runEventLoopUntil([&] { return (pulled.isReady() || pulled.isCancelled()) && nothingLeftToRun(); }, 60000));
    if (pulled.isReady() && !pulled.hasError()) {
        EXPECT_FALSE(pulled.value().has_value());
    }
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_TRUE(backend.requestsTo("GET", "/api/v1/workspaces/1/sync/batch-pull").empty());
}

}  // namespace
}  // namespace tolvo::testing
