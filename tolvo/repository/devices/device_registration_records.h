#pragma once

#include <cstdint>
#include <string>

#include "model/api/api_fields.h"

namespace tolvo {

// The registration request: six texts taken from the device information.
struct DeviceRegistrationRequest {
    std::string deviceId;
    std::string deviceType;
    std::string os;
    std::string osVersion;
    std::string appVersion;
    std::string deviceName;

    // From the map of DeviceInfoCollector::getDeviceInfo; a missing key is a programming error
    // (std::invalid_argument).
    static DeviceRegistrationRequest fromDeviceInfo(const api::Json& deviceInfo);
    api::Json toJson() const;
    bool operator==(const DeviceRegistrationRequest&) const = default;
};

// The backend's registration of this device.
struct DeviceRegistrationData {
    std::int64_t id = 0;
    std::string deviceId;
    std::int64_t nodeId = 0;
    std::string deviceType;
    std::string os;
    std::string osVersion;
    std::string appVersion;
    std::string deviceName;
    bool isActive = true;
    std::string registeredAt;
    std::string lastActive;

    static DeviceRegistrationData fromJson(const api::Json& json);
    api::Json toJson() const;
    bool operator==(const DeviceRegistrationData&) const = default;
};

struct DeviceRegistrationResponseData {
    DeviceRegistrationData device;
    std::string message;

    static DeviceRegistrationResponseData fromJson(const api::Json& json);
    api::Json toJson() const;
    bool operator==(const DeviceRegistrationResponseData&) const = default;
};

struct DeviceRegistrationResponse {
    bool success = false;
    DeviceRegistrationResponseData data;

    // Every key is required; a missing or mistyped one fails with api::ApiRecordError.
    static DeviceRegistrationResponse fromJson(const api::Json& json);
    api::Json toJson() const;
    bool operator==(const DeviceRegistrationResponse&) const = default;
};

}  // namespace tolvo
