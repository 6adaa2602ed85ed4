#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/future.h"
#include "core/lifetime.h"

namespace tolvo {

// Log-endpoint credentials the backend hands this installation.
struct MonitoringConfig {
    std::string lokiUrl;
    std::string lokiUsername;
    std::string lokiPassword;

    static MonitoringConfig fromJson(const std::string& jsonText);  // throws on a non-object or non-text value
    bool isValid() const { return !lokiUrl.empty() && !lokiUsername.empty() && !lokiPassword.empty(); }
    // Never shows the password.
    std::string toString() const;
    bool operator==(const MonitoringConfig&) const = default;
};

// Decrypts `monitoring_data` of the sync preflight (AES-256-GCM under the
// SHA-256 digest of the client secret) and caches the result.
class MonitoringCredentialService {
public:
    // Completes with the lower-case hexadecimal digest of the client secret.
    using SecretHashSource = std::function<Future<Result<std::string>>()>;

    explicit MonitoringCredentialService(SecretHashSource secretHash) : secretHash_(std::move(secretHash)) {}

    // The process-wide service; `secretHash` is given once at start-up.
    static MonitoringCredentialService& instance(SecretHashSource secretHash = nullptr);

    // Nothing on any failure; never throws.
    Future<std::optional<MonitoringConfig>> processMonitoringData(const std::string& monitoringData);
    void clear();

    static std::optional<MonitoringConfig> decrypt(const std::string& monitoringData, const std::string& secretHash);

private:
    SecretHashSource secretHash_;
    std::optional<MonitoringConfig> cached_;
    std::optional<std::string> cachedInput_;
    // The secret's digest may come after the service has gone: nothing is cached then, and the
    // caller's future is cancelled.
    Lifetime lifetime_;
};

}  // namespace tolvo
