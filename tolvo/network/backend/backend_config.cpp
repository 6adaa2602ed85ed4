/*
 * Keeps one process-wide, mutex-guarded record of the production and staging base URLs and of the
 * URL in force. Loading settings and overriding change just the per-environment URLs; setupEnv
 * then copies the chosen one into the URL in force. The calls therefore have to run as
 * loadSettings, overrideBaseUrl, setupEnv. A change made after setupEnv stays invisible to baseUrl
 * until setupEnv runs again, though baseUrlOf shows it at once.
 */
#include "network/backend/backend_config.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "core/preferences_store.h"
#include "core/reserved_host.h"

namespace tolvo {

namespace {

struct ConfigState {
    std::mutex mutex;
    std::string prod = Config::defaultProdBaseUrl();
    std::string staging = Config::defaultStagingBaseUrl();
    ApiEnvironment environment = ApiEnvironment::prod;
    // Stays empty until setupEnv runs, which is how baseUrl and hasBackend tell that no
    // environment was chosen yet.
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

std::string Config::defaultProdBaseUrl() {
    return withoutTrailingSlash(TOLVO_BACKEND_BASE_URL);
}

std::string Config::defaultStagingBaseUrl() {
    return withoutTrailingSlash(TOLVO_STAGING_BACKEND_BASE_URL);
}

void Config::loadSettings(const PreferencesStore& preferences) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A setting that is missing or empty leaves the build's default, not what an earlier load set.
    const auto pick = [&](const char* key, std::string fallback) {
        const auto v = preferences.getString(key);
        return v && !v->empty() ? withoutTrailingSlash(*v) : fallback;
    };
    // Both URLs are written on each load, so a load after overrideBaseUrl undoes the override.
    s.prod = pick(kProdBaseUrlKey, defaultProdBaseUrl());
    s.staging = pick(kStagingBaseUrlKey, defaultStagingBaseUrl());
}

std::optional<std::string> Config::startupOverride(const std::vector<std::string>& arguments) {
    const std::string flag = kBaseUrlFlag;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // A flag that comes last or is followed by empty text is skipped and the search goes on;
        // the first usable one wins.
        if (argument == flag && i + 1 < arguments.size() && !arguments[i + 1].empty()) return arguments[i + 1];
        if (argument.starts_with(flag + "=") && argument.size() > flag.size() + 1)
            return argument.substr(flag.size() + 1);
    }
    if (const char* variable = std::getenv(kBaseUrlVariable); variable != nullptr && *variable != '\0')
        return std::string(variable);
    return std::nullopt;
}

void Config::overrideBaseUrl(const std::string& url) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.prod = s.staging = withoutTrailingSlash(url);
}

void Config::setupEnv(ApiEnvironment environment) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.environment = environment;
    s.baseUrl = environment == ApiEnvironment::prod ? s.prod : s.staging;
}

std::string Config::baseUrl() {
    // baseUrlIfSet takes the lock itself. Holding the mutex here as well would deadlock, as
    // std::mutex is not recursive.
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

bool Config::hasBackend() {
    const auto url = baseUrlIfSet();
    return url && namesUsableHost(*url);
}

void Config::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.prod = defaultProdBaseUrl();
    s.staging = defaultStagingBaseUrl();
    s.environment = ApiEnvironment::prod;
    s.baseUrl.reset();
}

}  // namespace tolvo
