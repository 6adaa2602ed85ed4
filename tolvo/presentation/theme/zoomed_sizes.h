#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>

#include "presentation/theme/enhanced_theme_manager.h"

namespace tolvo {

// Sizes given for text at its first size, at the theme's current zoom (its text scale).

// A style sheet's font size of `px` pixels: text sized in a style sheet follows the zoom as the
// kit's text styles do.
inline QString fontSizeCss(const EnhancedThemeManager& theme, double px) {
    return QStringLiteral("font-size: %1px;").arg(qRound(px * theme.textScale()));
}

// A fixed width or height laid out around text (a dialog's panel, a flyout's card): it grows with a
// zoomed-in text, so what fits at the first zoom fits at every zoom; zoomed out, it stays.
inline int zoomedLength(const EnhancedThemeManager& theme, int length) {
    return qRound(length * std::max(1.0, theme.textScale()));
}

}  // namespace tolvo
