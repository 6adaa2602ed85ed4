/*
 * Returns one device id from memory, from the preferences store or newly created, in that order,
 * and gives access to the installed service.
 */
#include "utils/device_id_service.h"

#include <stdexcept>

#include "core/installed_instance.h"
#include "model/uuid.h"

namespace tolvo {

DeviceIdService::DeviceIdService(PreferencesStore& preferences) : preferences_(preferences) {}

std::string DeviceIdService::getDeviceId() {
    // Held through lookup, creation and storing, so two threads making the first call can't create
    // different ids.
    std::lock_guard lock(mutex_);
    if (cached_) return *cached_;
    std::optional<std::string> stored = preferences_.getString(kPreferenceKey);
    if (stored && !stored->empty()) {
        cached_ = stored;
    } else {
        std::string created = uuidV4();
        // Stored before it is cached: if storing throws, the cache stays empty and the next call
        // starts over.
        preferences_.setString(kPreferenceKey, created);
        cached_ = created;
    }
    return *cached_;
}

std::optional<std::string> DeviceIdService::cachedDeviceId() const {
    std::lock_guard lock(mutex_);
    return cached_;
}

DeviceIdService& DeviceIdService::instance() {
    if (auto* installed = InstalledInstance<DeviceIdService>::installed()) return *installed;
    throw std::logic_error("No DeviceIdService is installed");
}

void DeviceIdService::install(DeviceIdService* object) {
    InstalledInstance<DeviceIdService>::install(object);
}

}  // namespace tolvo
