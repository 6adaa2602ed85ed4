#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/timer.h"
#include "network/backend/app_dio_client.h"
#include "services/runner_preset_sync/runner_preset_sync_records.h"

namespace tolvo {

struct RunnerPresetSyncApiSetup {
    TimerFactory* timers = nullptr;  // waits between attempts; required
    const Clock* clock = nullptr;    // the reading time of pulled dates; required
};

// The two calls of the runner preset sync protocol over the backend client, each one exchange
// and its reading repeated under the retry manager. Failures carry the sync's markers:
// "status code: N" for answers of 500 and above (and the expired cursor), "SocketException" /
// "TimeoutException" when no answer came, "Invalid response" for a body that cannot be read.
class RunnerPresetSyncApi {
public:
    static constexpr int pushAttempts = 2;
    static constexpr int pullAttempts = 3;
    static constexpr const char* expiredCursorCode = "cursor_expired";

    // Throws std::invalid_argument when the timers or clock are missing.
    RunnerPresetSyncApi(std::shared_ptr<AppDioClient> client, RunnerPresetSyncApiSetup setup);

    // Any answer below 500 is read, whatever its status.
    Future<Result<RunnerPresetPushResponseData>> runnerPresetBatchSync(const std::string& accessToken,
                                                                       const RunnerPresetBatchSyncRequest& request,
                                                                       std::int64_t workspaceId);
    // A 410 answer is not read: it fails with `expiredCursorCode`.
    Future<Result<RunnerPresetPullResponseData>> runnerPresetBatchPull(const std::string& accessToken,
                                                                       std::int64_t since, std::int64_t workspaceId);

    static bool isExpiredCursor(const Error& error) { return error.code == expiredCursorCode; }

private:
    std::shared_ptr<AppDioClient> client_;
    TimerFactory& timers_;
    const Clock& clock_;
};

}  // namespace tolvo
