#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace tolvo {

// A text style of the kit: sizes in logical pixels, weights on the 100..900 scale, height
// as a multiple of the size. An empty family is inherited from the surrounding text.
struct TextStyle {
    QString family;
    double size = 14.0;
    int weight = 400;
    std::optional<double> height;
    std::optional<double> letterSpacing;
    QColor color = Qt::black;
    std::optional<QColor> background;

    bool operator==(const TextStyle&) const = default;

    TextStyle withColor(const QColor& c) const;
    TextStyle withWeight(int w) const;
    TextStyle withSize(double s) const;

    QFont font(const QFont& inherited = QFont()) const;
    double lineHeight() const;  // size × height, or the font's own line spacing
    QSizeF measure(const QString& text) const;
    // Draws one line; text that does not fit ends in an ellipsis unless `elide` is false.
    void paint(QPainter& painter, const QRectF& rect, const QString& text, int flags = Qt::AlignLeft | Qt::AlignVCenter,
               bool elide = true) const;
};

}  // namespace tolvo
