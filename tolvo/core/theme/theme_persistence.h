#pragma once

#include <optional>

#include "core/theme/theme_config.h"

namespace tolvo {

class PreferencesStore;

// Keeps the user's theme choices under "lumo_theme_config" in the preferences store and
// migrates the older integer keys once. Process-wide: the start-up sequence loads first
// and the theme manager then gets the cached record.
class ThemePersistence {
public:
    ThemePersistence() = delete;

    static constexpr const char* kConfigKey = "lumo_theme_config";
    static constexpr const char* kLegacyFontSizeKey = "lumo_font_size";
    static constexpr const char* kLegacyThemeModeKey = "lumo_theme_mode";
    static constexpr const char* kLegacyFontFamilyKey = "lumo_font_family";
    static constexpr const char* kLegacyThemeColorKey = "lumo_theme_color";

    // Keeps `store` (not owned) as the preferences store; without one, the application's
    // own settings file is used.
    static void initialize(PreferencesStore* store = nullptr);

    static ThemeConfig loadThemeConfig();
    static bool saveThemeConfig(const ThemeConfig& config);

    static AppThemeMode loadThemeMode();
    static AppFontFamily loadFontFamily();
    static AppThemeColor loadThemeColor();

    static std::optional<ThemeConfig> cachedConfig();
    // Forgets the store and the cached record (tests start each case afresh).
    static void reset();

private:
    static PreferencesStore& prefs();
};

}  // namespace tolvo
