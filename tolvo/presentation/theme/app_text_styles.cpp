/*
 * Builds each named text style on demand from the theme manager passed in. Styles take one of two
 * routes: make assembles one from a Spec, while fromBase adapts a style from AppTypography,
 * keeping its family, weight and line height. Both apply the user's scale and a colour, which is
 * the caller's if given, otherwise usually one of the theme's text colours. Nothing is cached, so
 * a style must be requested again after the theme, font or scale changes.
 */
#include "presentation/theme/app_text_styles.h"

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_typography.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"

namespace tolvo {
namespace {

using Theme = EnhancedThemeManager;

QColor primaryColor(const Theme& t) {
    return pick(t.isDark(), 0xFFFFFFFF, 0xFF1A1A1A);
}
QColor secondaryColor(const Theme& t) {
    return pick(t.isDark(), 0xFF9D9D9D, 0xFF5C5C5C);
}
QColor errorColor(const Theme& t) {
    return pick(t.isDark(), 0xFFFF6B6B, 0xFFD13438);
}

// Filled positionally by the callers below, so reordering the fields would silently change styles.
// With scaled set, the size is multiplied by fontScale(), otherwise by textScale(). An empty
// height or spacing is passed on as unset. Without chosenFont the family stays at TextStyle's own
// default, whatever font the user picked.
struct Spec {
    double size;
    bool scaled;
    int weight;
    std::optional<double> height;
    std::optional<double> spacing;
    bool chosenFont;
};

TextStyle make(const Theme& t, const Spec& spec, const QColor& color) {
    TextStyle s;
    if (spec.chosenFont) s.family = AppTypography::getFontFamily(t.config().fontFamily);
    // Exactly one of the two scales applies. A scaled size of 12 with a fontScale() of 1.25
    // becomes 15, whatever textScale() returns.
    s.size = spec.scaled ? spec.size * t.fontScale() : spec.size * t.textScale();
    s.weight = spec.weight;
    s.height = spec.height;
    s.letterSpacing = spec.spacing;
    s.color = color;
    return s;
}

// A copy of a base style with only size and colour replaced.
TextStyle fromBase(TextStyle base, const Theme& t, double size, const QColor& color) {
    // Overwrites the base's size instead of multiplying it, so scaling happens once: 14 at a
    // fontScale() of 1.5 gives 21. The size in AppTypography therefore has no influence here.
    base.size = size * t.fontScale();
    base.color = color;
    return base;
}

AppFontFamily family(const Theme& t) {
    return t.config().fontFamily;
}

}  // namespace

TextStyle AppTextStyles::fluentBody(const Theme& t, Color c) {
    return fromBase(AppTypography::getInputText(family(t)), t, 14, c.value_or(primaryColor(t)));
}
TextStyle AppTextStyles::fluentBodyStrong(const Theme& t, Color c) {
    return make(t, {14, true, 600, 1.43, {}, true}, c.value_or(primaryColor(t)));
}
TextStyle AppTextStyles::fluentCaption(const Theme& t, Color c) {
    return make(t, {12, true, 400, 1.33, {}, true}, c.value_or(secondaryColor(t)));
}
TextStyle AppTextStyles::fluentSubtitle(const Theme& t, Color c) {
    return make(t, {16, true, 600, 1.33, {}, true}, c.value_or(primaryColor(t)));
}
TextStyle AppTextStyles::fluentTitle(const Theme& t, Color c) {
    return fromBase(AppTypography::getAppBarTitle(family(t)), t, 18, c.value_or(primaryColor(t)));
}
TextStyle AppTextStyles::fluentMicro(const Theme& t, Color c) {
    return make(t, {10, true, 500, 1.4, {}, true}, c.value_or(secondaryColor(t)));
}
TextStyle AppTextStyles::errorText(const Theme& t) {
    return fromBase(AppTypography::getInputText(family(t)), t, 14, errorColor(t));
}
TextStyle AppTextStyles::inputHint(const Theme& t) {
    return fromBase(AppTypography::getInputText(family(t)), t, 14, pick(t.isDark(), 0xFFA19F9D, 0xFF8A8886));
}
// Shares its colour with errorText but is smaller and does not use the chosen font.
TextStyle AppTextStyles::validationError(const Theme& t) {
    return make(t, {12, true, 400, 1.33, {}, false}, errorColor(t));
}
TextStyle AppTextStyles::codeText(const Theme& t) {
    TextStyle s = fromBase(AppTypography::getCodeText(family(t)), t, 12, primaryColor(t));
    // This background is the only difference from codeBlock.
    s.background = pick(t.isDark(), 0xFF2D2D2D, 0xFFFFFFFF);
    return s;
}
TextStyle AppTextStyles::codeBlock(const Theme& t) {
    return fromBase(AppTypography::getCodeText(family(t)), t, 12, primaryColor(t));
}
TextStyle AppTextStyles::secondaryText(const Theme& t) {
    return make(t, {14, false, 400, {}, {}, false}, secondaryColor(t));
}
TextStyle AppTextStyles::primaryText(const Theme& t, double size) {
    return make(t, {size, false, 600, {}, {}, false}, primaryColor(t));
}
// The colour follows the isDark argument and not t.isDark(), so the caller must keep the two in
// step; t supplies only the scale.
TextStyle AppTextStyles::httpMethod(const Theme& t, const QString& method, bool isDark) {
    return make(t, {12, true, 600, 1.33, 1.0, false}, AppColors::getHttpMethodColor(method, isDark));
}
// Takes no theme, so fontSize is used unscaled and the text is white in both themes.
TextStyle AppTextStyles::profileAvatarText(double fontSize) {
    TextStyle s;
    s.family.clear();
    s.size = fontSize;
    s.weight = 600;
    s.letterSpacing = 2.0;
    s.color = argb(0xFFFFFFFF);
    return s;
}
TextStyle AppTextStyles::authAppName(const Theme& t) {
    return make(t, {24, true, 700, 1.2, 0.0, true}, primaryColor(t));
}
TextStyle AppTextStyles::authAppSubtitle(const Theme& t) {
    return make(t, {11, true, 600, 1.2, 2.0, true}, secondaryColor(t));
}
TextStyle AppTextStyles::authTagline(const Theme& t, Color c) {
    return make(t, {32, true, 700, 1.2, -0.5, true}, c.value_or(argb(0xFFFFFFFF)));
}
// The grey is fixed for both themes, unlike the secondary colour, which is darker in the light
// theme.
TextStyle AppTextStyles::authDescription(const Theme& t) {
    return make(t, {14, true, 400, 1.5, 0.1, true}, argb(0xFF9D9D9D));
}
TextStyle AppTextStyles::authFeatureTitle(const Theme& t, const QColor& c) {
    return make(t, {14, true, 500, 1.4, 0.1, true}, c);
}
TextStyle AppTextStyles::authHeadline(const Theme& t) {
    return make(t, {18, true, 600, 1.2, -0.5, true}, primaryColor(t));
}
TextStyle AppTextStyles::authSubheadline(const Theme& t) {
    return make(t, {16, true, 400, 1.4, 0.0, true}, secondaryColor(t));
}
TextStyle AppTextStyles::authLegalText(const Theme& t) {
    return make(t, {14, true, 400, 1.4, 0.1, true}, secondaryColor(t));
}
TextStyle AppTextStyles::authStatusPill(const Theme& t, const QColor& c) {
    return make(t, {14, true, 500, 1.2, 0.1, true}, c);
}

}  // namespace tolvo
