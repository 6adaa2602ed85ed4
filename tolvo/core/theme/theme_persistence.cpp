/*
 * Loads and saves the theme record through one process-wide state that holds the store in use and
 * the last known record. The first load reads the stored JSON, or builds a record from the older
 * integer keys when there is none, and later loads answer from the cache. Loading does not throw:
 * whatever goes wrong inside ends as the default record. The state has no lock, so calls must not
 * overlap across threads.
 */
#include "core/theme/theme_persistence.h"

#include <memory>

#include "common/json/bounded_json.h"
#include "core/settings_preferences_store.h"

namespace tolvo {
namespace {

// `store` points either at the caller's object or at `ownStore`, so the two must be changed
// together.
struct PersistenceState {
    PreferencesStore* store = nullptr;
    std::unique_ptr<PreferencesStore> ownStore;
    std::optional<ThemeConfig> cachedConfig;
};

PersistenceState& state() {
    static PersistenceState s;
    return s;
}

// The integer under `key` when it lies in 0..count-1; store failures count as absent.
std::optional<int> readIndex(PreferencesStore& prefs, const char* key, int count) {
    try {
        const auto value = prefs.getInt(key);
        if (!value || *value < 0 || *value >= count) return std::nullopt;
        return static_cast<int>(*value);
    } catch (...) {
        return std::nullopt;
    }
}

struct LoadFailure {};

// Each older key falls back by itself: a stored mode of 5 is outside 0..2 and gives system, while
// a valid family beside it is kept. The result of the save is ignored; if it fails, the
// configuration key stays absent and a later start migrates again.
ThemeConfig migrateLegacyKeys(PreferencesStore& prefs) {
    ThemeConfig config;
    const auto sizeIndex = prefs.getInt(ThemePersistence::kLegacyFontSizeKey);
    config.baseFontSize = sizeIndex ? fontSizeFromLegacyIndex(*sizeIndex) : 14.0;
    config.themeMode = ThemePersistence::loadThemeMode();
    config.fontFamily = ThemePersistence::loadFontFamily();
    config.themeColor = ThemePersistence::loadThemeColor();
    config.zoomLevel = 1.0;
    ThemePersistence::saveThemeConfig(config);
    return config;
}

ThemeConfig readStoredConfig(PreferencesStore& prefs) {
    if (!prefs.contains(ThemePersistence::kConfigKey)) return migrateLegacyKeys(prefs);
    const auto text = prefs.getString(ThemePersistence::kConfigKey);
    // The key exists but yields no string. This leads to the defaults, not to migration, which is
    // for an absent key only.
    if (!text) throw LoadFailure{};
    // Only the members the configuration reads are built: a damaged value of any width is read
    // on the UI loop at start-up in one pass.
    const nlohmann::json json = common::parseJsonKeeping(
        *text, [](int depth, const std::string& key) { return depth > 1 || ThemeConfig::readsMember(key); });
    auto config = ThemeConfig::fromJson(json);  // a discarded parse is not an object and fails here
    if (!config) throw LoadFailure{};
    return *config;
}

}  // namespace

void ThemePersistence::initialize(PreferencesStore* store) {
    auto& s = state();
    if (store) {
        s.store = store;
        s.ownStore.reset();
    } else {
        // Called for its side effect: it creates the own store now if none is set.
        prefs();
    }
}

PreferencesStore& ThemePersistence::prefs() {
    auto& s = state();
    if (!s.store) {
        s.ownStore = std::make_unique<SettingsPreferencesStore>();
        s.store = s.ownStore.get();
    }
    return *s.store;
}

ThemeConfig ThemePersistence::loadThemeConfig() {
    auto& s = state();
    if (s.cachedConfig) return *s.cachedConfig;
    ThemeConfig config;
    try {
        config = readStoredConfig(prefs());
    } catch (...) {
        config = ThemeConfig{};
    }
    // Defaults after a failure are cached too, so a damaged value is not read again until a reset.
    s.cachedConfig = config;
    return config;
}

bool ThemePersistence::saveThemeConfig(const ThemeConfig& config) {
    try {
        prefs().setString(kConfigKey, config.toJson().dump());
    } catch (...) {
        return false;
    }
    // Updated only after the write went through, so a failed save leaves the earlier record in the
    // cache.
    state().cachedConfig = config;
    return true;
}

AppThemeMode ThemePersistence::loadThemeMode() {
    const auto index = readIndex(prefs(), kLegacyThemeModeKey, kAppThemeModeCount);
    return index ? static_cast<AppThemeMode>(*index) : AppThemeMode::system;
}

AppFontFamily ThemePersistence::loadFontFamily() {
    const auto index = readIndex(prefs(), kLegacyFontFamilyKey, kAppFontFamilyCount);
    return index ? static_cast<AppFontFamily>(*index) : AppFontFamily::segoeUI;
}

AppThemeColor ThemePersistence::loadThemeColor() {
    const auto index = readIndex(prefs(), kLegacyThemeColorKey, kAppThemeColorCount);
    return index ? static_cast<AppThemeColor>(*index) : AppThemeColor::windowsBlue;
}

std::optional<ThemeConfig> ThemePersistence::cachedConfig() {
    return state().cachedConfig;
}

void ThemePersistence::reset() {
    auto& s = state();
    s.store = nullptr;
    s.ownStore.reset();
    s.cachedConfig.reset();
}

}  // namespace tolvo
