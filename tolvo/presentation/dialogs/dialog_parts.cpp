#include "presentation/dialogs/dialog_parts.h"

namespace tolvo {

ButtonWidget* makeButton(const QString& text, ButtonVariant variant, ButtonSize size, std::function<void()> onPressed,
                         std::optional<char32_t> icon, QWidget* parent) {
    ButtonProps props;
    props.text = text;
    props.variant = variant;
    props.size = size;
    props.onPressed = std::move(onPressed);
    props.icon = icon;
    return new ButtonWidget(std::move(props), parent);
}

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    restyleLabel(label, style);
    return label;
}

void restyleLabel(QLabel* label, const TextStyle& style) {
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
}

QVBoxLayout* columnOf(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* rowOf(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    return layout;
}

}  // namespace tolvo
