/*
 * Declares the catalogue of text styles that widgets request by role instead of setting fonts and
 * colours themselves. Each function returns a complete TextStyle by value, computed from the theme
 * manager's current settings, so a widget holding one must fetch it again when those settings
 * change. Where a Color parameter is optional, leaving it out selects the style's default colour.
 */
#pragma once

#include <optional>

#include "presentation/theme/text_style.h"

namespace tolvo {

// A forward declaration is enough because the manager is only taken by reference; the
// implementation file includes its full definition.
class EnhancedThemeManager;

// Named text styles, scaled by the user's font size and coloured for the effective theme
// at the moment they are computed.
class AppTextStyles {
public:
    AppTextStyles() = delete;
    using Color = std::optional<QColor>;
    using Theme = EnhancedThemeManager;

    static TextStyle fluentBody(const Theme& theme, Color color = {});
    static TextStyle fluentBodyStrong(const Theme& theme, Color color = {});
    static TextStyle fluentCaption(const Theme& theme, Color color = {});
    static TextStyle fluentSubtitle(const Theme& theme, Color color = {});
    static TextStyle fluentTitle(const Theme& theme, Color color = {});
    static TextStyle fluentMicro(const Theme& theme, Color color = {});
    static TextStyle errorText(const Theme& theme);
    static TextStyle inputHint(const Theme& theme);
    static TextStyle validationError(const Theme& theme);
    static TextStyle codeText(const Theme& theme);
    static TextStyle codeBlock(const Theme& theme);
    static TextStyle secondaryText(const Theme& theme);
    // size is the value before scaling, which uses textScale() here and not fontScale().
    static TextStyle primaryText(const Theme& theme, double size);
    static TextStyle httpMethod(const Theme& theme, const QString& method, bool isDark);
    // The exception among these styles: fontSize is final and no user scale is applied to it.
    static TextStyle profileAvatarText(double fontSize = 14);
    static TextStyle authAppName(const Theme& theme);
    static TextStyle authAppSubtitle(const Theme& theme);
    static TextStyle authTagline(const Theme& theme, Color color = {});
    static TextStyle authDescription(const Theme& theme);
    static TextStyle authFeatureTitle(const Theme& theme, const QColor& color);
    static TextStyle authHeadline(const Theme& theme);
    static TextStyle authSubheadline(const Theme& theme);
    static TextStyle authLegalText(const Theme& theme);
    static TextStyle authStatusPill(const Theme& theme, const QColor& color);
};

}  // namespace tolvo
