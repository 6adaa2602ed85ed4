/*
 * Drives and paints the moving placeholder effect. A Shimmer owns the endless animation and the
 * two colours, and each tick asks for a repaint of its area, which takes the blocks inside with
 * it. A block registers nowhere: while painting it walks up its parents to the nearest Shimmer and
 * reads phase, colours and width from there. All blocks under one Shimmer therefore show parts of
 * a single band. The builder functions at the end fix the layout defaults that the arrangements
 * rely on.
 */
#include "presentation/widgets/skeleton/skeleton_blocks.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "presentation/theme/colors.h"

namespace tolvo {

// The end values are doubles so that the interpolation yields fractions between 0 and 1, which
// phase() hands to the blocks. A loop count of -1 repeats the 1.5 second sweep until the animation
// is stopped or destroyed.
Shimmer::Shimmer(QWidget* parent) : Themed<QWidget>(parent) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(1500);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    animation_.start();
}

QColor Shimmer::baseColor() const {
    return pick(isDarkTheme(), 0xFF3A3A3A, 0xFFE3E3E3);
}
QColor Shimmer::highlightColor() const {
    return pick(isDarkTheme(), 0xFF4E4E4E, 0xFFF4F4F4);
}

SkeletonBlock::SkeletonBlock(double width, double height, double radius, bool circle, QWidget* parent)
    : QWidget(parent), width_(width), radius_(radius), circle_(circle) {
    // A width of zero or less means full width: only the height is fixed, the block expands
    // sideways, and the minimum of 8 keeps it visible in a tight row. Fractional sizes are rounded
    // up.
    if (width > 0) {
        setFixedSize(qCeil(width), qCeil(height));
    } else {
        setFixedHeight(qCeil(height));
        setMinimumWidth(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void SkeletonBlock::paintEvent(QPaintEvent*) {
    const Shimmer* shimmer = nullptr;
    // The search runs at paint time because blocks are usually created without a parent and get
    // one later from a layout.
    for (QWidget* w = parentWidget(); w && !shimmer; w = w->parentWidget()) shimmer = dynamic_cast<Shimmer*>(w);
    // Without a Shimmer the phase stays 0, the band ends at -0.1 of the block's width, left of its
    // edge, and the block is flat grey.
    QColor base(0xE3, 0xE3, 0xE3), light(0xF4, 0xF4, 0xF4);
    double phase = 0, span = width(), offset = 0;
    if (shimmer) {
        base = shimmer->baseColor();
        light = shimmer->highlightColor();
        phase = shimmer->phase();
        span = std::max(1, shimmer->width());
        offset = mapTo(const_cast<Shimmer*>(shimmer), QPoint(0, 0)).x();
    }
    // The band moves across the whole shimmer area; each block shows its own slice of it.
    const double centre = -0.3 * span + phase * 1.6 * span - offset;
    // With a span of 1000 and a block at x 200, the centre runs from -500 through 300 at half time
    // to 1100. Seen from the shimmer that is -300 to 1300, and with 200 on either side the band is
    // outside at both ends, so the restart of the loop doesn't show.
    QLinearGradient gradient(centre - 0.2 * span, 0, centre + 0.2 * span, 0);
    gradient.setColorAt(0, base);
    gradient.setColorAt(0.5, light);
    gradient.setColorAt(1, base);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    if (circle_) {
        painter.drawEllipse(QRectF(rect()));
    } else {
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }
}

SkeletonPanel::SkeletonPanel(Look look, QWidget* parent) : Themed<QWidget>(parent), look_(look) {}

QColor SkeletonPanel::borderColor() const {
    return pick(isDarkTheme(), 0xFF505050, 0xFFE1DFDD);
}

void SkeletonPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rectangle shrinks by half the pen width so the stroke, which is centred on its line,
    // isn't cut off at the widget's edge.
    const double half = look_.borderWidth / 2;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath shape;
    const double t = look_.topRadius, b = look_.bottomRadius;
    shape.moveTo(r.left(), r.top() + t);
    shape.quadTo(r.topLeft(), QPointF(r.left() + t, r.top()));
    shape.lineTo(r.right() - t, r.top());
    shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + t));
    shape.lineTo(r.right(), r.bottom() - b);
    shape.quadTo(r.bottomRight(), QPointF(r.right() - b, r.bottom()));
    shape.lineTo(r.left() + b, r.bottom());
    shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - b));
    shape.closeSubpath();
    if (look_.filled) painter.fillPath(shape, pick(isDarkTheme(), look_.darkFill, look_.lightFill));
    painter.setPen(QPen(borderColor(), look_.borderWidth));
    // Only a box with all four sides follows the rounded shape; single sides are straight lines,
    // and the radii then affect just the fill. A Qt pen of width 0 still draws a thin line, so a
    // look without a border must switch its sides off as well.
    if (look_.top && look_.right && look_.bottom && look_.left) {
        painter.drawPath(shape);
        return;
    }
    if (look_.top) painter.drawLine(r.topLeft(), r.topRight());
    if (look_.right) painter.drawLine(r.topRight(), r.bottomRight());
    if (look_.bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (look_.left) painter.drawLine(r.topLeft(), r.bottomLeft());
}

namespace skeleton {

SkeletonBlock* block(double width, double height, double radius) {
    return new SkeletonBlock(width, height, radius);
}
// Passing 0 as the width selects the expanding form of the block.
SkeletonBlock* full(double height, double radius) {
    return new SkeletonBlock(0, height, radius);
}
SkeletonBlock* circle(double diameter) {
    return new SkeletonBlock(diameter, diameter, diameter / 2, true);
}

// With an owner the layout is installed on that widget; without one it is free and has to be added
// to another layout, which then owns it. Margins are zeroed because Qt would otherwise apply the
// style's defaults.
QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = owner ? new QHBoxLayout(owner) : new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = owner ? new QVBoxLayout(owner) : new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void margins(QBoxLayout* layout, int horizontal, int vertical) {
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

}  // namespace skeleton
}  // namespace tolvo
