/*
 * Turns a preflight answer into directives for the pull that follows and carries out its side
 * effects. `apply` hands monitoring data on without waiting, but its future completes only after a
 * requested hard reset has ended, so the reset cannot empty content that the next pull has just
 * stored. Background steps hold copies of the database access, hooks and logger instead of the
 * handler, so they may outlive it.
 */
#include "services/sync_batch/preflight_directives.h"

#include <utility>

#include "common/text/ascii_case.h"
#include "log_shipping/loki_logger.h"

namespace tolvo {

PreflightDirectives PreflightDirectives::of(const std::optional<SyncPreflightResponse>& answer) {
    if (!answer || !answer->config) return {};
    const auto& config = *answer->config;
    // A hard reset implies a full pull, because an incremental one would not bring back the
    // emptied content. `forceHardReset` alone sets both fields; `forceFullSync` alone sets only
    // `fullPull`.
    return {.fullPull = config.forceFullSync || config.forceHardReset, .hardReset = config.forceHardReset};
}

// The lambdas reach the credential service and the log shipper only when called, so building the
// hooks touches neither.
MonitoringHooks MonitoringHooks::processDefaults() {
    MonitoringHooks hooks;
    hooks.processMonitoringData = [](const std::string& data) {
        return MonitoringCredentialService::instance().processMonitoringData(data);
    };
    hooks.reconfigure = [](const std::string& url, const std::string& password, const std::string& username) {
        return LokiLogger::reconfigure(url, password, username);
    };
    return hooks;
}

PreflightDirectiveHandler::PreflightDirectiveHandler(WorkspaceDatabaseGetter getter, MonitoringHooks hooks)
    : db_(std::move(getter)),
      hooks_(std::make_shared<const MonitoringHooks>(std::move(hooks))),
      logger_(AppLogger::shared().scoped("sync", "BatchSync")) {}

bool PreflightDirectiveHandler::applyLogLevel(const std::string& level) {
    const std::string lower = common::asciiLower(level);
    return lower == "trace" || lower == "debug" || lower == "info";
}

void PreflightDirectiveHandler::processMonitoringData(const std::optional<std::string>& monitoringData) const {
    if (!monitoringData || monitoringData->empty() || !hooks_->processMonitoringData) return;
    // The continuation shares ownership of the hooks, so they stay valid if the handler goes
    // before the credentials are ready.
    auto hooks = hooks_;
    try {
        hooks->processMonitoringData(*monitoringData).then([hooks](const std::optional<MonitoringConfig>& config) {
            if (!config || !config->isValid() || !hooks->reconfigure) return;
            // Needs its own try: the outer one covers starting the work, not a continuation that
            // runs later.
            try {
                hooks->reconfigure(config->lokiUrl, config->lokiPassword, config->lokiUsername);
            } catch (const std::exception&) {
                // Log shipping keeps its credentials.
            }
        });
    } catch (const std::exception&) {
        // Unreadable monitoring data changes nothing.
    }
}

Future<void> PreflightDirectiveHandler::performHardReset(std::int64_t workspaceId) const {
    // The reset blocks on the database, so it runs on a worker. The lambda itself returns only
    // success; an error in `done` comes from a throw inside it.
    return runInBackground([db = db_, workspaceId]() -> Result<std::monostate> {
               db()->resetWorkspaceContent(workspaceId);
               return std::monostate{};
           })
        .then([logger = logger_, workspaceId](const Result<std::monostate>& done) {
            if (!done) {
                logger.warning("Hard reset failed; continuing with a full pull",
                               {.function = "performHardReset",
                                .error = LogError(done.error()),
                                .metadata = LogMetadata{{"workspace_id", workspaceId}}});
            }
        });
}

Future<PreflightDirectives> PreflightDirectiveHandler::apply(const SyncPreflightResponse& answer,
                                                             std::int64_t workspaceId,
                                                             const SyncPhaseReport& onProgress) {
    if (answer.config) applyLogLevel(answer.config->logLevel);
    processMonitoringData(answer.monitoringData);
    const auto directives = PreflightDirectives::of(answer);
    if (!directives.hardReset) return makeReadyFuture(directives);
    if (onProgress) onProgress("resetting", "Resetting workspace data...");
    // The directives are the same whether or not the reset succeeded, so a failed reset is still
    // followed by a full pull.
    return performHardReset(workspaceId).then([directives] { return directives; });
}

}  // namespace tolvo
