/*
 * Supplies the unscaled base styles that AppTextStyles adapts, and a full type ramp for a given
 * colour and scale. Every style passes through one helper, which resolves the family name from the
 * enum.
 */
#include "presentation/theme/app_typography.h"

namespace tolvo {
namespace {

// The black default is a placeholder for the base styles; AppTextStyles replaces it with a theme
// colour.
TextStyle style(AppFontFamily family, double size, int weight, double height, const QColor& color = Qt::black) {
    TextStyle s;
    s.family = AppTypography::getFontFamily(family);
    s.size = size;
    s.weight = weight;
    s.height = height;
    s.color = color;
    return s;
}

}  // namespace

QString AppTypography::getFontFamily(AppFontFamily family) {
    // The cast selects the int overload; without it this function would call itself forever.
    return getFontFamily(static_cast<int>(family));
}

// Any index outside 0 to 3, negative ones included, yields "system-ui".
QString AppTypography::getFontFamily(int familyIndex) {
    switch (familyIndex) {
        case 0:
            return QStringLiteral("Segoe UI Variable");
        case 1:
            return QStringLiteral("IBM Plex Sans");
        case 2:
            return QStringLiteral("Source Sans 3");
        case 3:
            return QStringLiteral("Inter");
        default:
            return QStringLiteral("system-ui");
    }
}

TextStyle AppTypography::getInputText(AppFontFamily family) {
    return style(family, 14, 400, 1.43);
}
TextStyle AppTypography::getCodeText(AppFontFamily family) {
    return style(family, 12, 400, 1.33);
}
TextStyle AppTypography::getAppBarTitle(AppFontFamily family) {
    return style(family, 18, 600, 1.4);
}

// The scale s affects sizes only, not line heights: 14 at 1.5 becomes 21 with height still 1.43.
FluentTypography AppTypography::generateFluentTypography(AppFontFamily family, const QColor& color, double s) {
    return {
        style(family, 68 * s, 600, 1.35, color), style(family, 40 * s, 600, 1.3, color),
        style(family, 28 * s, 600, 1.29, color), style(family, 18 * s, 600, 1.4, color),
        style(family, 16 * s, 400, 1.33, color), style(family, 14 * s, 600, 1.43, color),
        style(family, 14 * s, 400, 1.43, color), style(family, 12 * s, 400, 1.33, color),
    };
}

}  // namespace tolvo
