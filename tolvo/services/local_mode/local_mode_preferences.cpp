/*
 * Keeps the decision about the import as two independent stored values, a deferral end in
 * milliseconds and a skipped flag, so changing one leaves the other alone.
 */
#include "services/local_mode/local_mode_preferences.h"

namespace tolvo {

void LocalModePreferences::deferImport() {
    // kDeferral is in seconds: 604800 s becomes 604800000 ms, added to the current time.
    const auto until = clock_.nowMs() + std::chrono::duration_cast<std::chrono::milliseconds>(kDeferral).count();
    store_.setInt(kDeferredUntilKey, until);
}

std::optional<Clock::TimePoint> LocalModePreferences::getImportDeferredUntil() const {
    const auto stored = store_.getInt(kDeferredUntilKey);
    if (!stored) return std::nullopt;
    return Clock::TimePoint(std::chrono::milliseconds(*stored));
}

bool LocalModePreferences::isImportDeferred() const {
    const auto until = getImportDeferredUntil();
    // No stored time means not deferred, and at the exact end time the deferral is already over.
    return until && clock_.now() < *until;
}

void LocalModePreferences::clearDeferral() {
    store_.remove(kDeferredUntilKey);
}

void LocalModePreferences::setSkippedLocalImport(bool skipped) {
    store_.setBool(kSkippedKey, skipped);
}

bool LocalModePreferences::hasSkippedLocalImport() const {
    return store_.getBool(kSkippedKey).value_or(false);
}

void LocalModePreferences::clearAll() {
    store_.remove(kSkippedKey);
    store_.remove(kDeferredUntilKey);
}

}  // namespace tolvo
