/*
 * Paints rounded boxes and a progress arc with the caller's painter. Both functions bracket their
 * work in save and restore, so the pen, brush and render hints they set don't leak into what the
 * caller draws next.
 */
#include "presentation/widgets/paint_helpers.h"

#include <QPainterPath>

namespace tolvo {

void paintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
              double borderWidth, const std::optional<BoxShadow>& shadow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow && shadow->color.alpha() > 0) {
        // A few widening, fading rings stand in for a blurred shadow.
        const int steps = std::max(1, static_cast<int>(shadow->blur / 2));
        // Reaches half the blur beyond the box: a blur of 8 gives 4 rings grown by 4, 3, 2 and 1.
        // Each has a quarter of the alpha, and they overlap, so the shadow is densest near the
        // box.
        for (int i = steps; i >= 1; --i) {
            QColor c = shadow->color;
            c.setAlphaF(shadow->color.alphaF() / steps);
            const double grow = shadow->blur * i / (2.0 * steps);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawRoundedRect(rect.translated(shadow->offset).adjusted(-grow, -grow, grow, grow), radius + grow,
                                    radius + grow);
        }
    }
    // A pen is centred on its outline, so half its width is taken off to keep the border inside
    // `rect`.
    const double inset = borderWidth / 2;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    painter.setBrush(fill);
    if (borderWidth > 0 && border.alpha() > 0) {
        painter.setPen(QPen(border, borderWidth));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

void paintProgressRing(QPainter& painter, const QRectF& rect, const QColor& color, double strokeWidth, int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double inset = strokeWidth / 2;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Negating
    // `angle` makes a growing value turn the three-quarter arc clockwise.
    painter.drawArc(rect.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    painter.restore();
}

}  // namespace tolvo
