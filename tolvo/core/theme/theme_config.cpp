/*
 * Turns a theme configuration into stored JSON, printed text and on-screen labels, and reads it
 * back from JSON. Enumerations travel as their integer index, and the name and label tables are
 * looked up by that same index, so enumerator order, table order and stored data must stay in
 * step. Reading goes through small helpers that return either a value or a reason; fromJson stops
 * at the first failure and fills a record only once all of them have succeeded. The darkness query
 * asks for the platform brightness only in system mode.
 */
#include "core/theme/theme_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/json/ordered_json.h"
#include "core/theme/platform_brightness.h"

namespace tolvo {
namespace {

// The members of a stored configuration, each named here alone: what toJson writes and fromJson
// reads (with the older "fontSize"), and all the reader of the stored text builds.
constexpr const char* kThemeModeKey = "themeMode";
constexpr const char* kFontFamilyKey = "fontFamily";
constexpr const char* kBaseFontSizeKey = "baseFontSize";
constexpr const char* kLegacyFontSizeKey = "fontSize";
constexpr const char* kThemeColorKey = "themeColor";
constexpr const char* kZoomLevelKey = "zoomLevel";
// readsMember answers from this list. A key that fromJson starts to read must be added here too,
// or the reader of the stored text drops it before fromJson sees it.
constexpr auto kReadMembers = std::to_array<std::string_view>(
    {kThemeModeKey, kFontFamilyKey, kBaseFontSizeKey, kLegacyFontSizeKey, kThemeColorKey, kZoomLevelKey});

// Position is the enumerator's value: AppThemeMode::system is 2 and finds "system". A forgotten
// entry would still compile and leave an empty view at the end of the table.
constexpr std::array<std::string_view, kAppThemeModeCount> kModeNames{"light", "dark", "system"};
constexpr std::array<std::string_view, kAppThemeModeCount> kModeLabels{"Light", "Dark", "System"};
constexpr std::array<std::string_view, kAppFontFamilyCount> kFamilyNames{"segoeUI", "ibmPlexSans", "sourceSans3",
                                                                         "inter"};
// The first family is the platform's own interface font; only Windows calls it Segoe UI.
#ifdef _WIN32
constexpr std::array<std::string_view, kAppFontFamilyCount> kFamilyLabels{"Segoe UI", "IBM Plex Sans", "Source Sans 3",
                                                                          "Inter"};
#else
constexpr std::array<std::string_view, kAppFontFamilyCount> kFamilyLabels{"System font", "IBM Plex Sans",
                                                                          "Source Sans 3", "Inter"};
#endif
constexpr std::array<std::string_view, kAppThemeColorCount> kColorNames{"windowsBlue", "purple", "green",  "orange",
                                                                        "red",         "teal",   "indigo", "pink"};
#ifdef _WIN32
constexpr std::array<std::string_view, kAppThemeColorCount> kColorLabels{"Windows Blue", "Purple", "Green",  "Orange",
                                                                         "Red",          "Teal",   "Indigo", "Pink"};
#else
constexpr std::array<std::string_view, kAppThemeColorCount> kColorLabels{"Blue", "Purple", "Green",  "Orange",
                                                                         "Red",  "Teal",   "Indigo", "Pink"};
#endif

// to_chars gives the shortest text that reads back as the same double, so 14.0 comes out as "14"
// and gets ".0" added, while 1.15 stays as it is. The searched letters also keep the suffix off
// exponents, nan and inf.
std::string realText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// An enumeration index under `key`: absent or null gives `fallback`; anything that is not
// a non-negative integer fails.
std::expected<long long, std::string> readIndex(const nlohmann::json& json, const char* key, long long fallback) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    // 2.0 in the text is parsed as a floating-point number, so it fails here although its value is
    // whole.
    if (!it->is_number_integer()) return std::unexpected(std::string("\"") + key + "\" is not an integer");
    const long long value = it->get<long long>();
    if (value < 0) return std::unexpected(std::string("\"") + key + "\" is negative");
    // No upper bound is applied here, because fromJson treats an index past the end differently
    // for each enumeration.
    return value;
}

// Tries the current key, then the older index, then settles on 14.0. Null under the current key
// counts as absent, so {"baseFontSize": null, "fontSize": 1} gives 12.0. A wrong type fails only
// under the current key; an older value that is not an integer gives 14.0.
std::expected<double, std::string> readBaseFontSize(const nlohmann::json& json) {
    if (const auto it = json.find(kBaseFontSizeKey); it != json.end() && !it->is_null()) {
        if (!it->is_number()) return std::unexpected(std::string("\"") + kBaseFontSizeKey + "\" is not a number");
        return it->get<double>();
    }
    if (const auto it = json.find(kLegacyFontSizeKey); it != json.end()) {
        return it->is_number_integer() ? fontSizeFromLegacyIndex(it->get<long long>()) : 14.0;
    }
    return 14.0;
}

// Only a value of the wrong type fails. A number outside the range is pulled to the nearer end:
// 2.0 becomes 1.3 and 0.5 becomes 0.7.
std::expected<double, std::string> readZoomLevel(const nlohmann::json& json) {
    double zoom = 1.0;
    if (const auto it = json.find(kZoomLevelKey); it != json.end() && !it->is_null()) {
        if (!it->is_number()) return std::unexpected(std::string("\"") + kZoomLevelKey + "\" is not a number");
        zoom = it->get<double>();
    }
    return std::clamp(zoom, 0.7, 1.3);
}

}  // namespace

// The value indexes the table unchecked, here and in the lookups below, so it must be a declared
// enumerator; fromJson therefore settles the range before it casts.
std::string_view memberName(AppThemeMode mode) {
    return kModeNames[static_cast<int>(mode)];
}
std::string_view memberName(AppFontFamily family) {
    return kFamilyNames[static_cast<int>(family)];
}
std::string_view memberName(AppThemeColor color) {
    return kColorNames[static_cast<int>(color)];
}
std::string_view displayLabel(AppThemeMode mode) {
    return kModeLabels[static_cast<int>(mode)];
}
std::string_view displayLabel(AppFontFamily family) {
    return kFamilyLabels[static_cast<int>(family)];
}
std::string_view displayLabel(AppThemeColor color) {
    return kColorLabels[static_cast<int>(color)];
}

double fontSizeFromLegacyIndex(long long index) {
    switch (index) {
        case 0:
            return 10.0;
        case 1:
            return 12.0;
        case 2:
            return 14.0;
        default:
            return 14.0;
    }
}

// Starts from a full copy and overwrites only the engaged optionals, so an empty Changes yields an
// equal record.
ThemeConfig ThemeConfig::copyWith(const Changes& changes) const {
    ThemeConfig next = *this;
    if (changes.themeMode) next.themeMode = *changes.themeMode;
    if (changes.fontFamily) next.fontFamily = *changes.fontFamily;
    if (changes.baseFontSize) next.baseFontSize = *changes.baseFontSize;
    if (changes.themeColor) next.themeColor = *changes.themeColor;
    return next;
}

std::string ThemeConfig::toString() const {
    return "ThemeConfig(themeMode: AppThemeMode." + std::string(memberName(themeMode)) +
           ", fontFamily: AppFontFamily." + std::string(memberName(fontFamily)) +
           ", baseFontSize: " + realText(baseFontSize) + ", themeColor: AppThemeColor." +
           std::string(memberName(themeColor)) + ", zoomLevel: " + realText(zoomLevel) + ")";
}

// The older "fontSize" is not written: a size read from it is stored as baseFontSize at the next
// save.
tolvo::common::OrderedJson ThemeConfig::toJson() const {
    tolvo::common::OrderedJson json;
    json[kThemeModeKey] = static_cast<int>(themeMode);
    json[kFontFamilyKey] = static_cast<int>(fontFamily);
    json[kBaseFontSizeKey] = baseFontSize;
    json[kThemeColorKey] = static_cast<int>(themeColor);
    json[kZoomLevelKey] = zoomLevel;
    return json;
}

bool ThemeConfig::readsMember(std::string_view name) {
    return std::ranges::find(kReadMembers, name) != kReadMembers.end();
}

// Checks run in the order family, size, zoom, mode, colour, so when several members are bad the
// reason names the first of them in that order.
std::expected<ThemeConfig, std::string> ThemeConfig::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::unexpected("the theme configuration is not an object");
    const auto family = readIndex(json, kFontFamilyKey, 0);
    if (!family) return std::unexpected(family.error());
    const auto size = readBaseFontSize(json);
    if (!size) return std::unexpected(size.error());
    const auto zoom = readZoomLevel(json);
    if (!zoom) return std::unexpected(zoom.error());
    // An absent mode reads as index 0, which is light, and not as the struct's own default of
    // system.
    const auto mode = readIndex(json, kThemeModeKey, 0);
    if (!mode) return std::unexpected(mode.error());
    if (*mode >= kAppThemeModeCount) return std::unexpected(std::string("\"") + kThemeModeKey + "\" is out of range");
    const auto color = readIndex(json, kThemeColorKey, 0);
    if (!color) return std::unexpected(color.error());
    if (*color >= kAppThemeColorCount)
        return std::unexpected(std::string("\"") + kThemeColorKey + "\" is out of range");

    ThemeConfig config;
    // The family alone is forgiven for an index past its end: 9 becomes segoeUI, while a mode or
    // colour of 9 has already failed above.
    config.fontFamily = *family >= kAppFontFamilyCount ? AppFontFamily::segoeUI : static_cast<AppFontFamily>(*family);
    config.baseFontSize = *size;
    config.zoomLevel = *zoom;
    config.themeMode = static_cast<AppThemeMode>(*mode);
    config.themeColor = static_cast<AppThemeColor>(*color);
    return config;
}

bool isDark(const ThemeConfig& config) {
    switch (config.themeMode) {
        case AppThemeMode::dark:
            return true;
        case AppThemeMode::light:
            return false;
        case AppThemeMode::system:
            return currentPlatformBrightness() == PlatformBrightness::dark;
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

}  // namespace tolvo
