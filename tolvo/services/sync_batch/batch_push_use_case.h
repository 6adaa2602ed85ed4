#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/future.h"
#include "core/lifetime.h"
#include "core/logging/app_logger.h"
#include "data/tables/nodes_table.h"
#include "repository/common/workspace_database_getter.h"
#include "services/sync/sync_entity_format.h"
#include "services/sync_batch/batch_push_records.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "services/sync_batch/local_sync_data_source.h"

namespace tolvo {

// Progress of a pull or push step: a message with optional (current, total).
using SyncStepProgress = std::function<void(const std::string& message, std::optional<std::int64_t> current,
                                            std::optional<std::int64_t> total)>;

// The push step of a sync run: sends the workspace's collections, folders and
// requests marked "pending_push" (parents before children, deletions of
// children before their parents) in chunks of 200 and records each verdict.
// An accepted change marks its node synced (or removes a deleted one); a
// rejected or unsent change leaves its node marked for the next run.
class BatchPushUseCase {
public:
    static constexpr std::size_t chunkSize = 200;

    BatchPushUseCase(std::shared_ptr<BatchSyncApiService> api, WorkspaceDatabaseGetter getter);

    // Fails when a chunk cannot be sent; chunks recorded before stay recorded.
    Future<Result<BatchPushResult>> call(const std::string& accessToken, SyncStepProgress onProgress,
                                         std::int64_t workspaceId);

    // The changes of the pushed nodes, in the order they are sent.
    static std::vector<BatchPushChange> buildChanges(const std::vector<db::Node>& kept, const NodesById& known);
    // Parents first; folders caught in a parent cycle last, in list order.
    static std::vector<db::Node> sortFoldersByHierarchy(const std::vector<db::Node>& folders);
    static std::vector<std::vector<BatchPushChange>> chunked(const std::vector<BatchPushChange>& changes);

private:
    struct Plan {
        std::vector<BatchPushChange> changes;
        std::size_t keptCount = 0;
        std::map<std::int64_t, db::DateTime> readAt;  // updated_at of each node when its change was built
    };
    struct Run;
    // What the steps on workers use. They hold it, never the use case: a push answered after
    // the application has gone must not reach the use case that went with it.
    struct Store {
        WorkspaceDatabaseAccess db;
        LocalSyncDataSource status;
        AppLogger logger;
    };

    static Plan plan(const Store& store, std::int64_t workspaceId);
    // Records one chunk's verdicts in one transaction; adds to `run`'s counts.
    static void record(const Store& store, Run& run, const std::vector<BatchPushChange>& chunk,
                       const BatchPushResponse& answer);
    void sendNext(const std::shared_ptr<Run>& run);

    std::shared_ptr<BatchSyncApiService> api_;
    std::shared_ptr<const Store> store_;
    // The server's answers come on the event loop: the next step starts only while the use case
    // lives, and once it has gone the run's future is cancelled.
    Lifetime lifetime_;
};

}  // namespace tolvo
