#include "repository/devices/device_sign_in_step.h"

#include "core/logging/app_logger.h"

namespace tolvo {
namespace {

constexpr const char* kFunction = "registerDeviceAfterSignIn";

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("data", "Device");
    return scoped;
}

// False when the generator refused the node id or its row could not be written (logged).
bool setUpIdGenerator(UserNodeIdStore& nodeIds, std::int64_t nodeId) {
    try {
        SnowflakeIDGenerator::initialize(nodeIds, nodeId);
        return true;
    } catch (const std::exception& e) {
        logger().error("Failed to set up the id generator with node ID " + std::to_string(nodeId),
                       {.function = kFunction, .error = e});
        return false;
    }
}

}  // namespace

std::optional<std::int64_t> registerDeviceAfterSignIn(DeviceRepository& devices, UserNodeIdStore& nodeIds) {
    if (!SnowflakeIDGenerator::isInitialized()) setUpIdGenerator(nodeIds, 0);
    auto registered = devices.ensureDeviceRegistered();
    if (!registered) {
        logger().warning("Device registration failed; continuing signed in",
                         {.function = kFunction, .error = failureText(registered.error())});
        return std::nullopt;
    }
    setUpIdGenerator(nodeIds, *registered);
    return *registered;
}

}  // namespace tolvo
