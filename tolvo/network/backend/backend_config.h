#pragma once

#include <optional>
#include <string>

namespace tolvo {

class PreferencesStore;

enum class ApiEnvironment { prod, staging };

// The backend base URL of the API environment in force. Each environment's
// URL is a setting (preference keys below) with a built-in default.
class Config {
public:
    static constexpr const char* kProdBaseUrlKey = "backend.prod_base_url";
    static constexpr const char* kStagingBaseUrlKey = "backend.staging_base_url";
    static constexpr const char* kDefaultProdBaseUrl = "https://api.tolvo.dev";
    static constexpr const char* kDefaultStagingBaseUrl = "https://staging-api.tolvo.dev";

    // Reads the environments' base URLs from the settings (before setupEnv).
    static void loadSettings(const PreferencesStore& preferences);
    static void setupEnv(ApiEnvironment environment);
    // Throws std::logic_error before setupEnv.
    static std::string baseUrl();
    static std::optional<std::string> baseUrlIfSet();
    static std::string baseUrlOf(ApiEnvironment environment);
    static ApiEnvironment environment();
};

}  // namespace tolvo
