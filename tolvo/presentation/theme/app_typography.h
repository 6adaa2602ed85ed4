/*
 * Declares the ramp of text styles that a theme carries and the stateless helpers that produce it.
 * A caller passes font family, text colour and scale to get the whole ramp at once; single-purpose
 * styles need just the family.
 */
#pragma once

#include "core/theme/theme_config.h"
#include "presentation/theme/text_style.h"

namespace tolvo {

// The type ramp laid over the toolkit's defaults.
struct FluentTypography {
    TextStyle display, titleLarge, title, subtitle, bodyLarge, bodyStrong, body, caption;
    bool operator==(const FluentTypography&) const = default;
};

class AppTypography {
public:
    AppTypography() = delete;

    static QString getFontFamily(AppFontFamily family);
    static QString getFontFamily(int familyIndex);  // an unknown index gives "system-ui"
    static TextStyle getInputText(AppFontFamily family);
    static TextStyle getCodeText(AppFontFamily family);
    static TextStyle getAppBarTitle(AppFontFamily family);
    static FluentTypography generateFluentTypography(AppFontFamily family, const QColor& color, double scale);
};

}  // namespace tolvo
