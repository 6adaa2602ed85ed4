#pragma once

#include <string>

#include "core/preferences_store.h"
#include "core/update/platform_updater.h"

namespace tolvo {

// Sets up the updater: feed URL, feed key, and hourly background checks
// unless the user switched automatic checks off. Never fails for its caller;
// problems go to the console diagnostics ("[AutoUpdate] ...").
class AutoUpdateService {
public:
    static constexpr const char* kAutoUpdateKey = "auto_update_enabled";

    AutoUpdateService(PlatformUpdater& updater, PreferencesStore& preferences, std::string feedUrl = defaultFeedUrl(),
                      std::string feedPublicKey = defaultFeedPublicKey());

    // The process-wide service on the application's updater and settings.
    static AutoUpdateService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(AutoUpdateService* object);

    void initialize();
    void checkForUpdates();
    void setAutoCheckEnabled(bool enabled);

    bool isInitialized() const { return initialized_; }
    bool autoCheckEnabled() const { return autoCheck_; }

    // <release server>stable/appcast.xml and the feed key, from the build settings.
    static std::string defaultFeedUrl();
    static std::string defaultFeedPublicKey();

private:
    void applySchedule();

    PlatformUpdater& updater_;
    PreferencesStore& preferences_;
    std::string feedUrl_;
    std::string feedPublicKey_;
    bool initialized_ = false;
    bool autoCheck_ = true;
};

}  // namespace tolvo
