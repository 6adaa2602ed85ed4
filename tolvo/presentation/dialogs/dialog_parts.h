#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QString>
#include <functional>
#include <optional>

#include "presentation/theme/text_style.h"
#include "presentation/widgets/buttons.h"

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

}  // namespace tolvo
