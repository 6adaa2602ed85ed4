#include "network/backend/backend_config.h"

#include <mutex>
#include <stdexcept>

#include "core/preferences_store.h"

namespace tolvo {

namespace {

struct ConfigState {
    std::mutex mutex;
    std::string prod = Config::kDefaultProdBaseUrl;
    std::string staging = Config::kDefaultStagingBaseUrl;
    ApiEnvironment environment = ApiEnvironment::prod;
    std::optional<std::string> baseUrl;
};

ConfigState& state() {
    static ConfigState s;
    return s;
}

std::string withoutTrailingSlash(std::string url) {
    while (url.ends_with("/")) url.pop_back();
    return url;
}

}  // namespace

void Config::loadSettings(const PreferencesStore& preferences) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (auto v = preferences.getString(kProdBaseUrlKey); v && !v->empty()) s.prod = withoutTrailingSlash(*v);
    if (auto v = preferences.getString(kStagingBaseUrlKey); v && !v->empty()) s.staging = withoutTrailingSlash(*v);
}

void Config::setupEnv(ApiEnvironment environment) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.environment = environment;
    s.baseUrl = environment == ApiEnvironment::prod ? s.prod : s.staging;
}

std::string Config::baseUrl() {
    auto url = baseUrlIfSet();
    if (!url) throw std::logic_error("Config.baseUrl read before setupEnv");
    return *url;
}

std::optional<std::string> Config::baseUrlIfSet() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.baseUrl;
}

std::string Config::baseUrlOf(ApiEnvironment environment) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return environment == ApiEnvironment::prod ? s.prod : s.staging;
}

ApiEnvironment Config::environment() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.environment;
}

}  // namespace tolvo
