#pragma once

#include <optional>
#include <string>

#include "core/preferences_store.h"

namespace tolvo {

// The backend environment, fixed at start-up: always production; a stored
// choice never survives a restart.
class DebugSettings {
public:
    // Apart from the backend configuration's own environment list, which has no qa.
    enum class ApiEnvironment { prod, staging, qa };

    static constexpr const char* kEnvironmentKey = "DebugSettings.apiEnvironment";

    static const DebugSettings& initialize(PreferencesStore& preferences);
    // The settings made by `initialize` (production before it).
    static const DebugSettings& current();

    ApiEnvironment apiEnvironment() const { return environment_; }

private:
    ApiEnvironment environment_ = ApiEnvironment::prod;
};

// The Windows build from the operating system's version text ("... Build
// 22631 ..."); 0 when there is none. Read once per process.
class WindowsVersionHelper {
public:
    static int buildNumber();
    static bool isWindows11OrLater() { return buildNumber() >= 22000; }
    static bool supportsAcrylic() { return buildNumber() >= 17134; }

    static int parseBuildNumber(const std::string& versionText);
    // Tests: forget the cached number and read `versionText` next time.
    static void resetForTesting(std::optional<std::string> versionText = std::nullopt);
};

}  // namespace tolvo
