#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of the cookie jar: repository, manager state holder, matching, parsing, validation, statistics, import,
// maintenance and the cookie cache. Its own keys are lower camel case. Category "network", component "Cookie". Each
// method logs one event with a fixed message; none writes a secret.
class CookieLogger {
public:
    explicit CookieLogger(AppLogger logger = AppLogger::shared().scoped("network", "Cookie"))
        : logger_(std::move(logger)) {}

    static const CookieLogger& shared();

    void logFetch(std::optional<std::int64_t> workspaceId = std::nullopt,
                  std::optional<std::int64_t> count = std::nullopt) const;
    void logEnabledStatusChanged(std::int64_t cookieId, bool enabled) const;
    void logOperationError(const std::string& operation, const LogError& error) const;
    void logBlocEvent(const std::string& event, const LogMetadata& metadata) const;
    void logBlocError(const std::string& handler, const LogError& error,
                      const std::optional<std::string>& stackTrace = std::nullopt) const;
    void logMatchingError(const std::string& operation, const LogError& error) const;
    void logParseError(const std::string& detail, const std::optional<LogError>& error = std::nullopt) const;
    void logValidationError(const LogError& error) const;
    void logStatisticsError(const LogError& error) const;
    void logCacheError(const LogError& error) const;
    void logImportCompleted(std::int64_t count, const std::string& source) const;
    void logMaintenanceStarted(const std::string& task) const;
    void logMaintenanceCompleted(const std::string& task,
                                 const std::optional<LogMetadata>& results = std::nullopt) const;
    void logExpiredRemoved(std::int64_t count) const;
    void logHealthCheck(const LogMetadata& metadata) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
