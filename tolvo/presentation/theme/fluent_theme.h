#pragma once

#include <QColor>
#include <QPalette>

#include "presentation/theme/app_typography.h"

namespace tolvo {

class EnhancedThemeManager;

// A colour per interaction state, resolved in the order disabled, pressed, hovered, normal.
struct StateColors {
    QColor disabled, pressed, hovered, normal;
    QColor resolve(bool isDisabled, bool isPressed, bool isHovered) const;
    bool operator==(const StateColors&) const = default;
};

// The toolkit theme that the theme manager generates for the light or the dark look.
struct FluentTheme {
    bool dark = false;
    QColor accent;
    QColor selectionColor;
    QColor windowBackground;  // also the mica, navigation pane and overlay background
    QColor cardColor;
    QColor shadowColor;
    FluentTypography typography;
    QColor focusBorder;
    double focusBorderWidth = 2.0;
    StateColors navigationSelectedIcon;
    StateColors navigationIcon;
    StateColors buttonBackground;
    StateColors buttonForeground;
    StateColors filledButtonBackground;  // also the checked toggle button
    QColor filledButtonForeground;
    QColor dialogFill;
    QColor dialogBorder;
    double dialogBorderWidth = 0.75;
    double dialogCornerRadius = 12.0;
    QColor dialogShadowWide;  // offset (0, 8), blur 16
    QColor dialogShadowNear;  // offset (0, 2), blur 4
    QColor dialogBarrier;
    TextStyle dialogTitle;
    TextStyle dialogBody;
    StateColors checkboxChecked;
    QColor checkboxUncheckedBorder;
    QColor checkboxUncheckedHoverBorder;
    QColor sliderThumb, sliderActiveTrack, sliderInactiveTrack;

    QPalette palette() const;
};

FluentTheme generateFluentTheme(const EnhancedThemeManager& manager, bool dark);

// Gives the application the palette and font of the manager's effective theme now and
// after each of its changes, so that every open window follows.
void followThemeInApplication(EnhancedThemeManager& manager);
void applyThemeToApplication(const EnhancedThemeManager& manager);

}  // namespace tolvo
