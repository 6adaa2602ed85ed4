/*
 * Turns a backdrop request into a plain palette fill: the request is stored and counted first, so
 * one with a null window is still recorded, then the Window colour is set and automatic filling
 * enabled.
 */
#include "presentation/theme/window_backdrop.h"

#include <QPalette>

#include "presentation/theme/colors.h"

namespace tolvo {

QColor SolidColorBackdrop::paintedColor(const BackdropRequest& request) {
    if (request.effect == WindowEffect::mica) return pick(request.dark, 0xFF202020, 0xFFF6F6F6);
    QColor color = request.color;
    color.setAlpha(255);
    return color;
}

void SolidColorBackdrop::setEffect(QWidget* window, const BackdropRequest& request) {
    last_ = request;
    ++count_;
    if (!window) return;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, paintedColor(request));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

}  // namespace tolvo
