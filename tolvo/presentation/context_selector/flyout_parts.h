#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

namespace tolvo::flyout {

// The dimmed grey of secondary labels and icons.
inline QColor secondaryGrey(bool dark) {
    return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
}

// The card a flyout's content is drawn on.
inline void paintCard(QPainter& p, const QRect& rect, bool dark) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26), 1));
    p.setBrush(dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF9, 0xF9, 0xF9));
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tolvo::flyout
