/*
 * Offers named methods for sync events over an AppLogger held by value, so that call sites need
 * not repeat the category, function names or metadata keys. Code can use the instance from
 * shared() or construct one around another AppLogger. The methods are const and change no member,
 * which is what lets shared() hand out a const reference.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of cloud sync runs: coordinators, circuit breaker, retries, automatic commits and the sync state holder.
// Category "operations", component "Sync". Each method logs one event
// with a fixed message; none writes a secret.
class SyncLogger {
public:
    // The default argument is evaluated at each construction that omits it. explicit keeps an
    // AppLogger from turning into a SyncLogger unasked.
    explicit SyncLogger(AppLogger logger = AppLogger::shared().scoped("operations", "Sync"))
        : logger_(std::move(logger)) {}

    static const SyncLogger& shared();

    void logSyncStart(std::int64_t workspaceId, const std::string& syncType) const;
    void logSyncProgress(std::int64_t workspaceId, const std::string& phase, const std::string& detail) const;
    void logSyncSkipped(std::int64_t workspaceId, const std::string& reason) const;
    void logSyncComplete(std::int64_t workspaceId) const;
    void logSyncFailure(std::int64_t workspaceId, const LogError& error) const;
    void logAutoCommitDebug(const std::string& message, const LogMetadata& metadata) const;
    void logAutoCommitError(const LogError& error) const;
    void logBloc(const std::string& message, const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logBlocWarning(const std::string& message, const std::optional<LogError>& error = std::nullopt,
                        const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logCircuitBreaker(const std::string& message) const;
    void logCircuitBreakerDebug(const std::string& message,
                                const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logCircuitBreakerWarning(const std::string& message, const std::optional<LogError>& error = std::nullopt,
                                  const std::optional<LogMetadata>& metadata = std::nullopt) const;
    // A missing error is still recorded, as the text "null".
    void logRetryDebug(const std::string& message, const std::optional<LogError>& error = std::nullopt,
                       const std::optional<LogMetadata>& metadata = std::nullopt) const;
    // The message is fixed, so the metadata has to tell which operation ran out of retries.
    void logRetryWarning(const LogMetadata& metadata) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
