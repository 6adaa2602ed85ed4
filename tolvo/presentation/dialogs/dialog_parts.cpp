#include "presentation/dialogs/dialog_parts.h"

#include <QFrame>

#include "presentation/theme/colors.h"
#include "presentation/widgets/common_views.h"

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

QFrame* tintedFrame(const QString& objectName, const QColor& color, double fillOpacity, double borderOpacity,
                    QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    const QString fill = withOpacity(color, fillOpacity).name(QColor::HexArgb);
    frame->setStyleSheet(
        borderOpacity > 0 ? QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                                .arg(objectName, fill, withOpacity(color, borderOpacity).name(QColor::HexArgb))
                          : QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }").arg(objectName, fill));
    return frame;
}

GlyphView* coloredGlyph(char32_t code, int size, int box, const QColor& color, QWidget* parent) {
    auto* view = new GlyphView(code, size, parent);
    view->setColor(color);
    view->setFixedSize(box, box);
    return view;
}

}  // namespace tolvo
