/*
 * Collects a description of the computer and the application as JSON for the backend. Each field
 * comes from its own lookup on the platform object, and a lookup that fails logs a warning and
 * returns a fixed text instead of passing the error on. The lookups share no results, so one
 * failing source can be logged more than once per call.
 */
#include "utils/device_info_collector.h"

#include <charconv>
#include <optional>

#include "core/logging/app_logger.h"

namespace tolvo {
namespace {

constexpr std::int64_t kWindows11FirstBuild = 22000;
constexpr const char* kWindows = "Windows";

void warn(const std::string& function, const std::string& message, const std::string& error) {
    static const AppLogger logger = AppLogger::shared().scoped("data", "Device");
    logger.warning(message, {.function = function, .error = error});
}

// The number after "Build " in the platform's version text.
std::optional<std::int64_t> windowsBuild(const std::string& versionText) {
    std::size_t at = versionText.find("Build ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the six characters of "Build ", so parsing starts at the first digit.
    const char* begin = versionText.data() + at + 6;
    const char* end = versionText.data() + versionText.size();
    std::int64_t build = 0;
    auto [next, ec] = std::from_chars(begin, end, build);
    // Catches text without digits as well as a number too large for 64 bits. Whatever follows the
    // digits is ignored, so "Build 19045)" still gives 19045.
    if (ec != std::errc() || next == begin) return std::nullopt;
    return build;
}

}  // namespace

Json DeviceInfoCollector::getDeviceInfo(const PlatformInfo& platform, const std::string& deviceId) {
    std::string osVersion = getOSVersion(platform);
    std::string appVersion = getAppVersion(platform);
    std::string deviceName = getDeviceName(platform);
    Json info = Json::object();
    info["deviceId"] = deviceId;
    info["deviceType"] = "desktop";
    info["os"] = platform.osName();
    info["osVersion"] = osVersion;
    info["appVersion"] = appVersion;
    info["deviceName"] = deviceName;
    return info;
}

std::string DeviceInfoCollector::getOSVersion(const PlatformInfo& platform) {
    Result<DeviceInformation> device = platform.deviceInformation();
    if (!device) {
        warn("getOSVersion", "Failed to get OS version", device.error().message);
        return "Unknown";
    }
    if (platform.osName() != kWindows) {
        if (!device->productName.empty()) return device->productName;
        if (!device->osVersion.empty()) return device->osVersion;
        warn("getOSVersion", "Failed to get OS version", "no product name or version of " + platform.osName());
        return "Unknown";
    }
    // Windows is told apart by build number: 19045 is below 22000 and gives "10", while 22000
    // itself gives "11".
    std::optional<std::int64_t> build = windowsBuild(device->osVersion);
    if (!build) {
        warn("getOSVersion", "Failed to get OS version", "no Windows build number in \"" + device->osVersion + "\"");
        return "Unknown";
    }
    return *build < kWindows11FirstBuild ? "10" : "11";
}

std::string DeviceInfoCollector::getAppVersion(const PlatformInfo& platform) {
    Result<PackageInfo> package = platform.packageInfo();
    if (!package) {
        warn("getAppVersion", "Failed to get app version", package.error().message);
        return "0.0.0";
    }
    // Version "1.2.0" with build number "7" becomes "1.2.0+7".
    return package->version + "+" + package->buildNumber;
}

std::string DeviceInfoCollector::getDeviceName(const PlatformInfo& platform) {
    Result<DeviceInformation> device = platform.deviceInformation();
    // The failed result is tested first, since there is no computer name to read from it. An empty
    // name is treated as a failure too, and the warning says which of the two happened.
    if (!device || device->computerName.empty()) {
        warn("getDeviceName", "Failed to get device name", device ? "empty computer name" : device.error().message);
        return "Desktop";
    }
    return device->computerName;
}

}  // namespace tolvo
