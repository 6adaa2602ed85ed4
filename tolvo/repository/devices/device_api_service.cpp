#include "repository/devices/device_api_service.h"

#include "common/json/bounded_json.h"
#include "model/auth/auth_records.h"
#include "network/backend/app_api_endpoints.h"

namespace tolvo {
namespace {

constexpr const char* kFunction = "registerDevice";
constexpr const char* kUnexpectedText = "Failed to register device. Please try again.";

std::string orIfEmpty(const std::string& text, const char* fallback) {
    return text.empty() ? fallback : text;
}

bool isAccepted(const BackendResponse& response) {
    if (response.statusCode != 200 && response.statusCode != 201) return false;
    const auto& body = response.data;
    if (!body.is_object()) return false;
    auto it = body.find("success");
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

DeviceApiService::DeviceApiService(std::shared_ptr<AppDioClient> client)
    : client_(std::move(client)), log_(AppLogger::shared().scoped("network", "Device")) {}

BackendOutcome<DeviceRegistrationResponse> DeviceApiService::registerDevice(const DeviceRegistrationRequest& request) {
    log_.debug("Registering device: " + request.deviceId, {.function = kFunction});
    const BackendResult sent =
        client_->send(client_->makeRequest("POST", AppApiEndpoints::devices, nlohmann::json(request.toJson()), {}));
    if (!sent) {
        log_.error("Device registration failed: " + sent.error().message, {.function = kFunction});
        return std::unexpected(handleDioError(sent.error()));
    }
    return readAnswer(*sent);
}

BackendOutcome<DeviceRegistrationResponse> DeviceApiService::readAnswer(const BackendResponse& response) {
    try {
        if (!isAccepted(response))
            return std::unexpected(AuthException(AuthErrorResponse::fromJson(response.data).error));
        auto answer = DeviceRegistrationResponse::fromJson(common::parseJson<api::Json>(response.body));
        log_.info("Device registered successfully. NodeId: " + std::to_string(answer.data.device.nodeId),
                  {.function = kFunction});
        return answer;
    } catch (const std::exception& e) {
        log_.error("Unexpected error during device registration", {.function = kFunction, .error = e});
        return std::unexpected(ServerException(kUnexpectedText));
    }
}

BackendException DeviceApiService::handleDioError(const BackendError& error) {
    if (!error.response) return NetworkException("Connection error. Please check your internet connection.");
    const std::string message = error.response->textMember("error").value_or("Device registration failed");
    switch (error.response->statusCode) {
        case 400:
        case 409:
            return ValidationException(message);
        case 401:
            return AuthException(message);
        case 403:
            return ValidationException(orIfEmpty(message, "Access denied."));
        case 404:
            return NotFoundException(orIfEmpty(message, "Resource not found."));
        default:
            return ServerException(orIfEmpty(message, "Request failed. Please try again."));
    }
}

}  // namespace tolvo
