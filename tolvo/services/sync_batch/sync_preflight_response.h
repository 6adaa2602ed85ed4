#pragma once

#include <optional>
#include <string>

#include "model/json_read.h"

namespace tolvo {

// Directives of the backend for this user, delivered with the preflight.
struct UserConfig {
    std::string logLevel = "warning";
    bool forceFullSync = false;
    bool forceHardReset = false;

    static UserConfig fromJson(const Json& map);
    std::string toString() const;
    bool operator==(const UserConfig&) const = default;
};

// The backend's answer to "may this user sync this workspace now?".
struct SyncPreflightResponse {
    bool hasAccess = false;
    std::optional<std::string> role{};
    bool encryptionEnabled = false;
    std::optional<std::int64_t> keyVersion{};
    std::optional<UserConfig> config{};
    std::optional<std::string> monitoringData{};  // encrypted; never written to a log

    // The object under "data" when the body has that key, else the body.
    static SyncPreflightResponse fromJson(const Json& body);
    std::string toString() const;
    bool operator==(const SyncPreflightResponse&) const = default;
};

}  // namespace tolvo
