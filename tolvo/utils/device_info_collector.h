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
    // On Windows "10" below build 22000, else "11"; elsewhere the system's product name and
    // version ("Debian GNU/Linux 12 (bookworm)"), else its kernel version; "Unknown" when none
    // is known.
    static std::string getOSVersion(const PlatformInfo& platform);
    // "<version>+<build>"; "0.0.0" when unknown.
    static std::string getAppVersion(const PlatformInfo& platform);
    // The computer name; "Desktop" when unknown.
    static std::string getDeviceName(const PlatformInfo& platform);
};

}  // namespace tolvo
