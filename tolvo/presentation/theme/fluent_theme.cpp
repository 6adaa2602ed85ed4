/*
 * Turns the manager's state into a concrete set of colours and text styles, then into the palette
 * and font of the Qt application. `generateFluentTheme` reads accent, font family and scale from
 * the manager, while its caller decides between dark and light. `followThemeInApplication` applies
 * the effective theme once and repeats that on each `changed` signal, so a changed setting reaches
 * the widgets without further calls.
 */
#include "presentation/theme/fluent_theme.h"

#include <QApplication>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"

namespace tolvo {

// Disabled outranks the pointer states: a disabled control that is also hovered and pressed still
// gets `disabled`.
QColor StateColors::resolve(bool isDisabled, bool isPressed, bool isHovered) const {
    if (isDisabled) return disabled;
    if (isPressed) return pressed;
    if (isHovered) return hovered;
    return normal;
}

// The look comes from `d`, not from the manager's mode, so both themes can be generated whatever
// mode is active.
FluentTheme generateFluentTheme(const EnhancedThemeManager& manager, bool d) {
    const AccentSwatch accent = manager.accentColor();
    const QColor disabledGrey = pick(d, 0xFF8A8886, 0xFFA19F9D);
    const QColor text = pick(d, 0xFFFFFFFF, 0xFF1A1A1A);
    // `StateColors` is filled by position: disabled, pressed, hovered, normal. Swapping two values
    // here or below compiles without complaint.
    const StateColors accentStates{disabledGrey, accent.darker, accent.light, accent.normal};

    FluentTheme t;
    t.dark = d;
    t.accent = accent.normal;
    t.selectionColor = AppColors::getTextSelectionColor(accent);
    t.windowBackground =
        EnhancedThemeManager::micaAvailable() ? QColor(Qt::transparent) : pick(d, 0xFF202020, 0xFFF6F6F6);
    t.cardColor = pick(d, 0xFF2D2D2D, 0xFFFFFFFF);
    t.shadowColor = withOpacity(Qt::black, d ? 0.4 : 0.2);
    t.typography = AppTypography::generateFluentTypography(manager.config().fontFamily, text, manager.fontScale());
    t.focusBorder = accent.normal;
    t.navigationSelectedIcon = {accent.normal, accent.darker, accent.light, accent.normal};
    const QColor navIdle = pick(d, 0xFF9D9D9D, 0xFF5C5C5C);
    t.navigationIcon = {navIdle, navIdle, text, navIdle};
    t.buttonBackground = {disabledGrey, pick(d, 0xFF404040, 0xFFEDEBE9), pick(d, 0xFF383838, 0xFFF3F2F1),
                          pick(d, 0xFF2D2D2D, 0xFFFFFFFF)};
    t.buttonForeground = {disabledGrey, text, text, text};
    t.filledButtonBackground = accentStates;
    t.filledButtonForeground = argb(0xFFFFFFFF);
    t.dialogFill = t.cardColor;
    t.dialogBorder = pick(d, 0xFF505050, 0xFFE1DFDD);
    t.dialogShadowWide = withAlpha(Qt::black, d ? 60 : 30);
    t.dialogShadowNear = withAlpha(Qt::black, d ? 30 : 15);
    t.dialogBarrier = withAlpha(Qt::black, d ? 130 : 100);
    // The dialog styles are copies, so the typography must be generated before this point.
    t.dialogTitle = t.typography.subtitle;
    t.dialogBody = t.typography.body;
    t.checkboxChecked = accentStates;
    t.checkboxUncheckedBorder = pick(d, 0xFF505050, 0xFFE1DFDD);
    t.checkboxUncheckedHoverBorder = accent.normal;
    t.sliderThumb = accent.normal;
    t.sliderActiveTrack = accent.normal;
    t.sliderInactiveTrack = pick(d, 0xFF505050, 0xFFE1DFDD);
    return t;
}

QPalette FluentTheme::palette() const {
    const QColor text = typography.body.color;
    // A clear window colour would leave widgets that fill themselves from the palette without a
    // background, so the opaque card colour takes its place.
    const QColor window = windowBackground.alpha() == 0 ? cardColor : windowBackground;
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, cardColor);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, buttonForeground.disabled);
    p.setColor(QPalette::Button, buttonBackground.normal);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, filledButtonForeground);
    p.setColor(QPalette::ToolTipBase, cardColor);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Mid, dialogBorder);
    p.setColor(QPalette::Shadow, shadowColor);
    // The calls above set a role for all colour groups, disabled included. These overrides must
    // therefore come last, or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, buttonForeground.disabled);
    }
    return p;
}

void applyThemeToApplication(const EnhancedThemeManager& manager) {
    // Palette and font belong to `QApplication`; with no application object, or one without
    // widgets, there is nothing to apply.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const FluentTheme theme = manager.isDark() ? manager.generateDarkTheme() : manager.generateLightTheme();
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.typography.body.font(QApplication::font()));
}

void followThemeInApplication(EnhancedThemeManager& manager) {
    // The signal reports later changes only, so the current theme is applied directly first.
    applyThemeToApplication(manager);
    // With the manager as context object, the connection ends with it and the captured reference
    // cannot outlive it. Each call adds a connection, so one call per manager is enough.
    QObject::connect(&manager, &EnhancedThemeManager::changed, &manager,
                     [&manager] { applyThemeToApplication(manager); });
}

}  // namespace tolvo
