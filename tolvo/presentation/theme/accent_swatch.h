#pragma once

#include <QColor>

namespace tolvo {

// An accent colour (its `normal` shade) with its seven named shades.
struct AccentSwatch {
    QColor darkest, darker, dark, normal, light, lighter, lightest;

    bool operator==(const AccentSwatch&) const = default;
    static AccentSwatch uniform(const QColor& color) { return {color, color, color, color, color, color, color}; }
};

}  // namespace tolvo
