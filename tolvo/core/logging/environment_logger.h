/*
 * Declares the interface for reporting environment activity, grouped by the layer that calls it:
 * sync repository, offline-first repository, then state holders. Ids and counts are passed as
 * 64-bit integers, and optional arguments mark details that may be missing. The class owns one
 * scoped AppLogger and has no other state, so methods can be called in any sequence. Callers can
 * share one instance or construct their own.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of environments and their variables: the sync and offline-first repositories and the environment state
// holders. Category "config", component "Environment". Each method logs one event with a fixed message; none writes a
// secret.
class EnvironmentLogger {
public:
    // Taking the logger by value and moving it lets a caller hand over a temporary without an
    // extra copy. A caller can also pass an AppLogger with a different scope.
    explicit EnvironmentLogger(AppLogger logger = AppLogger::shared().scoped("config", "Environment"))
        : logger_(std::move(logger)) {}

    // The reference is const, which suffices because the logging methods are const.
    static const EnvironmentLogger& shared();

    // The environment sync repository
    void logSyncStarted(std::int64_t workspaceId) const;
    void logEncryptionKeyAvailable(std::int64_t workspaceId) const;
    void logEncryptionWarning(const std::string& message, const std::optional<LogError>& error = std::nullopt) const;
    void logSyncProgress(const std::string& phase, const std::string& detail) const;
    // Three counts of one type in a row: the compiler will not notice if the deleted environments
    // and deleted variables are swapped.
    void logPullProgress(std::int64_t environmentCount, std::int64_t deletedEnvs, std::int64_t deletedVars) const;
    void logEnvironmentUpserted(std::int64_t environmentId, bool inserted) const;
    void logDecryptionCompleted(std::int64_t environmentId, std::int64_t variableCount) const;
    void logVariableSyncStats(std::int64_t environmentId, std::int64_t added, std::int64_t updated) const;
    void logPushSkipped() const;
    void logPushCompleted(std::int64_t succeeded, std::int64_t failed) const;
    void logSyncWarning(const LogError& error) const;
    // The chrono type guards the unit: seconds and milliseconds convert to microseconds
    // implicitly, but nanoseconds need an explicit duration_cast because precision would be lost.
    // The record itself holds milliseconds.
    void logSyncCompleted(const std::string& summary, std::chrono::microseconds duration) const;
    void logSyncError(const std::string& phase, const LogError& error) const;
    void logCacheCleared(std::int64_t workspaceId) const;
    void logCurrentValueUpdated(std::int64_t variableId) const;
    // Omitting the second argument records the workspace with no environment id.
    void logActiveEnvironmentSet(std::int64_t workspaceId,
                                 std::optional<std::int64_t> environmentId = std::nullopt) const;
    // The offline-first environment repository
    void logOfflineOperation(const std::string& operation, const std::string& entity, std::int64_t entityId,
                             const std::optional<std::string>& detail = std::nullopt) const;
    void logOfflineOperationCompleted(const std::string& operation, const std::string& entity,
                                      std::int64_t entityId) const;
    void logEnvironmentSmartDeleted(std::int64_t environmentId, const std::string& reason) const;
    // The environment, variable and environment-sync state holders
    void logWorkspaceChanged(std::int64_t workspaceId) const;
    void logEnvironmentSwitched(std::int64_t environmentId) const;
    void logEnvironmentCreated(std::int64_t environmentId) const;
    void logEnvironmentUpdated(std::int64_t environmentId) const;
    void logEnvironmentDeleted(std::int64_t environmentId) const;
    void logVariableDeleted(std::int64_t variableId) const;
    void logVariableSkipped(const std::string& variableKey) const;
    void logBlocOperation(const std::string& bloc, const std::string& operation, const std::string& detail) const;
    void logBlocOperationCompleted(const std::string& detail) const;
    void logBlocError(const std::string& bloc, const std::string& operation, const LogError& error) const;
    void logOperationError(const LogError& error) const;
    void logSyncBlocStarted(std::int64_t workspaceId) const;
    // Takes free text, so adding a new debug line needs no new method.
    void logSyncBlocDebug(const std::string& message, const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logSyncBlocCompleted(std::int64_t workspaceId) const;
    void logSyncBlocFailed(std::int64_t workspaceId, const LogError& error) const;

private:
    // Held by value, so an instance does not depend on the lifetime of the AppLogger object passed
    // to its constructor.
    AppLogger logger_;
};

}  // namespace tolvo
