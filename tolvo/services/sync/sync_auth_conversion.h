#pragma once

#include "common/json/ordered_json.h"

#include <optional>
#include <string>

namespace tolvo {

// Auth settings between the local flat auth map ("type": "AuthType.<scheme>"
// plus the scheme's keys) and the backend's three fields "auth_type",
// "auth_config" (JSON text) and "is_auth_overridden".
struct SyncAuthConversion {
    // Push side: each takes the local auth JSON text, or none.
    static std::string extractAuthType(const std::optional<std::string>& authJson);
    static std::string extractAuthConfig(const std::optional<std::string>& authJson);
    static bool extractIsAuthOverridden(const std::optional<std::string>& authJson);

    // Pull side.
    static std::string mapAuthType(const std::string& pulledType);
    // The `auth_data` text of a pulled collection, folder or request; none for no auth.
    static std::optional<std::string> buildAuthData(const std::optional<std::string>& authType,
                                                    const std::optional<std::string>& authConfig,
                                                    std::optional<bool> isAuthOverridden);
    // The "auth" object of a pulled request's JSON.
    static tolvo::common::OrderedJson buildRequestAuth(const std::optional<std::string>& authType,
                                                       const std::optional<std::string>& authConfig,
                                                       std::optional<bool> isAuthOverridden);
};

}  // namespace tolvo
