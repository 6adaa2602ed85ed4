#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvo {

class PreferencesStore;

enum class ApiEnvironment { prod, staging };

// The backend base URL of the API environment in force. Each environment's URL is a build
// setting (a reserved ".invalid" name unless the build names a backend), which a preference key,
// the TOLVO_BACKEND_URL environment variable and the --backend-url flag override, in this order.
class Config {
public:
    static constexpr const char* kProdBaseUrlKey = "backend.prod_base_url";
    static constexpr const char* kStagingBaseUrlKey = "backend.staging_base_url";
    static constexpr const char* kBaseUrlVariable = "TOLVO_BACKEND_URL";
    static constexpr const char* kBaseUrlFlag = "--backend-url";

    // The build's own base URLs.
    static std::string defaultProdBaseUrl();
    static std::string defaultStagingBaseUrl();

    // Reads the environments' base URLs from the settings (before setupEnv).
    static void loadSettings(const PreferencesStore& preferences);
    // The backend the program was started with: the value of `--backend-url URL` (or
    // `--backend-url=URL`) among the arguments, else the TOLVO_BACKEND_URL variable; none when
    // neither names one. It serves every API environment.
    static std::optional<std::string> startupOverride(const std::vector<std::string>& arguments);
    static void overrideBaseUrl(const std::string& url);
    static void setupEnv(ApiEnvironment environment);
    // Throws std::logic_error before setupEnv.
    static std::string baseUrl();
    static std::optional<std::string> baseUrlIfSet();
    static std::string baseUrlOf(ApiEnvironment environment);
    static ApiEnvironment environment();
    // False while the base URL in force names no backend this build may contact (a reserved
    // ".invalid" name, or none): nothing is sent then, and sign-in is not offered.
    static bool hasBackend();
    static void resetForTesting();
};

}  // namespace tolvo
