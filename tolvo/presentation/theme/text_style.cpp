#include "presentation/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tolvo {

TextStyle TextStyle::withColor(const QColor& c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::withWeight(int w) const {
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::withSize(double size_) const {
    TextStyle s = *this;
    s.size = size_;
    return s;
}

QFont TextStyle::font(const QFont& inherited) const {
    QFont f = inherited;
    if (!family.isEmpty()) f.setFamilies({family, QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

double TextStyle::lineHeight() const {
    if (height) return size * *height;
    return QFontMetricsF(font()).height();
}

QSizeF TextStyle::measure(const QString& text) const {
    const QFontMetricsF metrics(font());
    return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(std::max(lineHeight(), metrics.height()))};
}

void TextStyle::paint(QPainter& painter, const QRectF& rect, const QString& text, int flags, bool elide) const {
    painter.save();
    const QFont f = font(painter.font());
    painter.setFont(f);
    if (background) painter.fillRect(rect, *background);
    painter.setPen(color);
    const QString shown = elide ? QFontMetricsF(f).elidedText(text, Qt::ElideRight, rect.width()) : text;
    painter.drawText(rect, flags | Qt::TextSingleLine, shown);
    painter.restore();
}

}  // namespace tolvo
