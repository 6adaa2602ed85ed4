#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/logging/sync_logger.h"
#include "services/sync_batch/batch_push_use_case.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "services/sync_batch/preflight_directives.h"
#include "services/sync_coordinator/batch_pull_use_case.h"
#include "services/sync_coordinator/batch_sync_runner.h"

namespace tolvo {

struct BatchSyncUseCaseParts {
    std::shared_ptr<BatchSyncApiService> api;
    std::shared_ptr<BatchPullUseCase> pull;
    std::shared_ptr<BatchPushUseCase> push;
    // Log level, monitoring data, hard reset and full pull of a preflight that granted access;
    // required.
    std::shared_ptr<PreflightDirectiveHandler> directives;
    // Runner-preset steps; a failure there never fails the run. Skipped when empty.
    std::function<Future<Result<void>>(const std::string& token, bool fullSync, std::int64_t workspaceId)>
        pullRunnerPresets;
    std::function<Future<Result<void>>(const std::string& token, std::int64_t workspaceId)> pushRunnerPresets;
    Clock* clock = nullptr;  // required
    SyncLogger logger;
};

// One sync run of a workspace, in this order: preflight and its directives
// (hard reset, full pull, monitoring data), pull, push (unless pull-only),
// runner presets. Errors of the pull and the push fail the run.
class BatchSyncUseCase : public BatchSyncRunner {
public:
    // Why a run stops when the preflight grants no access (a removed member, for one).
    static constexpr const char* kNoAccessMessage = "You don't have permission to access this workspace.";

    // Throws std::invalid_argument when the directive handler or clock is missing.
    explicit BatchSyncUseCase(BatchSyncUseCaseParts parts);

    Future<Result<BatchSyncResult>> call(const std::string& accessToken, bool pullOnly,
                                         BatchSyncProgressCallback onProgress, std::int64_t workspaceId) override;

private:
    struct Run;

    Future<Result<BatchSyncResult>> afterPreflight(std::shared_ptr<Run> run,
                                                   const Result<SyncPreflightResponse>& answer);
    Future<Result<BatchSyncResult>> pullStep(std::shared_ptr<Run> run);
    Future<Result<BatchSyncResult>> pushStep(std::shared_ptr<Run> run);
    Future<Result<BatchSyncResult>> runnerPresetSteps(std::shared_ptr<Run> run);
    Result<BatchSyncResult> finish(const std::shared_ptr<Run>& run);

    BatchSyncUseCaseParts parts_;
    Clock& clock_;
    // A run's next step does not start once the use case is gone (the application shut down
    // while its sync was under way): its future is cancelled instead.
    std::unique_ptr<QObject> lifetime_ = std::make_unique<QObject>();
};

}  // namespace tolvo
