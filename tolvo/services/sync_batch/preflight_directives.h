#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/logging/app_logger.h"
#include "core/security/monitoring_credential_service.h"
#include "repository/common/workspace_database_getter.h"
#include "services/sync_batch/sync_preflight_response.h"

namespace tolvo {

// What the preflight asks of the run that follows it.
struct PreflightDirectives {
    bool fullPull = false;   // ignore the stored cursor and pull everything
    bool hardReset = false;  // empty the workspace's local content before the pull

    // No answer (the preflight failed) or no config: an incremental pull and no reset.
    static PreflightDirectives of(const std::optional<SyncPreflightResponse>& answer);
    bool operator==(const PreflightDirectives&) const = default;
};

// Where delivered monitoring credentials go: the credential service that
// decrypts them and the log shipper that switches to them.
struct MonitoringHooks {
    std::function<Future<std::optional<MonitoringConfig>>(const std::string& monitoringData)> processMonitoringData;
    std::function<Future<void>(const std::string& url, const std::string& password, const std::string& username)>
        reconfigure;

    // The process-wide credential service and log shipper.
    static MonitoringHooks processDefaults();
};

using SyncPhaseReport = std::function<void(const std::string& phase, const std::string& message)>;

// Carries out the directives of a preflight that granted access.
class PreflightDirectiveHandler {
public:
    // Empty hooks drop delivered monitoring data.
    PreflightDirectiveHandler(WorkspaceDatabaseGetter getter, MonitoringHooks hooks);

    // Log level, monitoring data (not awaited) and, when asked, the hard reset
    // (reported as "resetting", awaited, its failure ignored). Answers the
    // directives for the pull. Never fails.
    Future<PreflightDirectives> apply(const SyncPreflightResponse& answer, std::int64_t workspaceId,
                                      const SyncPhaseReport& onProgress = {});

    // True for "trace", "debug" and "info" (any case); nothing depends on it yet.
    static bool applyLogLevel(const std::string& level);
    // Hands non-empty monitoring data on without waiting; every failure is dropped.
    void processMonitoringData(const std::optional<std::string>& monitoringData) const;
    // Deletes the workspace's content (not the workspace, not its keys). A failure is logged and ignored.
    Future<void> performHardReset(std::int64_t workspaceId) const;

private:
    WorkspaceDatabaseAccess db_;
    std::shared_ptr<const MonitoringHooks> hooks_;
    AppLogger logger_;
};

}  // namespace tolvo
