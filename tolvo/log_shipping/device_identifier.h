#pragma once

#include <string>

#include "core/platform_info.h"
#include "core/preferences_store.h"

namespace tolvo {

// The shipper's own device identifier, kept in the preferences (apart from
// the sync device id). Made once: the platform's machine id, else a
// name-based UUID of the computer and product names, else a random UUID.
struct DeviceIdentifier {
    static constexpr const char* kPreferenceKey = "loki_device_id";

    static std::string getDeviceId(PreferencesStore& preferences, const PlatformInfo& platform);
    static std::string generate(const PlatformInfo& platform);
};

}  // namespace tolvo
