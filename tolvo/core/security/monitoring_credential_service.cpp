/*
 * Turns the backend's encrypted text into log-endpoint credentials and remembers the last success.
 * A call tries the cache first, then asks the secret-hash source for the digest, and the
 * continuation decodes, decrypts and parses the payload with it. Failures on this path, thrown or
 * returned, end as an empty optional that carries no reason. The cached config and the input it
 * came from are set and cleared together.
 */
#include "core/security/monitoring_credential_service.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "core/security/aes_gcm.h"

namespace tolvo {

namespace {

std::string textOf(const nlohmann::json& j, const char* key) {
    if (!j.contains(key) || j[key].is_null()) return "";
    if (!j[key].is_string()) throw std::runtime_error(std::string(key) + " is not a string");
    return j[key].get<std::string>();
}

}  // namespace

MonitoringConfig MonitoringConfig::fromJson(const std::string& jsonText) {
    const auto j = common::parseJson<nlohmann::json>(jsonText);
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    // Missing or null keys become empty text, so `{}` yields a config whose isValid() is false;
    // decrypt() still returns it.
    return {textOf(j, "loki_url"), textOf(j, "loki_username"), textOf(j, "loki_password")};
}

std::string MonitoringConfig::toString() const {
    return "MonitoringConfig(lokiUrl: " + lokiUrl + ", lokiUsername: " + lokiUsername + ")";
}

MonitoringCredentialService& MonitoringCredentialService::instance(SecretHashSource secretHash) {
    static MonitoringCredentialService service(nullptr);
    if (secretHash) service.secretHash_ = std::move(secretHash);
    return service;
}

std::optional<MonitoringConfig> MonitoringCredentialService::decrypt(const std::string& monitoringData,
                                                                     const std::string& secretHash) {
    try {
        auto key = hexToBytes(secretHash);
        auto payload = base64Decode(monitoringData);
        // 29 is a 12-byte nonce, a 16-byte tag and at least one byte of cipher text; a 28-byte
        // payload stops here.
        if (!key || !payload || payload->size() < 29) return std::nullopt;
        const Bytes nonce(payload->begin(), payload->begin() + 12);
        const Bytes rest(payload->begin() + 12, payload->end());
        auto plain = AesGcm::decrypt(*key, nonce, rest);
        if (!plain) return std::nullopt;
        return MonitoringConfig::fromJson(std::string(plain->begin(), plain->end()));
    } catch (...) {
        return std::nullopt;
    }
}

Future<std::optional<MonitoringConfig>> MonitoringCredentialService::processMonitoringData(
    const std::string& monitoringData) {
    using R = std::optional<MonitoringConfig>;
    // Empty input returns the last decrypted config, or nothing before the first success.
    if (monitoringData.empty()) return makeReadyFuture(R(cached_));
    if (cached_ && cachedInput_ == monitoringData) return makeReadyFuture(R(cached_));
    if (!secretHash_) return makeReadyFuture(R());
    try {
        // The text is captured by value because the digest may arrive after the caller's string
        // has gone.
        return secretHash_().then(lifetime_.guard([this, monitoringData](const Result<std::string>& hash) -> R {
            if (!hash) return std::nullopt;
            auto config = decrypt(monitoringData, *hash);
            // A failed decryption leaves the earlier pair in place.
            if (config) {
                cached_ = config;
                cachedInput_ = monitoringData;
            }
            return config;
        }));
    } catch (...) {
        return makeReadyFuture(R());
    }
}

void MonitoringCredentialService::clear() {
    cached_.reset();
    cachedInput_.reset();
}

}  // namespace tolvo
