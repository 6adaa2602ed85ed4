#include "services/environment_sync/environment_sync_result.h"

#include <tuple>
#include <vector>

namespace tolvo {

namespace {

// "Environments: +2, -1" from one kind's counts, empty when all are 0.
std::string countsPart(const char* label, std::int64_t added, std::int64_t updated, std::int64_t deleted) {
    std::vector<std::string> items;
    if (added > 0) items.push_back("+" + std::to_string(added));
    if (updated > 0) items.push_back("~" + std::to_string(updated));
    if (deleted > 0) items.push_back("-" + std::to_string(deleted));
    if (items.empty()) return "";
    std::string out = std::string(label) + ": ";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

}  // namespace

EnvironmentSyncResult EnvironmentSyncResult::succeeded(Duration duration, const EnvironmentSyncCounts& c,
                                                       const Clock& clock) {
    EnvironmentSyncResult r;
    r.success = true;
    r.envAdded = c.envAdded;
    r.envUpdated = c.envUpdated;
    r.envDeleted = c.envDeleted;
    r.varAdded = c.varAdded;
    r.varUpdated = c.varUpdated;
    r.varDeleted = c.varDeleted;
    r.duration = duration;
    r.timestamp = clock.now();
    return r;
}

EnvironmentSyncResult EnvironmentSyncResult::failure(std::optional<Duration> duration,
                                                     std::optional<std::string> errorMessage, bool isOffline,
                                                     const Clock& clock) {
    EnvironmentSyncResult r;
    r.isOffline = isOffline;
    r.errorMessage = std::move(errorMessage);
    r.duration = duration;
    r.timestamp = clock.now();
    return r;
}

EnvironmentSyncResult EnvironmentSyncResult::skippedWith(std::optional<std::string> reason, const Clock& clock) {
    EnvironmentSyncResult r;
    r.success = true;
    r.skipped = true;
    r.skipReason = std::move(reason);
    r.timestamp = clock.now();
    return r;
}

std::optional<std::int64_t> EnvironmentSyncResult::durationMs() const {
    if (!duration) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(*duration).count();
}

bool EnvironmentSyncResult::hasChanges() const {
    return envAdded > 0 || envUpdated > 0 || envDeleted > 0 || varAdded > 0 || varUpdated > 0 || varDeleted > 0;
}

std::string EnvironmentSyncResult::summary() const {
    if (!success) return errorMessage.value_or("Sync failed");
    if (skipped) return skipReason.value_or("Sync skipped");
    if (!hasChanges()) return "Already up to date";
    const std::string envs = countsPart("Environments", envAdded, envUpdated, envDeleted);
    const std::string vars = countsPart("Variables", varAdded, varUpdated, varDeleted);
    if (envs.empty()) return vars;
    if (vars.empty()) return envs;
    return envs + " | " + vars;
}

std::string EnvironmentSyncResult::toString() const {
    const std::string ms = durationMs() ? std::to_string(*durationMs()) : "null";
    auto n = [](std::int64_t v) { return std::to_string(v); };
    return std::string("EnvironmentSyncResult(success: ") + boolText(success) + ", skipped: " + boolText(skipped) +
           ", isOffline: " + boolText(isOffline) + ", envAdded: " + n(envAdded) + ", envUpdated: " + n(envUpdated) +
           ", envDeleted: " + n(envDeleted) + ", varAdded: " + n(varAdded) + ", varUpdated: " + n(varUpdated) +
           ", varDeleted: " + n(varDeleted) + ", duration: " + ms + "ms)";
}

bool EnvironmentSyncResult::operator==(const EnvironmentSyncResult& o) const {
    auto fields = [](const EnvironmentSyncResult& r) {
        return std::tie(r.success, r.skipped, r.isOffline, r.envAdded, r.envUpdated, r.envDeleted, r.varAdded,
                        r.varUpdated, r.varDeleted, r.errorMessage, r.skipReason, r.timestamp, r.unsentForMissingKey);
    };
    return fields(*this) == fields(o);
}

}  // namespace tolvo
