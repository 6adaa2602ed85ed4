/*
 * Draws a turning ring: an endless animation supplies the angle, and each new value asks for a
 * repaint that reads it back.
 */
#include "presentation/dialogs/progress_ring.h"

#include <QPainter>

#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

ProgressRing::ProgressRing(int size, QWidget* parent) : Themed<QWidget>(parent), size_(size) {
    setFixedSize(size, size);
    spin_.setStartValue(0);
    spin_.setEndValue(360);
    // One turn takes a second; the default linear curve gives 90 at 250 ms.
    spin_.setDuration(1000);
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProgressRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), theme().accentColor().normal, 3,
                      spin_.currentValue().toInt());
}

}  // namespace tolvo
