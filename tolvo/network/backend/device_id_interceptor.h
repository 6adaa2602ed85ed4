#pragma once

#include <functional>
#include <optional>
#include <string>

#include "network/backend/backend_types.h"

namespace tolvo {

// Stamps each request with the installation's sync device id, once that id
// has been loaded; it never loads the id itself.
class DeviceIdInterceptor : public BackendInterceptor {
public:
    // Without a source, the shared DeviceIdService's cached id is used.
    // Throws std::invalid_argument when `deviceId` is empty.
    explicit DeviceIdInterceptor(std::function<std::optional<std::string>()> deviceId);

    std::optional<BackendResult> onRequest(BackendRequest& request) override;

private:
    std::function<std::optional<std::string>()> deviceId_;
};

}  // namespace tolvo
