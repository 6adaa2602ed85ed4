#pragma once

#include <chrono>
#include <optional>

#include "core/clock.h"
#include "core/preferences_store.h"

namespace tolvo {

// What the user decided about importing the local-mode data after signing in: declined for
// good, or put off for seven days.
class LocalModePreferences {
public:
    static constexpr const char* kDeferredUntilKey = "local_mode_import_deferred_until";
    static constexpr const char* kSkippedKey = "local_mode_has_skipped_import";
    static constexpr std::chrono::seconds kDeferral{604800};

    explicit LocalModePreferences(PreferencesStore& store, const Clock& clock = Clock::system())
        : store_(store), clock_(clock) {}

    void deferImport();
    bool isImportDeferred() const;
    std::optional<Clock::TimePoint> getImportDeferredUntil() const;
    void clearDeferral();
    void setSkippedLocalImport(bool skipped);
    bool hasSkippedLocalImport() const;
    void clearAll();

private:
    PreferencesStore& store_;
    const Clock& clock_;
};

}  // namespace tolvo
