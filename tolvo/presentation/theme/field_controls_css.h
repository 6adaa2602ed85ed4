#pragma once

#include <QString>

namespace tolvo {

// Thin scroll bars without arrows, their handle in `handle` (a CSS colour), for a scroll bar or
// any widget whose scroll bars should look so.
inline QString scrollBarCss(const QString& handle) {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(handle);
}

// The handle colour of those scroll bars in the light or dark theme.
inline QString scrollBarHandleColor(bool dark) {
    return dark ? QStringLiteral("#5A5A5A") : QStringLiteral("#C8C6C4");
}

// Style-sheet rules for the parts of drop-downs, number boxes and scroll bars that a styled
// parent leaves to the platform: once a style sheet gives a combo box or spin box its own border,
// the platform draws their arrows and the scroll bars of the same sheet as bare boxes. These
// rules draw them in the theme's colours. `border` and `handle` are CSS colours.
inline QString fieldControlsCss(bool dark, const QString& border, const QString& handle) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    return QStringLiteral(
               "QComboBox { padding-right: 22px; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; "
               "border: none; background: transparent; }"
               "QComboBox::down-arrow { image: url(:/tolvo/glyphs/field_arrow_down_%1.svg); width: 12px; "
               "height: 12px; }"
               "QSpinBox { padding-right: 20px; }"
               "QSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 18px; "
               "border: none; border-left: 1px solid %2; background: transparent; }"
               "QSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 18px; "
               "border: none; border-left: 1px solid %2; background: transparent; }"
               "QSpinBox::up-arrow { image: url(:/tolvo/glyphs/field_arrow_up_%1.svg); width: 10px; height: 10px; }"
               "QSpinBox::down-arrow { image: url(:/tolvo/glyphs/field_arrow_down_%1.svg); width: 10px; "
               "height: 10px; }")
               .arg(tone, border) +
           scrollBarCss(handle);
}

}  // namespace tolvo
