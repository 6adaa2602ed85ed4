/*
 * Passes the build's feed URL and key and the user's stored preference to the updater, which does
 * the actual checking. initialize() sets the address and key before it applies the schedule,
 * because applying it may start a check at once. Later changes of the switch go through the same
 * scheduling step. The entry points catch standard exceptions and turn them into console lines, so
 * callers need no handling of their own.
 */
#include "core/update/auto_update_service.h"

#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <memory>

#include "core/installed_instance.h"
#include "core/logging/console_diagnostics.h"
#include "core/platform/update_installer.h"
#include "core/platform_info.h"
#include "core/settings_preferences_store.h"
#include "core/update/appcast_updater.h"

namespace tolvo {

AutoUpdateService::AutoUpdateService(PlatformUpdater& updater, PreferencesStore& preferences, std::string feedUrl,
                                     std::string feedPublicKey)
    : updater_(updater),
      preferences_(preferences),
      feedUrl_(std::move(feedUrl)),
      feedPublicKey_(std::move(feedPublicKey)) {}

AutoUpdateService& AutoUpdateService::instance() {
    // An installed object wins; the function-local statics below are built only when a call finds
    // none. The service keeps references to the preferences and the updater, so both must be
    // constructed before it and destroyed after it, which this order of declaration ensures.
    if (auto* installed = InstalledInstance<AutoUpdateService>::installed()) return *installed;
    static SettingsPreferencesStore preferences;
    static AppcastUpdater updater(
        buildPackageInfo().version, std::make_shared<UnavailableUpdateInstaller>(),
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString()) /
            "tolvo-updates");
    static AutoUpdateService service(updater, preferences);
    return service;
}

void AutoUpdateService::install(AutoUpdateService* object) {
    InstalledInstance<AutoUpdateService>::install(object);
}

std::string AutoUpdateService::defaultFeedUrl() {
    return std::string(TOLVO_RELEASE_BASE_URL) + "stable" + "/appcast.xml";
}

std::string AutoUpdateService::defaultFeedPublicKey() {
    return TOLVO_UPDATE_FEED_PUBLIC_KEY;
}

void AutoUpdateService::applySchedule() {
    if (autoCheck_) {
        // The interval is in seconds, so this is hourly. The extra background check runs now, so
        // that the first one does not wait an hour.
        updater_.setAutomaticCheckInterval(3600);
        updater_.checkForUpdates(true);
    } else {
        updater_.setAutomaticCheckInterval(0);
    }
}

void AutoUpdateService::initialize() {
    // The flag is set only after all steps have run, so a call that ended in an exception can be
    // repeated, while one after a success does nothing.
    if (initialized_) return;
    try {
        // A preference that was never stored counts as switched on.
        autoCheck_ = preferences_.getBool(kAutoUpdateKey).value_or(true);
        updater_.setAppcastUrl(feedUrl_);
        if (auto applied = updater_.setEdDsaPublicKey(feedPublicKey_)) {
            consoleDiagnostic("[AutoUpdate] EdDSA pub key applied");
        } else {
            // Without a key every update is refused at verification.
            consoleDiagnostic("[AutoUpdate] EdDSA pub key rejected: " + applied.error().message);
        }
        applySchedule();
        initialized_ = true;
        consoleDiagnostic(std::string("[AutoUpdate] Initialized — env: Production, autoCheck: ") +
                          (autoCheck_ ? "true" : "false") + ", feed: " + feedUrl_);
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("[AutoUpdate] Initialization failed: ") + e.what());
    }
}

void AutoUpdateService::checkForUpdates() {
    try {
        updater_.checkForUpdates(false);
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("[AutoUpdate] Check failed: ") + e.what());
    }
}

void AutoUpdateService::setAutoCheckEnabled(bool enabled) {
    try {
        // applySchedule() reads this flag, so it must be set first.
        autoCheck_ = enabled;
        preferences_.setBool(kAutoUpdateKey, enabled);
        applySchedule();
        consoleDiagnostic(std::string("[AutoUpdate] Auto-check ") + (enabled ? "enabled" : "disabled"));
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("[AutoUpdate] Failed to update setting: ") + e.what());
    }
}

}  // namespace tolvo
