#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>
#include <optional>

#include "presentation/theme/text_style.h"
#include "presentation/widgets/buttons.h"

class QFrame;

namespace tolvo {

// Small building blocks shared by the cookie dialogs.
ButtonWidget* makeButton(const QString& text, ButtonVariant variant, ButtonSize size, std::function<void()> onPressed,
                         std::optional<char32_t> icon = std::nullopt, QWidget* parent = nullptr);
// A label in a kit text style; wrapping labels grow downwards.
QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr, bool wrap = false);
void restyleLabel(QLabel* label, const TextStyle& style);
// A column or row layout on `owner` without margins; a negative spacing keeps the style's.
QVBoxLayout* columnOf(QWidget* owner, int spacing = -1);
QHBoxLayout* rowOf(QWidget* owner, int spacing = -1);

class GlyphView;
// A frame tinted in `color`: filled with it at `fillOpacity` and, when `borderOpacity` is above
// zero, edged by a 1px line of it at that opacity; rounded 6px.
QFrame* tintedFrame(const QString& objectName, const QColor& color, double fillOpacity, double borderOpacity,
                    QWidget* parent);
// A glyph in `color`, `size` points tall, in a square of `box` pixels.
GlyphView* coloredGlyph(char32_t code, int size, int box, const QColor& color, QWidget* parent);

}  // namespace tolvo
