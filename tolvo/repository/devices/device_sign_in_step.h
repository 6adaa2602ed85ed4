#pragma once

#include <cstdint>
#include <optional>

#include "repository/devices/device_repository.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

// The device step of a sign-in, run right after the user's tokens and profile are stored:
// sets the id generator up with node 0 when none is set up yet, registers the device, and sets
// the generator up again with the node id the backend gave. Never fails: a failed registration
// (or a node id the generator refuses) is logged and the generator keeps the node id it had.
// Returns the registered node id, or none when the registration failed. Blocks.
std::optional<std::int64_t> registerDeviceAfterSignIn(DeviceRepository& devices, UserNodeIdStore& nodeIds);

}  // namespace tolvo
