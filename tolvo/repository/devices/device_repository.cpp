#include "repository/devices/device_repository.h"

#include "model/date_time.h"
#include "repository/devices/auth_database_node_ids.h"
#include "utils/device_info_collector.h"

namespace tolvo {
namespace {

constexpr const char* kEnsure = "ensureDeviceRegistered";
constexpr const char* kSave = "saveDeviceRegistration";

}  // namespace

std::string failureText(const DeviceRegistrationFailure& failure) {
    if (const auto* backend = std::get_if<BackendException>(&failure)) return backend->toString();
    return std::get<Error>(failure).message;
}

DeviceRepository::DeviceRepository(std::shared_ptr<DeviceApiService> api, std::shared_ptr<AuthDatabase> db,
                                   AuthTokenRepository& tokens, const PlatformInfo& platform, const Clock& clock)
    : api_(std::move(api)),
      db_(std::move(db)),
      tokens_(tokens),
      platform_(platform),
      clock_(clock),
      log_(AppLogger::shared().scoped("data", "Device")) {}

std::expected<std::int64_t, DeviceRegistrationFailure> DeviceRepository::ensureDeviceRegistered() {
    log_.debug("Ensuring device is registered", {.function = kEnsure});
    std::optional<db::auth::User> user;
    try {
        user = db_->getCurrentUser();
    } catch (const std::exception& e) {
        return std::unexpected(Error{"database", e.what()});
    }
    if (!user) return std::unexpected(Error{"state", kNoUserMessage});
    auto registered = registerFor(user->id);
    if (!registered)
        log_.error("Device registration failed", {.function = kEnsure, .error = failureText(registered.error())});
    return registered;
}

std::expected<std::int64_t, DeviceRegistrationFailure> DeviceRepository::registerFor(std::int64_t userId) {
    auto uuid = getOrCreateDeviceUuid();
    if (!uuid) return std::unexpected(Error{"credentials", uuid.error().message});
    const auto request =
        DeviceRegistrationRequest::fromDeviceInfo(DeviceInfoCollector::getDeviceInfo(platform_, *uuid));
    auto answer = api_->registerDevice(request);
    if (!answer) return std::unexpected(answer.error());
    const DeviceRegistrationData& device = answer->data.device;
    log_.info("Device registered/updated! NodeId: " + std::to_string(device.nodeId), {.function = kEnsure});
    if (auto saved = saveDeviceRegistration(device, userId); !saved) return std::unexpected(saved.error());
    try {
        AuthDatabaseNodeIds(db_).setNodeId(userId, device.nodeId);
    } catch (const std::exception& e) {
        return std::unexpected(Error{"database", e.what()});
    }
    log_.debug("Device registration saved to local database", {.function = kEnsure});
    return device.nodeId;
}

Result<void> DeviceRepository::saveDeviceRegistration(const DeviceRegistrationData& device, std::int64_t userId) {
    log_.debug("Saving device registration to database", {.function = kSave});
    const auto registeredAt = parseIsoTimestamp(device.registeredAt);
    if (!registeredAt) return fail("format", "Invalid registered_at time: \"" + device.registeredAt + "\"");
    const auto now = db::DateTime::fromTimePoint(clock_.now());
    try {
        db_->deviceRegistrations().insert(
            db::auth::DeviceRegistrationsCompanion{.id = device.id,
                                                   .userId = userId,
                                                   .deviceUuid = device.deviceId,
                                                   .nodeId = device.nodeId,
                                                   .deviceName = device.deviceName,
                                                   .deviceType = device.deviceType,
                                                   .osVersion = std::optional<std::string>(device.osVersion),
                                                   .appVersion = std::optional<std::string>(device.appVersion),
                                                   .isActive = device.isActive,
                                                   .lastUsedAt = std::optional<db::DateTime>(now),
                                                   .registeredAt = db::DateTime::fromTimePoint(*registeredAt),
                                                   .localCachedAt = now},
            db::InsertMode::insertOrReplace);
    } catch (const std::exception& e) {
        return fail("database", e.what());
    }
    log_.debug("Device registration saved successfully", {.function = kSave});
    return {};
}

}  // namespace tolvo
