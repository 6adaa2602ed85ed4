#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <optional>

namespace tolvo {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
};

// A rounded box with an optional border and a soft shadow under it.
void paintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
              const QColor& border = Qt::transparent, double borderWidth = 0,
              const std::optional<BoxShadow>& shadow = std::nullopt);

// An indeterminate progress ring; `angle` is the current rotation in degrees.
void paintProgressRing(QPainter& painter, const QRectF& rect, const QColor& color, double strokeWidth, int angle);

}  // namespace tolvo
