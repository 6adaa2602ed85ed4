#include "utils/device_id_service.h"

#include <memory>
#include <stdexcept>

#include "core/installed_instance.h"
#include "model/uuid.h"

namespace tolvo {
namespace {

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<DeviceIdService>& sharedInstance() {
    static std::unique_ptr<DeviceIdService> instance;
    return instance;
}

}  // namespace

DeviceIdService::DeviceIdService(PreferencesStore& preferences) : preferences_(preferences) {}

std::string DeviceIdService::getDeviceId() {
    std::lock_guard lock(mutex_);
    if (cached_) return *cached_;
    std::optional<std::string> stored = preferences_.getString(kPreferenceKey);
    if (stored && !stored->empty()) {
        cached_ = stored;
    } else {
        std::string created = uuidV4();
        preferences_.setString(kPreferenceKey, created);
        cached_ = created;
    }
    return *cached_;
}

std::optional<std::string> DeviceIdService::cachedDeviceId() const {
    std::lock_guard lock(mutex_);
    return cached_;
}

void DeviceIdService::configure(PreferencesStore& preferences) {
    std::lock_guard lock(instanceMutex());
    if (!sharedInstance()) sharedInstance() = std::make_unique<DeviceIdService>(preferences);
}

DeviceIdService& DeviceIdService::instance() {
    if (auto* installed = InstalledInstance<DeviceIdService>::installed()) return *installed;
    std::lock_guard lock(instanceMutex());
    if (!sharedInstance()) throw std::logic_error("DeviceIdService is not configured with a preferences store");
    return *sharedInstance();
}

void DeviceIdService::install(DeviceIdService* object) {
    InstalledInstance<DeviceIdService>::install(object);
}

}  // namespace tolvo
