/*
 * Reads the preflight answer of the backend into plain values and prints them for people. The
 * reader accepts two layouts: fields may sit in the body or under "data", and the encryption
 * fields may be nested or flat. Nested values are tried first and flat ones fill the gaps, while
 * missing optional fields keep their defaults.
 */
#include "services/sync_batch/sync_preflight_response.h"

namespace tolvo {

using namespace json_read;

namespace {

// The value of `key`, or of `fallbackKey` when `key` is missing or null.
const Json* firstPresent(const Json& object, std::string_view key, std::string_view fallbackKey) {
    if (const Json* v = present(object, key)) return v;
    return present(object, fallbackKey);
}

// Missing means false, so access has to be granted explicitly; a value that is present but no
// boolean goes to typeError instead of being converted.
bool readFlag(const Json* value, std::string_view key) {
    if (value == nullptr) return false;
    if (!value->is_boolean()) typeError(key, "bool");
    return value->get<bool>();
}

std::string quotedOrNull(const std::optional<std::string>& text) {
    return text ? *text : "null";
}

}  // namespace

UserConfig UserConfig::fromJson(const Json& map) {
    requireObject(map, "config");
    UserConfig c;
    c.logLevel = text(map, "log_level", "warning");
    c.forceFullSync = flag(map, "force_full_sync", false);
    c.forceHardReset = flag(map, "force_hard_reset", false);
    return c;
}

std::string UserConfig::toString() const {
    return "UserConfig(logLevel: " + logLevel + ", forceFullSync: " + (forceFullSync ? "true" : "false") +
           ", forceHardReset: " + (forceHardReset ? "true" : "false") + ")";
}

SyncPreflightResponse SyncPreflightResponse::fromJson(const Json& body) {
    requireObject(body, "preflight answer");
    const Json& payload = hasKey(body, "data") ? requireObject(body["data"], "data") : body;
    SyncPreflightResponse r;
    r.hasAccess = readFlag(firstPresent(payload, "access", "has_access"), "access");
    r.role = optionalText(payload, "role");
    const Json* encryption = present(payload, "encryption");
    if (encryption != nullptr) requireObject(*encryption, "encryption");
    // Named, not a temporary, because enc may refer to it until the end of the method.
    const Json empty = Json::object();
    const Json& enc = encryption != nullptr ? *encryption : empty;
    // A nested false wins too: {"encryption": {"enabled": false}, "encryption_enabled": true}
    // gives false.
    if (const Json* enabled = present(enc, "enabled")) {
        r.encryptionEnabled = readFlag(enabled, "enabled");
    } else {
        r.encryptionEnabled = flag(payload, "encryption_enabled", false);
    }
    r.keyVersion = optionalInteger(enc, "current_version");
    // The version falls back separately from the flag, so each can come from a different layout.
    if (!r.keyVersion) r.keyVersion = optionalInteger(payload, "encryption_key_version");
    if (const Json* config = present(payload, "config")) r.config = UserConfig::fromJson(*config);
    r.monitoringData = optionalText(payload, "monitoring_data");
    return r;
}

std::string SyncPreflightResponse::toString() const {
    // Gives only the length, since the content must stay out of logs.
    const std::string monitoring = monitoringData ? std::to_string(monitoringData->size()) + " chars" : "null";
    return "SyncPreflightResponse(hasAccess: " + std::string(hasAccess ? "true" : "false") +
           ", role: " + quotedOrNull(role) + ", encryption: " + (encryptionEnabled ? "true" : "false") +
           ", keyVersion: " + (keyVersion ? std::to_string(*keyVersion) : "null") +
           ", config: " + (config ? config->toString() : "null") + ", monitoringData: " + monitoring + ")";
}

}  // namespace tolvo
