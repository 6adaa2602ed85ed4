/*
 * Turns a text style into a Qt font, measures text with it and draws one line of it. The with...
 * methods copy the style and change the copy, so a shared style stays as it was. Measuring and
 * painting cut the text through the same helper and build their font in font().
 */
#include "presentation/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tolvo {

namespace {

// No line of the screen shows more characters than this; measuring and eliding a text of
// megabytes (a name brought in whole) held the window for seconds, and drew nothing.
constexpr qsizetype kLongestShownText = 2000;

// Counts UTF-16 units. If unit 2000 is the first half of a surrogate pair, the cut falls at 1999,
// so no half character is left before the ellipsis.
QString shownPart(const QString& text) {
    if (text.size() <= kLongestShownText) return text;
    qsizetype end = kLongestShownText;
    if (text[end - 1].isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

}  // namespace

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
    // Qt refuses a pixel size of zero or less: a size of 0.4 rounds to 0 and becomes 1.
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
    // Rounded up to whole pixels, so a widget given this size does not cut the text by a fraction.
    return {std::ceil(metrics.horizontalAdvance(shownPart(text))), std::ceil(std::max(lineHeight(), metrics.height()))};
}

void TextStyle::paint(QPainter& painter, const QRectF& rect, const QString& text, int flags, bool elide) const {
    painter.save();
    const QFont f = font(painter.font());
    painter.setFont(f);
    if (background) painter.fillRect(rect, *background);
    painter.setPen(color);
    const QString part = shownPart(text);
    const QString shown = elide ? QFontMetricsF(f).elidedText(part, Qt::ElideRight, rect.width()) : part;
    painter.drawText(rect, flags | Qt::TextSingleLine, shown);
    painter.restore();
}

}  // namespace tolvo
