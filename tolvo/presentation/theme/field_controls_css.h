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

// The platform-drawn controls of a screen in the theme's colours: drop-downs and their open
// lists, check boxes (also those of item views), menus and thin scroll bars. For a screen whose
// style sheet leaves them to the platform, which draws them in its own light bevels and boxes.
// `accent` is a CSS colour.
inline QString themedControlsCss(bool dark, const QString& accent) {
    const QString text = dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#1A1A1A");
    const QString muted = dark ? QStringLiteral("#8A8886") : QStringLiteral("#A19F9D");
    const QString fill = dark ? QStringLiteral("#2D2D2D") : QStringLiteral("#FFFFFF");
    const QString field = dark ? QStringLiteral("#1F1F1F") : QStringLiteral("#FFFFFF");
    const QString border = dark ? QStringLiteral("#505050") : QStringLiteral("#E1DFDD");
    const QString box = QStringLiteral("#8A8886");
    const QString hover = dark ? QStringLiteral("#3A3A3A") : QStringLiteral("#F3F2F1");
    return QStringLiteral(
               "QComboBox { color: %1; background: %4; border: 1px solid %5; border-radius: 4px; "
               "padding: 3px 6px; min-height: 22px; }"
               "QComboBox:disabled { color: %2; }"
               "QComboBox QAbstractItemView { color: %1; background: %3; border: 1px solid %5; outline: 0; "
               "padding: 4px; selection-background-color: %8; selection-color: %1; }"
               "QComboBox QAbstractItemView::item { min-height: 24px; padding: 0 8px; border-radius: 4px; }"
               "QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected "
               "{ background: %8; color: %1; }"
               "QCheckBox { color: %1; background: transparent; spacing: 8px; }"
               "QCheckBox::indicator, QAbstractItemView::indicator { width: 14px; height: 14px; "
               "border: 1px solid %6; border-radius: 3px; background: %4; }"
               "QCheckBox::indicator:hover, QAbstractItemView::indicator:hover { border-color: %7; }"
               "QCheckBox::indicator:checked, QAbstractItemView::indicator:checked "
               "{ background: %7; border-color: %7; image: url(:/tolvo/glyphs/check_box_mark.svg); }"
               // Some of the rows ticked: a bar, not the tick of all of them.
               "QCheckBox::indicator:indeterminate, QAbstractItemView::indicator:indeterminate "
               "{ background: %7; border-color: %7; image: url(:/tolvo/glyphs/check_box_part.svg); }"
               "QCheckBox::indicator:disabled, QAbstractItemView::indicator:disabled "
               "{ border-color: %5; background: %8; }"
               "QMenu { color: %1; background: %3; border: 1px solid %5; border-radius: 6px; padding: 4px; }"
               // The current item (the pointer's or the keys' choice) in the accent's border, as clear
               // as a focused button's ring; a fill alone is as faint as a hover.
               "QMenu::item { padding: 4px 22px 4px 10px; border: 2px solid transparent; border-radius: 4px; "
               "background: transparent; }"
               "QMenu::item:selected { background: %8; color: %1; border-color: %7; }"
               "QMenu::item:disabled { color: %2; }"
               "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }")
               .arg(text, muted, fill, field, border, box, accent, hover) +
           fieldControlsCss(dark, border, scrollBarHandleColor(dark));
}

}  // namespace tolvo
