/*
 * Maps theme choices, HTTP methods and role names to colours, without keeping any state. Fixed
 * values sit in constexpr tables: accents are indexed by enum value, while methods and roles are
 * searched by name after the argument's case is normalised, with a fallback colour when no row
 * matches. The remaining functions tint an accent supplied by the caller or choose between a
 * dark-theme and a light-theme constant.
 */
#include "presentation/theme/app_colors.h"

#include <array>

#include "presentation/theme/colors.h"

namespace tolvo {
namespace {

using Shades = std::array<quint32, 7>;  // darkest .. lightest

// Row order must follow AppThemeColor, since getThemeAccentColor uses the enum value as the row
// index. A missing row still compiles: std::array fills the tail with zeros.
constexpr std::array<Shades, kAppThemeColorCount> kAccentShades{{
    {0xFF003A6B, 0xFF004C87, 0xFF005A9E, 0xFF0078D4, 0xFF2B88D8, 0xFF40E0FF, 0xFFBFE7FF},
    {0xFF401B6C, 0xFF5B2C87, 0xFF8764B8, 0xFF8764B8, 0xFF9B79C4, 0xFFB195D0, 0xFFE1D3F0},
    {0xFF0B5345, 0xFF0F6B58, 0xFF13A10E, 0xFF13A10E, 0xFF26B81A, 0xFF6DD400, 0xFFB7F774},
    {0xFF8E562E, 0xFFA0631E, 0xFFCA5010, 0xFFCA5010, 0xFFE3621B, 0xFFFF8F00, 0xFFFFBF80},
    {0xFF750B1C, 0xFF9A0F2C, 0xFFD13438, 0xFFD13438, 0xFFE54855, 0xFFFF6B6B, 0xFFFFB3B3},
    {0xFF045D56, 0xFF00746F, 0xFF008A80, 0xFF008A80, 0xFF00B7A3, 0xFF00E5CC, 0xFF99F2E6},
    {0xFF1A237E, 0xFF283593, 0xFF3F51B5, 0xFF3F51B5, 0xFF5C6BC0, 0xFF7986CB, 0xFFE8EAF6},
    {0xFF880E4F, 0xFFAD1457, 0xFFE91E63, 0xFFE91E63, 0xFFEC407A, 0xFFF06292, 0xFFFCE4EC},
}};

struct NamedPair {
    const char* name;
    quint32 dark;
    quint32 light;
};

// Names must be upper case, because the lookup upper-cases its argument before comparing; "get"
// finds the "GET" row.
constexpr std::array<NamedPair, 7> kMethodColors{{
    {"GET", 0xFF2BA360, 0xFF1F8047},
    {"POST", 0xFFE89B00, 0xFFB57800},
    {"PUT", 0xFF3B82F6, 0xFF1F6FD6},
    {"PATCH", 0xFF8B5CF6, 0xFF7C3AED},
    {"DELETE", 0xFFE5484D, 0xFFC1272D},
    {"HEAD", 0xFF06B6D4, 0xFF0E7490},
    {"OPTIONS", 0xFFB58660, 0xFF7C4A18},
}};

// Names must be lower case here, the reverse of the method table, because getRoleColor lower-cases
// its argument.
constexpr std::array<NamedPair, 5> kRoleColors{{
    {"owner", 0xFFFF6B6B, 0xFFD13438},
    {"admin", 0xFF4ECDC4, 0xFF008A80},
    {"manager", 0xFF4ECDC4, 0xFF008A80},
    {"editor", 0xFF9B59B6, 0xFF8E44AD},
    {"member", 0xFF60CDFF, 0xFF0078D4},
}};

}  // namespace

AccentSwatch AppColors::getThemeAccentColor(AppThemeColor color) {
    const Shades& s = kAccentShades[static_cast<int>(color)];
    return {argb(s[0]), argb(s[1]), argb(s[2]), argb(s[3]), argb(s[4]), argb(s[5]), argb(s[6])};
}

QColor AppColors::getHttpMethodColor(const QString& method, bool isDark) {
    const QString name = method.toUpper();
    for (const auto& row : kMethodColors) {
        if (name == QLatin1String(row.name)) return pick(isDark, row.dark, row.light);
    }
    return argb(0xFF6B7280);
}

QColor AppColors::getTextSelectionColor(const AccentSwatch& accent) {
    return withOpacity(accent.normal, 0.3);
}

QColor AppColors::getHoverColorTransparent(bool isDark) {
    // Keeps the grey's channels at zero opacity. Qt::transparent is black with zero alpha, so
    // blending from that to the grey would pass through darker tones.
    return withOpacity(pick(isDark, 0xFF383838, 0xFFF3F2F1), 0.0);
}

QColor AppColors::getErrorBackgroundColor(bool isDark) {
    return isDark ? withOpacity(argb(0xFF4A0D0D), 0.25) : argb(0xFFFDF2F2);
}

QColor AppColors::getTreeItemSelectedColor(bool isDark, const AccentSwatch& accent) {
    return withOpacity(accent.normal, isDark ? 0.2 : 0.12);
}

QColor AppColors::getAuthFeatureIconBackground(bool isDark, const AccentSwatch& accent) {
    return withOpacity(accent.normal, isDark ? 0.15 : 0.12);
}

QColor AppColors::getAuthFormCardBackground(bool isDark) {
    return isDark ? withOpacity(argb(0xFF1E1E2E), 0.75) : withOpacity(argb(0xFFFFFFFF), 0.7);
}

QColor AppColors::getAuthPanelBackground(bool isDark, const AccentSwatch& accent) {
    // Both base colours are dark, so the panel stays dark in the light theme too. The accent
    // contributes 15 %: a blue channel of 26 moving towards 212 ends near 54.
    return lerpColor(pick(isDark, 0xFF0F0F1A, 0xFF1A1A2E), accent.normal, 0.15);
}

QColor RoleColors::getRoleColor(const QString& role, bool isDark) {
    const QString name = role.toLower();
    for (const auto& row : kRoleColors) {
        if (name == QLatin1String(row.name)) return pick(isDark, row.dark, row.light);
    }
    return pick(isDark, 0xFF8A9BB0, 0xFF6B7A8D);
}

QColor RoleColors::getRoleBackgroundColor(const QString& role, bool isDark, double opacity) {
    return withOpacity(getRoleColor(role, isDark), opacity);
}

}  // namespace tolvo
