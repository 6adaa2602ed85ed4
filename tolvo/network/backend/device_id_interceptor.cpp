/*
 * Sets the X-Device-ID header when the id source, asked anew for each request, gives non-empty
 * text; the request goes on either way.
 */
#include "network/backend/device_id_interceptor.h"

#include "core/required.h"

namespace tolvo {

DeviceIdInterceptor::DeviceIdInterceptor(std::function<std::optional<std::string>()> deviceId)
    : deviceId_(requiredHook(deviceId, "DeviceIdInterceptor: device id source")) {}

std::optional<BackendResult> DeviceIdInterceptor::onRequest(BackendRequest& request) {
    const auto id = deviceId_().value_or("");
    if (!id.empty()) request.headers.set("X-Device-ID", id);
    return std::nullopt;
}

}  // namespace tolvo
