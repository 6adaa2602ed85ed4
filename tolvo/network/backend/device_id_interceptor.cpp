#include "network/backend/device_id_interceptor.h"

#include <stdexcept>

#include "utils/device_id_service.h"

namespace tolvo {

namespace {

std::optional<std::string> sharedCachedDeviceId() {
    try {
        return DeviceIdService::instance().cachedDeviceId();
    } catch (const std::logic_error&) {
        return std::nullopt;  // not configured yet: no id loaded
    }
}

}  // namespace

DeviceIdInterceptor::DeviceIdInterceptor(std::function<std::optional<std::string>()> deviceId)
    : deviceId_(deviceId ? std::move(deviceId) : &sharedCachedDeviceId) {}

std::optional<BackendResult> DeviceIdInterceptor::onRequest(BackendRequest& request) {
    const auto id = deviceId_().value_or("");
    if (!id.empty()) request.headers.set("X-Device-ID", id);
    return std::nullopt;
}

}  // namespace tolvo
