#include "repository/devices/device_registration_records.h"

#include <stdexcept>

namespace tolvo {
namespace {

std::string infoValue(const api::Json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_string())
        throw std::invalid_argument(std::string("Device information has no \"") + key + "\"");
    return it->get<std::string>();
}

}  // namespace

DeviceRegistrationRequest DeviceRegistrationRequest::fromDeviceInfo(const api::Json& info) {
    return {infoValue(info, "deviceId"),  infoValue(info, "deviceType"), infoValue(info, "os"),
            infoValue(info, "osVersion"), infoValue(info, "appVersion"), infoValue(info, "deviceName")};
}

api::Json DeviceRegistrationRequest::toJson() const {
    return {{"device_id", deviceId},   {"device_type", deviceType}, {"os", os},
            {"os_version", osVersion}, {"app_version", appVersion}, {"device_name", deviceName}};
}

DeviceRegistrationData DeviceRegistrationData::fromJson(const api::Json& json) {
    const api::Json& j = api::requireObject(json, "device");
    return {api::requiredInt(j, "id"),           api::requiredText(j, "device_id"),
            api::requiredInt(j, "node_id"),      api::requiredText(j, "device_type"),
            api::requiredText(j, "os"),          api::requiredText(j, "os_version"),
            api::requiredText(j, "app_version"), api::requiredText(j, "device_name"),
            api::requiredBool(j, "is_active"),   api::requiredText(j, "registered_at"),
            api::requiredText(j, "last_active")};
}

api::Json DeviceRegistrationData::toJson() const {
    return {{"id", id},
            {"device_id", deviceId},
            {"node_id", nodeId},
            {"device_type", deviceType},
            {"os", os},
            {"os_version", osVersion},
            {"app_version", appVersion},
            {"device_name", deviceName},
            {"is_active", isActive},
            {"registered_at", registeredAt},
            {"last_active", lastActive}};
}

DeviceRegistrationResponseData DeviceRegistrationResponseData::fromJson(const api::Json& json) {
    const api::Json& j = api::requireObject(json, "data");
    return {DeviceRegistrationData::fromJson(api::requiredObjectMember(j, "device")), api::requiredText(j, "message")};
}

api::Json DeviceRegistrationResponseData::toJson() const {
    return {{"device", device.toJson()}, {"message", message}};
}

DeviceRegistrationResponse DeviceRegistrationResponse::fromJson(const api::Json& json) {
    const api::Json& j = api::requireObject(json, "device registration answer");
    return {api::requiredBool(j, "success"),
            DeviceRegistrationResponseData::fromJson(api::requiredObjectMember(j, "data"))};
}

api::Json DeviceRegistrationResponse::toJson() const {
    return {{"success", success}, {"data", data.toJson()}};
}

}  // namespace tolvo
