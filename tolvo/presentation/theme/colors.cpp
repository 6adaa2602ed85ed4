/*
 * Blends colours channel by channel in 0..255, rounding to the nearest integer.
 */
#include "presentation/theme/colors.h"

namespace tolvo {

// `t` is not clamped here, so callers keep it within 0..1: red 100 to 200 at 0.25 gives 125.
QColor lerpColor(const QColor& from, const QColor& to, double t) {
    auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

// The result keeps the alpha of `base`.
QColor composite(const QColor& over, const QColor& base) {
    const double a = over.alphaF();
    auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1.0 - a)); };
    return QColor(mix(over.red(), base.red()), mix(over.green(), base.green()), mix(over.blue(), base.blue()),
                  base.alpha());
}

}  // namespace tolvo
