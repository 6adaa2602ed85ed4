#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/preferences_store.h"

namespace tolvo {

// The per-installation device id, kept in the preferences store under
// "sync_device_id" and created (a version 4 UUID) on first use.
class DeviceIdService {
public:
    static constexpr const char* kPreferenceKey = "sync_device_id";

    explicit DeviceIdService(PreferencesStore& preferences);

    // The cached id, else the stored one, else a new one that is stored first.
    std::string getDeviceId();
    // The id once getDeviceId has completed; read by the device-id interceptor.
    std::optional<std::string> cachedDeviceId() const;

    // The one the composition root installed over the application's preferences; throws
    // std::logic_error while none is installed (there is no preferences store to fall back to).
    static DeviceIdService& instance();
    static void install(DeviceIdService* object);

private:
    PreferencesStore& preferences_;
    mutable std::mutex mutex_;
    std::optional<std::string> cached_;
};

}  // namespace tolvo
