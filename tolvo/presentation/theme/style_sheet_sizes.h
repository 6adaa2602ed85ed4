#pragma once

#include <QString>
#include <QtGlobal>

#include "presentation/theme/enhanced_theme_manager.h"

namespace tolvo {

// A style sheet's font size of `px` pixels at the first zoom, as drawn at the theme's current one:
// text sized in a style sheet follows the zoom as the kit's text styles do.
inline QString fontSizeCss(const EnhancedThemeManager& theme, double px) {
    return QStringLiteral("font-size: %1px;").arg(qRound(px * theme.textScale()));
}

}  // namespace tolvo
