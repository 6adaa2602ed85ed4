#pragma once

#include <QColor>
#include <QtGlobal>

namespace tolvo {

// Colours of the kit are written as ARGB values, usually as a dark / light pair.
inline QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}
inline QColor pick(bool isDark, quint32 dark, quint32 light) {
    return argb(isDark ? dark : light);
}

// "At opacity x": the alpha replaced by x of 1.0; "at alpha n": by n of 255.
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlpha(qRound(opacity * 255.0));
    return color;
}
inline QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// The colour moved `t` of the way towards `to`, channel by channel (alpha included).
QColor lerpColor(const QColor& from, const QColor& to, double t);

// `over` composited onto an opaque `base`.
QColor composite(const QColor& over, const QColor& base);

}  // namespace tolvo
