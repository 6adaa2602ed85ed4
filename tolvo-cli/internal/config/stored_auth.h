#pragma once

#include <string>

#include "internal/config/run_payload.h"

namespace tolvo::cli::config {

// The run payload's name for an auth type as the YAML files store it: the
// desktop application writes "apiKey", "awsSigV4", "inheritFromParent" or
// "AuthType.<name>"; short names pass unchanged.
std::string runAuthType(const std::string& storedType);

// An AuthConfig of `type` (as given) filled from stored settings text, a JSON
// object. Keys match without regard to letter case; the short keys ("token",
// "username", "key", ...) win over the names the desktop application writes
// ("bearerToken", "basicUsername", "apiKeyName", ...) and over the settings
// nested under a scheme's name ("digest", "oauth2", "awsSigV4", "ntlm").
// Text that is not a JSON object, and values that are not texts, leave the
// fields empty; the type is never taken from the settings.
AuthConfig authFromSettings(const std::string& type, const std::string& settings);

}  // namespace tolvo::cli::config
