/*
 * Declares stateless colour lookups. Callers pass the theme brightness or accent on each call, so
 * a colour obtained earlier does not follow a later theme change.
 */
#pragma once

#include <QColor>
#include <QString>

#include "core/theme/theme_config.h"
#include "presentation/theme/accent_swatch.h"

namespace tolvo {

// Accent-based functions read only the swatch's normal shade; the other six shades have no effect
// on their results.
class AppColors {
public:
    AppColors() = delete;

    static AccentSwatch getThemeAccentColor(AppThemeColor color);
    static QColor getHttpMethodColor(const QString& method, bool isDark);
    static QColor getTextSelectionColor(const AccentSwatch& accent);
    static QColor getHoverColorTransparent(bool isDark);
    static QColor getErrorBackgroundColor(bool isDark);
    static QColor getTreeItemSelectedColor(bool isDark, const AccentSwatch& accent);
    static QColor getAuthFeatureIconBackground(bool isDark, const AccentSwatch& accent);
    static QColor getAuthFormCardBackground(bool isDark);
    static QColor getAuthPanelBackground(bool isDark, const AccentSwatch& accent);
};

// Colours of workspace and organization role names.
class RoleColors {
public:
    RoleColors() = delete;

    static QColor getRoleColor(const QString& role, bool isDark);
    // An unknown role is accepted too and yields a tint of getRoleColor's fallback.
    static QColor getRoleBackgroundColor(const QString& role, bool isDark, double opacity = 0.15);
};

}  // namespace tolvo
