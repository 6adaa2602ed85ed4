/*
 * Paints fill and border from one colour in a single call; a border width of zero makes the border
 * transparent.
 */
#include "presentation/dialogs/tinted_box.h"

#include <QPainter>

#include "presentation/theme/colors.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The default width 0.75 insets each side by 0.375.
    const double inset = borderWidth_ / 2;
    paintBox(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, withOpacity(color_, fillOpacity_),
             borderWidth_ > 0 ? color_ : QColor(Qt::transparent), borderWidth_);
}

}  // namespace tolvo
