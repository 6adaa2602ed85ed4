#pragma once

#include "common/json/ordered_json.h"

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Each enumeration is stored by its index, never by its text.
enum class AppThemeMode { light, dark, system };
enum class AppFontFamily { segoeUI, ibmPlexSans, sourceSans3, inter };
enum class AppThemeColor { windowsBlue, purple, green, orange, red, teal, indigo, pink };

inline constexpr int kAppThemeModeCount = 3;
inline constexpr int kAppFontFamilyCount = 4;
inline constexpr int kAppThemeColorCount = 8;

// Member names as printed ("AppThemeMode.system") and labels for the settings panel.
std::string_view memberName(AppThemeMode mode);
std::string_view memberName(AppFontFamily family);
std::string_view memberName(AppThemeColor color);
std::string_view displayLabel(AppThemeMode mode);
std::string_view displayLabel(AppFontFamily family);
std::string_view displayLabel(AppThemeColor color);

struct ThemeConfig {
    AppThemeMode themeMode = AppThemeMode::system;
    AppFontFamily fontFamily = AppFontFamily::segoeUI;
    double baseFontSize = 14.0;
    AppThemeColor themeColor = AppThemeColor::windowsBlue;
    double zoomLevel = 1.0;

    bool operator==(const ThemeConfig&) const = default;

    struct Changes {
        std::optional<AppThemeMode> themeMode{};
        std::optional<AppFontFamily> fontFamily{};
        std::optional<double> baseFontSize{};
        std::optional<AppThemeColor> themeColor{};
    };
    // zoomLevel cannot be replaced; it is always copied.
    ThemeConfig copyWith(const Changes& changes) const;

    std::string toString() const;
    tolvo::common::OrderedJson toJson() const;
    // Fails (with a reason) on an index that is not an integer, negative or past its
    // enumeration's end, and on values of the wrong type.
    static std::expected<ThemeConfig, std::string> fromJson(const nlohmann::json& json);
    // Whether fromJson reads the top-level member `name`: a reader of the stored text need build
    // no other.
    static bool readsMember(std::string_view name);
};

// The older font size index (0, 1, 2) as a size; anything else is 14.0.
double fontSizeFromLegacyIndex(long long index);

// `isDark` of a configuration: dark mode, or system mode with a dark platform brightness
// read at the moment of the call.
bool isDark(const ThemeConfig& config);

}  // namespace tolvo
