/*
 * Translates between the types of neighbouring subsystems: environment variables and request
 * settings are read through their repositories, and a coordinator's sync result is reduced to a
 * flag and a text.
 */
#include "app/service_adapters.h"

namespace tolvo {

Result<std::vector<EnvironmentValue>> EnvironmentRepositoryVariables::getVariablesForEnvironment(
    std::int64_t environmentId) {
    try {
        std::vector<EnvironmentValue> values;
        for (const auto& v : environments_->getVariablesForEnvironment(environmentId)) {
            // A variable without a stored visibility counts as visible.
            values.push_back(EnvironmentValue{v.variableKey, v.initialValue, v.currentValue, v.visible.value_or(true)});
        }
        return values;
    } catch (const std::exception& e) {
        // Exceptions from the repository stop here and reach the caller as a failed Result.
        return fail("environment", e.what());
    }
}

RequestSettingsModel RequestSettingsSource::getEffectiveSettings(std::optional<std::int64_t> collectionId,
                                                                 std::optional<std::int64_t> requestId,
                                                                 std::optional<std::int64_t> workspaceId) {
    return settings_->getEffectiveSettings(
        EffectiveSettingsQuery{.collectionId = collectionId, .requestId = requestId, .workspaceId = workspaceId});
}

Future<Result<InitialSyncOutcome>> CoordinatorSyncStarter::performInitialSync(std::int64_t workspaceId) {
    return coordinator_.performInitialSync(workspaceId).then([](const SyncCoordinatorResult& result) {
        // Statuses other than success become ok = false inside a Result that still holds a value,
        // so callers must check the flag too.
        const bool ok = result.status == SyncCoordinatorResultStatus::success;
        return Result<InitialSyncOutcome>(InitialSyncOutcome{ok, result.message.value_or("")});
    });
}

}  // namespace tolvo
