#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>

#include "core/clock.h"
#include "core/error.h"
#include "core/logging/app_logger.h"
#include "core/platform_info.h"
#include "data/auth_database.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/devices/device_api_service.h"

namespace tolvo {

// Why a registration did not complete: the backend's exception as the service gave it, or a
// local failure as an Error with the code "state" (nobody signed in), "credentials" (the
// device UUID could not be kept), "format" (an answer time that is no time) or "database".
using DeviceRegistrationFailure = std::variant<BackendException, Error>;
std::string failureText(const DeviceRegistrationFailure& failure);

// Registers this installation with the backend for the signed-in user and keeps the answer:
// the device_registrations row and the node id in the user's users row. Blocks (backend,
// credential store, account database): call it from a worker.
class DeviceRepository {
public:
    static constexpr const char* kNoUserMessage = "No user logged in. Cannot register device.";

    DeviceRepository(std::shared_ptr<DeviceApiService> api, std::shared_ptr<AuthDatabase> db,
                     AuthTokenRepository& tokens, const PlatformInfo& platform, const Clock& clock = Clock::system());

    // The node id the backend gave this device. Without a signed-in user nothing is sent.
    std::expected<std::int64_t, DeviceRegistrationFailure> ensureDeviceRegistered();
    // Insert-or-replace of the registration row; fails ("format") before writing when
    // "registered_at" is no time, or with the database's failure ("database").
    Result<void> saveDeviceRegistration(const DeviceRegistrationData& device, std::int64_t userId);
    Result<std::string> getOrCreateDeviceUuid() { return tokens_.getOrCreateDeviceUuid(); }

private:
    std::expected<std::int64_t, DeviceRegistrationFailure> registerFor(std::int64_t userId);

    std::shared_ptr<DeviceApiService> api_;
    std::shared_ptr<AuthDatabase> db_;
    AuthTokenRepository& tokens_;
    const PlatformInfo& platform_;
    const Clock& clock_;
    AppLogger log_;
};

}  // namespace tolvo
