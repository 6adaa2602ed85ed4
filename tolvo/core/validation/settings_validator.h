#pragma once

#include <string>
#include <vector>

#include "model/request_settings_model.h"

namespace tolvo {

struct ValidationResult {
    bool isValid = true;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    static ValidationResult of(std::vector<std::string> errors, std::vector<std::string> warnings);
    static const ValidationResult& valid();
    ValidationResult combine(const ValidationResult& other) const;
    bool operator==(const ValidationResult&) const = default;
};

// Checks request settings section by section: errors block saving, warnings advise.
struct SettingsValidator {
    // The one error a send can do without: a certificate file may hold its own key.
    static constexpr const char* kKeyPathRequired = "Key path is required when client certificate is enabled";

    static ValidationResult validateSettings(const RequestSettingsModel& settings);
    static ValidationResult validateHttpConfiguration(const HttpConfiguration& http);
    static ValidationResult validateSecurityConfiguration(const SecurityConfiguration& security);
    static ValidationResult validateProxyConfiguration(const ProxyConfiguration& proxy);
    static ValidationResult validateHeaderConfiguration(const HeaderConfiguration& headers);
    static ValidationResult validateRetryConfiguration(const RetryConfiguration& retry);
    static bool isValidHostname(const std::string& host);
    static bool isValidIPAddress(const std::string& address);
};

}  // namespace tolvo
