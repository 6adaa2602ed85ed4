/*
 * Runs the start-up steps that settle the backend environment, read the Windows build number and
 * start remote logging. The environment result is meant to be known first, because log shipping
 * takes it as its `production` flag. Log shipping catches whatever is thrown on its way, so it
 * cannot stop the start-up.
 */
#include "app/startup_steps.h"

#include "core/platform_info.h"
#include "core/update/debug_settings.h"
#include "data/workspace_files.h"
#include "log_shipping/loki_config.h"
#include "log_shipping/loki_logger.h"

namespace tolvo {

bool initializeDebugSettings(PreferencesStore& preferences) {
    return DebugSettings::initialize(preferences).apiEnvironment() == DebugSettings::ApiEnvironment::prod;
}

int windowsBuildNumber() {
    return WindowsVersionHelper::buildNumber();
}

std::shared_ptr<LokiLogger> initializeLogShipping(PreferencesStore& preferences, bool production, const Clock& clock,
                                                  TimerFactory& timers, const PlatformInfo& platform) {
    try {
        // An existing logger belongs to whoever started it, so the caller gets null and not a
        // second handle to it.
        if (LokiLogger::current()) return nullptr;
        const auto package = platform.packageInfo();
        if (!package) return nullptr;
        // Both variants carry the package's version and build number, which is why a platform
        // without package information ends the step above.
        auto config = production ? LokiConfig::production(package->version, package->buildNumber)
                                 : LokiConfig::development(package->version, package->buildNumber);
        ShipperServices services;
        services.clock = &clock;
        services.timers = &timers;
        services.preferences = &preferences;
        services.platform = &platform;
        // Unsent batches wait beside the application's databases, never in the user's documents.
        services.queueDirectory = applicationSupportDirectory() / "pending_logs";
        const bool started = bool(LokiLogger::initialize(std::move(config), std::move(services)));
        auto logger = LokiLogger::current();
        if (!started) return logger;  // registered but stopped: it still holds what it was given
        LokiLogger::instance().logEntry("system", "Application", "main", LogLevel::info,
                                        "Loki logging service initialized successfully");
        return logger;
    } catch (...) {
        // Start-up goes on without remote logging.
        return LokiLogger::current();
    }
}

}  // namespace tolvo
