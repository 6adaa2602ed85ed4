#pragma once

#include <string>

#include "core/platform_info.h"
#include "model/json_read.h"

namespace tolvo {

// The description of this computer that device registration and sign-in send
// to the backend. Every lookup has a fallback; the calls never fail.
class DeviceInfoCollector {
public:
    // "deviceId", "deviceType", "os", "osVersion", "appVersion", "deviceName", in that order.
    static Json getDeviceInfo(const PlatformInfo& platform, const std::string& deviceId);
    // "10" below Windows build 22000, else "11"; "Unknown" when no build is known.
    static std::string getOSVersion(const PlatformInfo& platform);
    // "<version>+<build>"; "0.0.0" when unknown.
    static std::string getAppVersion(const PlatformInfo& platform);
    // The computer name; "Desktop" when unknown.
    static std::string getDeviceName(const PlatformInfo& platform);
};

}  // namespace tolvo
